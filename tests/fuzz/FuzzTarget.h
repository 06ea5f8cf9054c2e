// What every fuzz target provides and may use. A target is one reader run on one input: libFuzzer calls
// LLVMFuzzerTestOneInput with inputs it grows from the seeds; the replay test calls it with the seeds and
// every kept finding. A target never asserts through gtest: a broken property stops the process, which
// both runners report with the input that did it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The starting inputs of the target, made by the tests/support writers.
std::vector<std::string> FuzzSeeds();

// Stops the run when a property that must hold for every input does not.
[[noreturn]] void FuzzCheckFailed(const char* file, int line, const char* condition);
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            FuzzCheckFailed(__FILE__, __LINE__, #condition);                                                           \
        }                                                                                                              \
    } while (false)

// A file of the given name in a folder of this process, removed when the process ends normally. Readers
// that take a path get the input written there.
std::filesystem::path FuzzScratchFile(const std::string& name);
std::filesystem::path WriteFuzzScratchFile(const std::string& name, std::string_view bytes);

// Reads an input as a sequence of small decisions and byte strings. Past the end every number reads as 0
// and every string as empty, so that any input is a valid script.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
    explicit FuzzInput(std::string_view bytes) : rest_(bytes) {}

    bool Empty() const { return rest_.empty(); }
    std::uint8_t Byte();
    std::uint16_t U16();
    std::uint32_t U32();
    float F32();
    // At most count bytes.
    std::string_view Take(std::size_t count);
    // A string stored with its length as a U16 before it.
    std::string_view Chunk();
    std::string_view Rest();

private:
    std::string_view rest_;
};

// Writes inputs in the form FuzzInput reads (for the seeds).
class FuzzInputWriter {
public:
    FuzzInputWriter& Byte(std::uint8_t value);
    FuzzInputWriter& U16(std::uint16_t value);
    FuzzInputWriter& U32(std::uint32_t value);
    FuzzInputWriter& F32(float value);
    FuzzInputWriter& Bytes(std::string_view bytes);
    FuzzInputWriter& Chunk(std::string_view bytes);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// The stateful targets read their input as a script of steps between several peers: a connection opens
// (Arg chooses the listener), a chunk of bytes arrives from one of the open connections (Arg chooses it
// among them, in the order they opened), one of them closes, or the timer ticks.
enum class PeerStepKind { Open, Data, Close, Tick };

struct PeerStep {
    PeerStepKind Kind = PeerStepKind::Tick;
    std::uint8_t Arg = 0;
    std::string_view Bytes;
};

// The next step; false at the end of the input.
bool NextPeerStep(FuzzInput& input, PeerStep& step);

class PeerScript {
public:
    PeerScript& Open(int arg);
    PeerScript& Data(int peer, std::string_view bytes);
    PeerScript& Close(int peer);
    PeerScript& Tick();
    const std::string& Text() const { return out_.Text(); }

private:
    FuzzInputWriter out_;
};
