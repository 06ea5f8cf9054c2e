// The window directory's registrations: the small text files through which the programs of the family
// and the voice client find each other's windows. Whatever a registration file holds, the directory lists
// at most that window, its title and every child's text can be read, a child is found by its number in
// its class, and the window registered anew with the texts that were read (any bytes) reads back the same.
// Nothing is left in the directory's folder but registrations and their sockets. ("@pid" in the input
// stands for this process's number.)
#include "platform/sys/WindowDirectory.h"
#include "tests/fuzz/FuzzTarget.h"

#include <unistd.h>

#include <system_error>

namespace fs = std::filesystem;

namespace {

const char* const Classes[] = {"Edit", "Button", "Static"};
const std::string PidMark = "@pid";

std::string Escaped(std::string_view text)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out = "=";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x21 || b == '%' || b == 0x7F) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path runtime = FuzzScratchFile("run");
    std::error_code ec;
    fs::remove_all(runtime, ec);
    fs::create_directories(runtime / "windows");
    // "@pid" stands for this process, so that a registration of the input can belong to a running one.
    const std::string pid = std::to_string(::getpid());
    std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; (at = text.find(PidMark, at)) != std::string::npos; at += pid.size()) {
        text.replace(at, PidMark.size(), pid);
    }
    const std::string name = pid + "-1";
    WriteFuzzScratchFile("run/windows/" + name + ".win", text);

    FileWindowDirectory directory(runtime);
    const std::vector<WindowHandle> windows = directory.TopLevelWindows();
    FUZZ_CHECK(windows.size() <= 1);
    if (windows.empty()) {
        return 0;
    }
    const WindowHandle window = windows[0];
    FUZZ_CHECK(window.Window == name && window.Control == 0);
    const std::optional<std::string> title = directory.Text(window);
    FUZZ_CHECK(title.has_value());
    FUZZ_CHECK(directory.ProcessId(window) > 0);
    FUZZ_CHECK(directory.FindWindow(*title) == window);

    std::vector<WindowControl> controls;
    std::vector<std::string> texts;
    for (const char* className : Classes) {
        const std::vector<WindowHandle> children = directory.Children(window, className);
        for (std::size_t i = 0; i < children.size(); ++i) {
            FUZZ_CHECK(children[i].Window == name && children[i].Control >= 1);
            FUZZ_CHECK(directory.Child(window, className, static_cast<int>(i + 1)) == children[i]);
            const std::optional<std::string> childText = directory.Text(children[i]);
            FUZZ_CHECK(childText.has_value());
            controls.push_back({0, className, *childText});
            texts.push_back(*childText);
        }
        FUZZ_CHECK(directory.Child(window, className, static_cast<int>(children.size() + 1)).IsNull());
    }

    // The same texts, registered by this process, read back byte for byte.
    fs::remove(runtime / "windows" / (name + ".win"), ec);
    {
        Result<std::unique_ptr<WindowRegistration>> again =
            WindowRegistration::Create(runtime, *title, "Again", controls);
        FUZZ_CHECK(again.Ok());
        const WindowHandle copy = (*again)->Handle();
        FUZZ_CHECK(directory.Text(copy) == title);
        std::size_t at = 0;
        for (const char* className : Classes) {
            for (const WindowHandle& child : directory.Children(copy, className)) {
                FUZZ_CHECK(at < texts.size() && directory.Text(child) == texts[at]);
                ++at;
            }
        }
        FUZZ_CHECK(at == texts.size());
    }
    for (const auto& entry : fs::recursive_directory_iterator(runtime)) {
        const fs::path relative = fs::relative(entry.path(), runtime);
        FUZZ_CHECK(relative == "windows" || relative.extension() == ".win" || relative.extension() == ".sock");
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    const std::string pid = PidMark;
    return {
        "HWIN 1\ntitle " + Escaped("Voice Panel") + "\nclass " + Escaped("TMainForm") + "\npid " + pid +
            "\ncontrol 1 0 Edit " + Escaped("243000") + "\ncontrol 2 0 Button " + Escaped("Change FRQ") +
            "\ncontrol 3 1 Static " + Escaped("") + "\ncontrol 4 0 Edit " + Escaped("a b%c\x01\x7f\xe9") + "\n",
        "HWIN 1\ntitle " + Escaped("Dunmarle v0.1.0") + "\nclass " + Escaped("X") + "\npid " + pid + "\n",
        "HWIN 1\ntitle =%4\nclass =\npid " + pid + "\ncontrol 9 0 Edit =x\ncontrol 1 7 Edit =y\n",
        "HWIN 1\ntitle =Gone\nclass =\npid 2147483647\n",
        "HWIN 2\ntitle =x\n",
    };
}
