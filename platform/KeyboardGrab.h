// Push-to-talk keys taken from the whole desktop, whichever program is in front.
#pragma once

#include "common/Result.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Modifier mask of a binding: 1 Shift, 2 Ctrl, 4 Alt.
enum GrabModifier : int { GrabShift = 1, GrabCtrl = 2, GrabAlt = 4 };

// A key with its modifiers, as bindings store them (a Windows virtual-key code).
struct GrabbedKey {
    int VirtualKey = 0;
    int Modifiers = 0;
    bool operator==(const GrabbedKey&) const = default;
};

class KeyboardGrab {
public:
    // down is true for the press and false for the release; a key held down gives one press and one release
    // (auto-repeat is folded). The release is reported for the key that was pressed, even when a modifier was
    // let go first.
    using Handler = std::function<void(const GrabbedKey& key, bool down)>;

    virtual ~KeyboardGrab() = default;
    void SetHandler(Handler handler) { handler_ = std::move(handler); }

    // The keys to take. While installed, the grab follows the new list at once.
    virtual void SetKeys(std::vector<GrabbedKey> keys) = 0;
    // Takes the keys. Installing while installed does nothing and keeps the first grab. An error text when a
    // key could not be taken (another program holds it, or no X server); the grab stays installed with the
    // keys it got.
    virtual Status Install() = 0;
    // Gives the keys back; nothing happens when not installed.
    virtual void Remove() = 0;
    virtual bool Installed() const = 0;
    // What the grab covers, in a few words for the log.
    virtual std::string Scope() const = 0;

protected:
    void Deliver(const GrabbedKey& key, bool down)
    {
        if (handler_) {
            handler_(key, down);
        }
    }

private:
    Handler handler_;
};

// On the xcb platform a passive X grab of every key with its modifiers (also with NumLock and CapsLock on),
// taken on a connection of its own: the keys are swallowed for every other X client. Elsewhere (offscreen,
// wayland) an application-wide event filter: the keys are taken only while one of this program's windows has
// the keyboard, which Scope() says.
std::unique_ptr<KeyboardGrab> CreateKeyboardGrab();

// The X11 grab on its own connection to the display named by DISPLAY (or displayName when given).
std::unique_ptr<KeyboardGrab> CreateX11KeyboardGrab(const std::string& displayName = {});
// The application-wide event filter.
std::unique_ptr<KeyboardGrab> CreateAppKeyboardGrab();

// In-process grab for tests: the test presses and releases keys; only installed and listed keys are delivered.
class FakeKeyboardGrab final : public KeyboardGrab {
public:
    void SetKeys(std::vector<GrabbedKey> keys) override { keys_ = std::move(keys); }
    Status Install() override;
    void Remove() override { installed_ = false; }
    bool Installed() const override { return installed_; }
    std::string Scope() const override { return "test"; }

    // Delivers a press or release as the desktop would; returns true when the grab took the key.
    bool Press(const GrabbedKey& key) { return Key(key, true); }
    bool Release(const GrabbedKey& key) { return Key(key, false); }
    // How many times a grab was really taken (installing twice counts once).
    int GrabCount() const { return grabs_; }
    const std::vector<GrabbedKey>& Keys() const { return keys_; }

private:
    bool Key(const GrabbedKey& key, bool down);
    std::vector<GrabbedKey> keys_;
    bool installed_ = false;
    int grabs_ = 0;
};
