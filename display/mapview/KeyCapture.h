// The key rows of the options window: showing each action's key, capturing a new key combination from
// the keyboard (the push-to-talk grab is away meanwhile, so those keys can be bound too) and restoring
// the default keys. Qt-free: the window turns its key events into Windows virtual keys first.
#pragma once

#include "display/mapview/ShortcutKeys.h"

#include <cstdint>
#include <string>

// Key box colours (Windows colour values, blue x 65536 + green x 256 + red).
inline constexpr std::int32_t KeyBoundColour = 12648384;     // light green
inline constexpr std::int32_t KeyUnboundColour = 12632319;   // light red
inline constexpr std::int32_t KeyCapturingColour = 12648447; // light yellow
inline constexpr const char* KeyCapturePrompt = "<Press Key or ESC to clear>";

class KeyCaptureHost {
public:
    virtual ~KeyCaptureHost() = default;
    // Key box of row i: its text (Windows-1252) and background colour.
    virtual void ShowKeyRow(int row, const std::string& text, std::int32_t colour) = 0;
    // The capture box of row i takes the keyboard focus.
    virtual void FocusKeyRow(int /*row*/) {}
    virtual void InstallKeyboardHook() = 0;
    virtual void RemoveKeyboardHook() = 0;
};

class KeyCapture {
public:
    KeyCapture(ShortcutCodeArray& codes, KeyCaptureHost& host);

    // Window creation: every row shown, no capture.
    void Reset();
    // A click on the row's set button.
    void Start(int row);
    // A key-down in row j's box (virtual key, modifier mask 1 Shift 2 Ctrl 4 Alt). Every key is swallowed.
    void KeyDown(int row, int virtualKey, int modifiers);
    // The row's box lost the focus.
    void FocusLost(int row);
    // Rows first..last get their default keys (no duplicate check, the hook untouched).
    void LoadDefaults(int first, int last);
    // The display rule of one row.
    void ShowRow(int row);

    bool Active() const { return active_; }
    int Index() const { return index_; }

private:
    void EndWithoutKey(int row);

    ShortcutCodeArray& codes_;
    KeyCaptureHost& host_;
    bool active_ = false;
    int index_ = 0;
};
