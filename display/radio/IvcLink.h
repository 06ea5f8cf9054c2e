// The link to the outside voice client: its window is looked up by title in the window directory at every
// call, so the client may come and go at any time. The client's panel (the first "wxWindowClassNR" child of
// its window) holds, counted among its own "Edit" children, the status text (3rd), radio 1's frequency (4th)
// and radio 2's (6th), and, among its "Button" children reading "Change FRQ", radio 1's (1st) and radio 2's
// (2nd) change buttons. Radio 1 is UHF, radio 2 VHF; any other number reaches nothing. Texts are
// Windows-1252. No call waits for the client: reads come from its registration, sends are one-way and
// fail at once when it cannot take them.
#pragma once

#include "platform/sys/WindowDirectory.h"

#include <array>
#include <functional>
#include <string>

// Sends a key-down or key-up of virtualKey to the top-level window titled windowName; false (and nothing
// sent) when there is no such window or it cannot take the message.
bool IvcSendKey(WindowDirectory& directory, const std::string& windowName, int virtualKey, bool down);

// True only when the window exists, has a "wxWindowClassNR" panel and the panel's third "Edit" child reads
// "CONNECTED" in capitals.
bool IvcIsConnected(WindowDirectory& directory, const std::string& windowName);

// True when the voice client's window exists.
bool IvcIsRunning(WindowDirectory& directory, const std::string& windowName);
// The radio's frequency text, blanks trimmed at both ends; empty when anything is missing.
std::string IvcGetFrequency(WindowDirectory& directory, const std::string& windowName, int radio);
// Puts text into the radio's frequency box; true when the box was found and the text sent.
bool IvcPutFrequencyText(WindowDirectory& directory, const std::string& windowName, int radio, const std::string& text);
// Clicks the radio's "Change FRQ" button; true when the button was found and the click sent.
bool IvcClickChangeFrequency(WindowDirectory& directory, const std::string& windowName, int radio);
// Tunes the radio: the text into its box, then its change button, clicked only when the text went in (a
// click alone would apply whatever the box held before). True when both were sent.
bool IvcSetFrequency(WindowDirectory& directory, const std::string& windowName, int radio, const std::string& text);

// Where the display reaches the voice client: the window directory (nullptr for none) and the title of the
// client's window, both asked for at every call, so a changed setting or directory counts at once. A
// default-made link reaches nothing.
class IvcWindowLink {
public:
    IvcWindowLink() = default;
    IvcWindowLink(std::function<WindowDirectory*()> directory, std::function<std::string()> windowName);

    bool IsRunning() const;
    bool IsConnected() const;
    std::string GetFrequency(int radio) const;
    bool SetFrequency(int radio, const std::string& text) const;

private:
    std::function<WindowDirectory*()> directory_;
    std::function<std::string()> windowName_;
};

// The transmit light pictures of a push-to-talk action (22 UHF, 23 VHF, 24 GUARD).
struct TransmitPictures {
    int Idle;
    int Sent;
    int NotSent;
};
TransmitPictures TransmitPicturesOf(int action);

// The three transmitters keyed through the voice client: the key-down of a push-to-talk action, its
// release, and the transmit lights.
class IvcPushToTalk {
public:
    // showPicture(action, picture) puts a picture into the action's transmit light.
    using PictureSink = std::function<void(int action, int picture)>;

    IvcPushToTalk(WindowDirectory& directory, const std::string& windowName, PictureSink showPicture);

    // Key-down of action 22..24: once per press (auto-repeat sends nothing more); F1, F2 or F3 down when
    // the client reads connected. Other actions do nothing.
    void TransmitDown(int action);
    // Key-up of action 22..24: the idle light, F1, F2 or F3 up whatever the connection, the flag cleared.
    // -1 and other actions do nothing.
    void ReleaseShortcut(int action);
    // Releases every transmitter still keyed.
    void ReleaseAll();

    bool TransmitKeyDown(int action) const;

private:
    WindowDirectory& directory_;
    const std::string& windowName_;
    PictureSink showPicture_;
    std::array<bool, 3> keyDown_{};
};
