/*
 * Splits numbers into bytes with shifts, lowest byte first, so the buffer is the same on every
 * machine. Everything is appended except by PatchU32, which rewrites bytes already present: note
 * Size, write a placeholder, and patch it once the value is known.
 */
#include "common/ByteWriter.h"

#include <bit>
#include <stdexcept>

void ByteWriter::U16(std::uint16_t v)
{
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::U32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        U8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void ByteWriter::U64(std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) {
        U8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void ByteWriter::F32(float v)
{
    U32(std::bit_cast<std::uint32_t>(v));
}

void ByteWriter::F64(double v)
{
    U64(std::bit_cast<std::uint64_t>(v));
}

void ByteWriter::Bytes(std::string_view bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ByteWriter::Bytes(const void* data, std::size_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
}

void ByteWriter::FixedText(std::string_view text, std::size_t count)
{
    // A text of count bytes or more fills the field and leaves no NUL after it; "ABC" in a field
    // of 5 gets two.
    const std::size_t n = text.size() < count ? text.size() : count;
    Bytes(text.substr(0, n));
    Zeros(count - n);
}

void ByteWriter::PatchU32(std::size_t position, std::uint32_t v)
{
    // Checked before the first byte changes; patching never grows the buffer.
    if (position + 4 > bytes_.size()) {
        throw std::out_of_range("PatchU32 past the end of the buffer");
    }
    for (int i = 0; i < 4; ++i) {
        bytes_[position + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
