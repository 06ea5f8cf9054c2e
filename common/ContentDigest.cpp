/*
 * Hashes input that arrives in pieces. Add cuts it into 32-byte stripes, each feeding 8 bytes to
 * each of four lanes, and parks an incomplete stripe in pending_. Value mixes the lanes, the total
 * length and the parked bytes without changing any of them, so it may be called between two calls
 * of Add.
 */
#include "common/ContentDigest.h"

#include <algorithm>

namespace {

// The multipliers that XXH64 prescribes; changing one changes the digests. The unsigned arithmetic
// here is meant to wrap modulo 2^64.
constexpr std::uint64_t Prime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t Prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t Prime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t Prime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t Prime5 = 0x27D4EB2F165667C5ull;

std::uint64_t RotateLeft(std::uint64_t value, int bits)
{
    // bits must be from 1 to 63, as a shift by 64 is undefined.
    return (value << bits) | (value >> (64 - bits));
}

// Little-endian, whatever the machine's order.
std::uint64_t Read64(const unsigned char* p)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return value;
}

std::uint32_t Read32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Round(std::uint64_t lane, std::uint64_t input)
{
    lane += input * Prime2;
    lane = RotateLeft(lane, 31);
    return lane * Prime1;
}

std::uint64_t MergeRound(std::uint64_t hash, std::uint64_t lane)
{
    hash ^= Round(0, lane);
    return hash * Prime1 + Prime4;
}

} // namespace

void ContentDigest::Stripe(const unsigned char* stripe)
{
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        lanes_[i] = Round(lanes_[i], Read64(stripe + 8 * i));
    }
}

void ContentDigest::Add(std::string_view bytes)
{
    // The starting lanes for seed 0, set on the first call only. Without any call Value does not
    // read the lanes.
    if (!started_) {
        lanes_ = {Prime1 + Prime2, Prime2, 0, 0 - Prime1};
        started_ = true;
    }
    total_ += bytes.size();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    // Parked bytes precede the new ones, so their stripe is completed first. With 20 parked and 50
    // new bytes, 12 complete it, 32 form another stripe and 6 are parked.
    if (pendingSize_ > 0) {
        const std::size_t take = std::min(left, pending_.size() - pendingSize_);
        std::copy(in, in + take, pending_.begin() + static_cast<std::ptrdiff_t>(pendingSize_));
        pendingSize_ += take;
        in += take;
        left -= take;
        // Still short of a stripe: going on would reach the copy at the end, which resets the
        // parked size.
        if (pendingSize_ < pending_.size()) {
            return;
        }
        Stripe(pending_.data());
        pendingSize_ = 0;
    }
    for (; left >= pending_.size(); in += pending_.size(), left -= pending_.size()) {
        Stripe(in);
    }
    std::copy(in, in + left, pending_.begin());
    pendingSize_ = left;
}

std::uint64_t ContentDigest::Value() const
{
    std::uint64_t hash = 0;
    // From 32 bytes on, at least one stripe has gone through the lanes; a shorter input has all
    // its bytes in pending_.
    if (total_ >= pending_.size()) {
        hash =
            RotateLeft(lanes_[0], 1) + RotateLeft(lanes_[1], 7) + RotateLeft(lanes_[2], 12) + RotateLeft(lanes_[3], 18);
        for (const std::uint64_t lane : lanes_) {
            hash = MergeRound(hash, lane);
        }
    } else {
        hash = Prime5;
    }
    hash += total_;
    const unsigned char* p = pending_.data();
    std::size_t left = pendingSize_;
    // The tail of at most 31 bytes is taken in steps of 8, then 4, then 1: 15 bytes go as 8, 4 and
    // three single ones.
    for (; left >= 8; p += 8, left -= 8) {
        hash ^= Round(0, Read64(p));
        hash = RotateLeft(hash, 27) * Prime1 + Prime4;
    }
    if (left >= 4) {
        hash ^= static_cast<std::uint64_t>(Read32(p)) * Prime1;
        hash = RotateLeft(hash, 23) * Prime2 + Prime3;
        p += 4;
        left -= 4;
    }
    for (; left > 0; ++p, --left) {
        hash ^= *p * Prime5;
        hash = RotateLeft(hash, 11) * Prime1;
    }
    // The final shifts and multiplications spread the influence of each input bit over the whole
    // result.
    hash ^= hash >> 33;
    hash *= Prime2;
    hash ^= hash >> 29;
    hash *= Prime3;
    hash ^= hash >> 32;
    return hash;
}

std::uint64_t DigestOf(std::string_view bytes)
{
    ContentDigest digest;
    digest.Add(bytes);
    return digest.Value();
}
