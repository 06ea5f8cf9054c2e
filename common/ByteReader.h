// Bounds-checked little-endian reading of binary data from files and the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A cursor over a byte buffer. Every read checks what is left; the first failure sets a sticky error,
// after which every read returns zero (or an empty text) and the position no longer moves. The reader
// never reads past the end of its buffer. It does not own the buffer.
class ByteReader {
public:
    ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data, size) {}
    explicit ByteReader(std::string_view bytes)
        : data_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())
    {
    }

    std::uint8_t U8();
    std::int8_t I8();
    std::uint16_t U16();
    std::int16_t I16();
    std::uint32_t U32();
    std::int32_t I32();
    std::uint64_t U64();
    std::int64_t I64();
    float F32();
    double F64();

    // count raw bytes.
    std::string Bytes(std::size_t count);
    // A fixed-size text field: count bytes, cut at the first NUL.
    std::string FixedText(std::size_t count);
    // count bytes into dest; on failure dest is left zero-filled.
    bool Read(void* dest, std::size_t count);
    void Skip(std::size_t count);
    // Moves to an absolute position; a position past the end fails.
    bool Seek(std::size_t position);

    // True when count bytes are left; otherwise fails with a message naming what was being read.
    bool Need(std::size_t count, std::string_view what = {});
    // Checks a count read from the data before anything is allocated for it: count must not pass cap and
    // count * elementSize bytes must be left. Fails otherwise.
    bool CheckCount(std::uint64_t count, std::size_t elementSize, std::uint64_t cap, std::string_view what = {});

    // A reader over the next count bytes, which this reader skips. Fails (and returns an empty, failed
    // reader) when fewer are left.
    ByteReader Sub(std::size_t count);

    std::size_t Position() const { return position_; }
    std::size_t Size() const { return data_.size(); }
    std::size_t Remaining() const { return failed_ ? 0 : data_.size() - position_; }
    bool AtEnd() const { return Remaining() == 0; }

    bool Ok() const { return !failed_; }
    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }
    void Fail(std::string message);

private:
    bool Take(std::size_t count, const std::uint8_t*& out);

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
    bool failed_ = false;
    std::string error_;
};
