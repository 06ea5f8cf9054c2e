// A 64-bit digest of a run of bytes: the XXH64 hash with seed 0, a fast non-cryptographic hash whose value
// changes with any change of the bytes but for a chance of one in 2^64. It tells whether a file still holds
// the bytes a program last saw in it, without keeping those bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class ContentDigest {
public:
    // Adds the next bytes: the value is the same however the run is cut into pieces.
    void Add(std::string_view bytes);
    // The digest of every byte added so far.
    std::uint64_t Value() const;

private:
    void Stripe(const unsigned char* stripe);

    std::array<std::uint64_t, 4> lanes_{};
    // The bytes of a stripe not yet taken into the lanes.
    std::array<unsigned char, 32> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t total_ = 0;
    bool started_ = false;
};

// The digest of bytes, as ContentDigest gives it.
std::uint64_t DigestOf(std::string_view bytes);
