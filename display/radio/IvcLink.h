// The push-to-talk half of the link to the outside voice client: its window is looked up by title in the
// window directory at every call, so the client may come and go at any time.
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
