/*
 * Turns a flat run of fuzz bytes into typed values and peer steps, and builds such runs by hand
 * for seeds. The reader consumes its view from the front and never fails: once the bytes run out,
 * numbers read as zero and slices come back short. The writer mirrors it in little-endian order,
 * so a step written by the script decodes to the same step. Scratch files live in one folder per
 * process, and a broken property aborts.
 */
#include "tests/fuzz/FuzzTarget.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace {

// The scratch folder of this process; removed at a normal end.
class ScratchFolder {
public:
    ScratchFolder() : path_(std::filesystem::temp_directory_path() / ("halvern-fuzz-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder()
    {
        // The error_code overload reports a failed removal instead of throwing, which would
        // terminate the program from inside a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

void FuzzCheckFailed(const char* file, int line, const char* condition)
{
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, condition);
    std::fflush(stderr);
    // abort runs no static destructors, so the scratch folder stays on disk after a failed check.
    std::abort();
}

std::filesystem::path FuzzScratchFile(const std::string& name)
{
    // Created on the first call and shared by later ones; its destructor runs at normal exit.
    static const ScratchFolder folder;
    return folder.Path() / name;
}

std::filesystem::path WriteFuzzScratchFile(const std::string& name, std::string_view bytes)
{
    const std::filesystem::path path = FuzzScratchFile(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error shows up in the check below.
    out.close();
    FUZZ_CHECK(!out.fail());
    return path;
}

std::uint8_t FuzzInput::Byte()
{
    const std::string_view b = Take(1);
    return b.empty() ? 0 : static_cast<std::uint8_t>(b[0]);
}

std::uint16_t FuzzInput::U16()
{
    // Read in its own statement because the operands of | have no fixed order; bytes 34 12 (hex)
    // give 0x1234.
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
}

std::uint32_t FuzzInput::U32()
{
    const std::uint32_t low = U16();
    return low | (static_cast<std::uint32_t>(U16()) << 16);
}

float FuzzInput::F32()
{
    // Any bit pattern can come out, NaN and infinities included.
    return std::bit_cast<float>(U32());
}

std::string_view FuzzInput::Take(std::size_t count)
{
    // substr clamps the count, so asking for 10 with 3 left yields 3.
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(taken.size());
    return taken;
}

std::string_view FuzzInput::Chunk()
{
    return Take(U16());
}

std::string_view FuzzInput::Rest()
{
    return Take(rest_.size());
}

FuzzInputWriter& FuzzInputWriter::Byte(std::uint8_t value)
{
    text_.push_back(static_cast<char>(value));
    return *this;
}

FuzzInputWriter& FuzzInputWriter::U16(std::uint16_t value)
{
    Byte(static_cast<std::uint8_t>(value));
    return Byte(static_cast<std::uint8_t>(value >> 8));
}

FuzzInputWriter& FuzzInputWriter::U32(std::uint32_t value)
{
    U16(static_cast<std::uint16_t>(value));
    return U16(static_cast<std::uint16_t>(value >> 16));
}

FuzzInputWriter& FuzzInputWriter::F32(float value)
{
    return U32(std::bit_cast<std::uint32_t>(value));
}

FuzzInputWriter& FuzzInputWriter::Bytes(std::string_view bytes)
{
    text_.append(bytes);
    return *this;
}

FuzzInputWriter& FuzzInputWriter::Chunk(std::string_view bytes)
{
    // Longer strings go as several chunks' worth of steps; a seed never needs one that long.
    const std::string_view part = bytes.substr(0, 0xFFFF);
    // The cap keeps the length within 16 bits; 0x10000 would be written as 0 and the payload read
    // as further steps.
    U16(static_cast<std::uint16_t>(part.size()));
    return Bytes(part);
}

bool NextPeerStep(FuzzInput& input, PeerStep& step)
{
    if (input.Empty()) {
        return false;
    }
    const std::uint8_t kind = input.Byte();
    // The remainder maps every byte to a kind, so 5 becomes 1 and no input is rejected.
    step.Kind = static_cast<PeerStepKind>(kind % 4);
    step.Arg = input.Byte();
    step.Bytes = step.Kind == PeerStepKind::Data ? input.Chunk() : std::string_view();
    return true;
}

PeerScript& PeerScript::Open(int arg)
{
    out_.Byte(static_cast<std::uint8_t>(PeerStepKind::Open)).Byte(static_cast<std::uint8_t>(arg));
    return *this;
}

PeerScript& PeerScript::Data(int peer, std::string_view bytes)
{
    out_.Byte(static_cast<std::uint8_t>(PeerStepKind::Data)).Byte(static_cast<std::uint8_t>(peer)).Chunk(bytes);
    return *this;
}

PeerScript& PeerScript::Close(int peer)
{
    out_.Byte(static_cast<std::uint8_t>(PeerStepKind::Close)).Byte(static_cast<std::uint8_t>(peer));
    return *this;
}

PeerScript& PeerScript::Tick()
{
    // NextPeerStep reads an argument byte for every kind, so this filler keeps the following steps
    // aligned.
    out_.Byte(static_cast<std::uint8_t>(PeerStepKind::Tick)).Byte(0);
    return *this;
}
