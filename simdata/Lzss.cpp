#include "simdata/Lzss.h"

#include <array>
#include <cstring>

namespace {

constexpr std::size_t RingSize = 4096;
constexpr std::size_t RingMask = RingSize - 1;
constexpr std::size_t MaxMatch = 17;
constexpr std::uint16_t Root = 4096; // tree node numbers are ring positions; 0 means none

// Copies one match of length bytes that starts distance bytes back in the output. Bytes before the
// start of the output come from the ring's initial zeros. The copy runs forward, so a match may repeat
// the bytes it is producing.
inline void CopyMatch(std::uint8_t* dst, std::size_t out, std::size_t distance, std::size_t length)
{
    if (distance <= out) {
        const std::uint8_t* from = dst + out - distance;
        std::uint8_t* to = dst + out;
        if (distance >= length) {
            std::memcpy(to, from, length);
        } else {
            for (std::size_t k = 0; k < length; ++k) {
                to[k] = from[k];
            }
        }
        return;
    }
    for (std::size_t k = 0; k < length; ++k) {
        const std::size_t at = out + k;
        dst[at] = at >= distance ? dst[at - distance] : 0;
    }
}

// The encoder's working area: the ring and a binary search tree over ring positions, ordered by the
// 17 bytes that start at each position.
class LzssEncoder {
public:
    std::size_t Run(const std::uint8_t* src, std::size_t srcLength, std::uint8_t* dst);

private:
    std::size_t InsertNode(std::size_t p);
    void DeleteNode(std::size_t p);
    void SetParent(std::uint16_t child, std::uint16_t parent)
    {
        if (child != 0) {
            parent_[child] = parent;
        }
    }
    // Points the link of p's parent that leads to p at q instead.
    void RelinkParent(std::uint16_t p, std::uint16_t q)
    {
        const std::uint16_t up = parent_[p];
        if (larger_[up] == p) {
            larger_[up] = q;
        } else {
            smaller_[up] = q;
        }
    }

    std::array<std::uint8_t, RingSize> ring_{};
    std::array<std::uint16_t, RingSize + 1> parent_{};
    std::array<std::uint16_t, RingSize + 1> smaller_{};
    std::array<std::uint16_t, RingSize + 1> larger_{};
    std::size_t matchPosition_ = 0;
};

std::size_t LzssEncoder::InsertNode(std::size_t p)
{
    if (p == 0) {
        return 0;
    }
    const auto node = static_cast<std::uint16_t>(p);
    std::uint16_t t = larger_[Root];
    if (t == 0) {
        larger_[Root] = node;
        parent_[node] = Root;
        smaller_[node] = 0;
        larger_[node] = 0;
        return 0;
    }
    std::size_t best = 0;
    for (;;) {
        std::size_t i = 0;
        int difference = 0;
        for (; i < MaxMatch; ++i) {
            difference = int(ring_[(p + i) & RingMask]) - int(ring_[(t + i) & RingMask]);
            if (difference != 0) {
                break;
            }
        }
        if (i >= best) {
            best = i;
            matchPosition_ = t;
        }
        if (i == MaxMatch) {
            // p takes t's place; t leaves the tree.
            parent_[node] = parent_[t];
            smaller_[node] = smaller_[t];
            larger_[node] = larger_[t];
            SetParent(smaller_[t], node);
            SetParent(larger_[t], node);
            RelinkParent(t, node);
            parent_[t] = 0;
            return MaxMatch;
        }
        std::array<std::uint16_t, RingSize + 1>& side = difference >= 0 ? larger_ : smaller_;
        if (side[t] == 0) {
            side[t] = node;
            parent_[node] = t;
            smaller_[node] = 0;
            larger_[node] = 0;
            return best;
        }
        t = side[t];
    }
}

void LzssEncoder::DeleteNode(std::size_t p)
{
    const auto node = static_cast<std::uint16_t>(p);
    if (parent_[node] == 0) {
        return;
    }
    std::uint16_t q = 0;
    if (larger_[node] == 0) {
        q = smaller_[node];
    } else if (smaller_[node] == 0) {
        q = larger_[node];
    } else {
        // The in-order predecessor leaves its own place and then takes p's.
        q = smaller_[node];
        if (larger_[q] != 0) {
            while (larger_[q] != 0) {
                q = larger_[q];
            }
            larger_[parent_[q]] = smaller_[q];
            SetParent(smaller_[q], parent_[q]);
            smaller_[q] = smaller_[node];
            SetParent(smaller_[node], q);
        }
        larger_[q] = larger_[node];
        SetParent(larger_[node], q);
    }
    SetParent(q, parent_[node]);
    RelinkParent(node, q);
    parent_[node] = 0;
}

std::size_t LzssEncoder::Run(const std::uint8_t* src, std::size_t srcLength, std::uint8_t* dst)
{
    std::array<std::uint8_t, 1 + 2 * 8> code{};
    std::size_t fill = 1;
    unsigned mask = 1;
    std::size_t total = 0;
    std::size_t cur = 1;

    std::size_t lookAhead = srcLength < MaxMatch ? srcLength : MaxMatch;
    std::memcpy(ring_.data() + 1, src, lookAhead);
    std::size_t in = lookAhead;
    larger_[Root] = 1;
    parent_[1] = Root;
    smaller_[1] = 0;
    larger_[1] = 0;
    std::size_t matchLength = 0;
    matchPosition_ = 0;

    while (lookAhead > 0) {
        if (matchLength > lookAhead) {
            matchLength = lookAhead;
        }
        std::size_t replace = 0;
        if (matchLength <= 1) {
            code[fill++] = ring_[cur];
            code[0] = static_cast<std::uint8_t>(code[0] | mask);
            replace = 1;
        } else {
            code[fill++] = static_cast<std::uint8_t>(((matchLength - 2) << 4) | (matchPosition_ >> 8));
            code[fill++] = static_cast<std::uint8_t>(matchPosition_ & 0xFF);
            replace = matchLength;
        }
        mask <<= 1;
        if (mask == 0x100) {
            std::memcpy(dst + total, code.data(), fill);
            total += fill;
            code[0] = 0;
            fill = 1;
            mask = 1;
        }
        for (std::size_t k = 0; k < replace; ++k) {
            const std::size_t ahead = (cur + MaxMatch) & RingMask;
            DeleteNode(ahead);
            if (in < srcLength) {
                ring_[ahead] = src[in++];
            } else {
                --lookAhead;
            }
            cur = (cur + 1) & RingMask;
            if (lookAhead > 0) {
                matchLength = InsertNode(cur);
            }
        }
    }
    if (fill > 1) {
        std::memcpy(dst + total, code.data(), fill);
        total += fill;
    }
    return total;
}

} // namespace

LzssExpandResult LzssExpand(const std::uint8_t* src, std::size_t srcLength, std::uint8_t* dst, std::size_t outLength)
{
    LzssExpandResult result;
    if (srcLength == 0) {
        result.SourceEnded = outLength > 0;
        return result;
    }
    std::size_t in = 0;
    std::size_t out = 0;
    unsigned flags = src[in++];
    unsigned mask = 1;
    while (out < outLength) {
        if (mask == 0x100) {
            if (in >= srcLength) {
                result.SourceEnded = true;
                break;
            }
            flags = src[in++];
            mask = 1;
        }
        if ((flags & mask) != 0) {
            if (in >= srcLength) {
                result.SourceEnded = true;
                break;
            }
            dst[out++] = src[in++];
        } else {
            if (srcLength - in < 2) {
                in = srcLength;
                result.SourceEnded = true;
                break;
            }
            const unsigned b0 = src[in];
            const unsigned b1 = src[in + 1];
            in += 2;
            const std::size_t length = (b0 >> 4) + 2;
            const std::size_t position = ((b0 & 0x0Fu) << 8) | b1;
            if (length > outLength - out) {
                break;
            }
            // The ring slot written for output byte n is (n + 1) mod 4096, so a ring position names the
            // output byte a fixed distance back (4096 when it is the slot about to be written).
            std::size_t distance = (out + 1 - position) & RingMask;
            if (distance == 0) {
                distance = RingSize;
            }
            CopyMatch(dst, out, distance, length);
            out += length;
        }
        mask <<= 1;
    }
    result.SourceUsed = in;
    result.Produced = out;
    return result;
}

std::size_t LzssCompress(const std::uint8_t* src, std::size_t srcLength, std::uint8_t* dst)
{
    if (srcLength == 0) {
        return 0;
    }
    // The ring, the tree and the code buffer live in this fixed working area (about 30 KiB).
    LzssEncoder encoder;
    return encoder.Run(src, srcLength, dst);
}
