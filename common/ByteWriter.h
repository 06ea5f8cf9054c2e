// Little-endian writing of binary data for files and the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Appends fields to a growing byte buffer, each in little-endian order.
class ByteWriter {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void I8(std::int8_t v) { U8(static_cast<std::uint8_t>(v)); }
    void U16(std::uint16_t v);
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void U32(std::uint32_t v);
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void U64(std::uint64_t v);
    void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
    void F32(float v);
    void F64(double v);
    void Bytes(std::string_view bytes);
    void Bytes(const void* data, std::size_t count);
    // A fixed-size text field: the text cut to count bytes, padded with NUL.
    void FixedText(std::string_view text, std::size_t count);
    void Zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }

    // Overwrites 4 bytes at an earlier position (a length or offset known only later).
    void PatchU32(std::size_t position, std::uint32_t v);

    std::size_t Size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& Data() const { return bytes_; }
    std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    std::vector<std::uint8_t> bytes_;
};
