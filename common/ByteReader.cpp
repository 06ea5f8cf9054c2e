/*
 * Decodes a borrowed run of bytes field by field. The numeric and text reads all go through Take,
 * which asks Need whether the bytes are there and then moves the position; Seek is the only other
 * code that moves it. Signed and floating-point reads reuse the unsigned read of the same width.
 * Since a failure sticks and later reads give zero, a caller can read a whole record and check Ok
 * once, but a count that sizes a loop or an allocation needs CheckCount first.
 */
#include "common/ByteReader.h"

#include <bit>
#include <cstring>

namespace {

// Shifts the bytes into place, so neither the machine's byte order nor the alignment of p matters:
// 34 12 gives 0x1234. The caller must have checked that sizeof(T) bytes are there.
template <typename T> T LoadLittle(const std::uint8_t* p)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value = static_cast<T>(value | (static_cast<T>(p[i]) << (8 * i)));
    }
    return value;
}

} // namespace

void ByteReader::Fail(std::string message)
{
    // The first message names the cause; a later one would only describe its consequences.
    if (failed_) {
        return;
    }
    failed_ = true;
    error_ = std::move(message);
}

bool ByteReader::Need(std::size_t count, std::string_view what)
{
    if (failed_) {
        return false;
    }
    // position_ never passes the size, so this subtraction cannot wrap, whereas position_ + count
    // could for a huge count.
    if (count > data_.size() - position_) {
        std::string message = "Data ends too early";
        if (!what.empty()) {
            message += " in ";
            message += what;
        }
        message += " (need " + std::to_string(count) + " bytes at offset " + std::to_string(position_) + ", " +
                   std::to_string(data_.size() - position_) + " left)";
        Fail(std::move(message));
        return false;
    }
    return true;
}

bool ByteReader::CheckCount(std::uint64_t count, std::size_t elementSize, std::uint64_t cap, std::string_view what)
{
    if (failed_) {
        return false;
    }
    std::string name = what.empty() ? std::string("count") : std::string(what);
    if (count > cap) {
        Fail(name + " " + std::to_string(count) + " is larger than allowed (" + std::to_string(cap) + ")");
        return false;
    }
    const std::uint64_t left = data_.size() - position_;
    // Dividing avoids the overflow that count * elementSize could have. With 10 bytes left and
    // elements of 4, 10 / 4 = 2, so a count of 3 is refused. An elementSize of 0 leaves only the
    // cap check.
    if (elementSize != 0 && count > left / elementSize) {
        Fail(name + " " + std::to_string(count) + " needs more data than is left (" + std::to_string(left) + " bytes)");
        return false;
    }
    return true;
}

bool ByteReader::Take(std::size_t count, const std::uint8_t*& out)
{
    if (!Need(count)) {
        return false;
    }
    // The pointer leads into the caller's buffer and is valid only while that buffer lives.
    out = data_.data() + position_;
    position_ += count;
    return true;
}

std::uint8_t ByteReader::U8()
{
    const std::uint8_t* p = nullptr;
    return Take(1, p) ? p[0] : 0;
}

std::int8_t ByteReader::I8()
{
    return static_cast<std::int8_t>(U8());
}

std::uint16_t ByteReader::U16()
{
    const std::uint8_t* p = nullptr;
    return Take(2, p) ? LoadLittle<std::uint16_t>(p) : 0;
}

std::int16_t ByteReader::I16()
{
    return static_cast<std::int16_t>(U16());
}

std::uint32_t ByteReader::U32()
{
    const std::uint8_t* p = nullptr;
    return Take(4, p) ? LoadLittle<std::uint32_t>(p) : 0;
}

std::int32_t ByteReader::I32()
{
    return static_cast<std::int32_t>(U32());
}

std::uint64_t ByteReader::U64()
{
    const std::uint8_t* p = nullptr;
    return Take(8, p) ? LoadLittle<std::uint64_t>(p) : 0;
}

std::int64_t ByteReader::I64()
{
    return static_cast<std::int64_t>(U64());
}

float ByteReader::F32()
{
    return std::bit_cast<float>(U32());
}

double ByteReader::F64()
{
    return std::bit_cast<double>(U64());
}

std::string ByteReader::Bytes(std::size_t count)
{
    const std::uint8_t* p = nullptr;
    if (!Take(count, p)) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(p), count);
}

std::string ByteReader::FixedText(std::size_t count)
{
    // The whole field is consumed even when the NUL comes early, so the next read starts after the
    // padding.
    std::string text = Bytes(count);
    const auto nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
}

bool ByteReader::Read(void* dest, std::size_t count)
{
    // Returns before dest is touched, so dest may be null here; an earlier failure is still
    // reported.
    if (count == 0) {
        return Ok();
    }
    const std::uint8_t* p = nullptr;
    if (!Take(count, p)) {
        std::memset(dest, 0, count);
        return false;
    }
    std::memcpy(dest, p, count);
    return true;
}

void ByteReader::Skip(std::size_t count)
{
    const std::uint8_t* p = nullptr;
    Take(count, p);
}

bool ByteReader::Seek(std::size_t position)
{
    if (failed_) {
        return false;
    }
    // A position equal to the size is allowed and means the end. A failed reader cannot be revived
    // by seeking.
    if (position > data_.size()) {
        Fail("Position " + std::to_string(position) + " is past the end of the data (" + std::to_string(data_.size()) +
             " bytes)");
        return false;
    }
    position_ = position;
    return true;
}

ByteReader ByteReader::Sub(std::size_t count)
{
    const std::uint8_t* p = nullptr;
    if (!Take(count, p)) {
        // The empty reader carries this reader's message, so the cause survives when only the
        // sub-reader is checked. After a success the two are independent: a failure in the
        // sub-reader does not reach this one.
        ByteReader empty(std::span<const std::uint8_t>{});
        empty.Fail(error_);
        return empty;
    }
    return ByteReader(p, count);
}
