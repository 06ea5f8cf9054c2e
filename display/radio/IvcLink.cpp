#include "display/radio/IvcLink.h"

namespace {

constexpr int FirstTransmitAction = 22;

bool IsTransmitAction(int action)
{
    return action >= FirstTransmitAction && action < FirstTransmitAction + 3;
}

std::string Upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

} // namespace

bool IvcSendKey(WindowDirectory& directory, const std::string& windowName, int virtualKey, bool down)
{
    const WindowHandle window = directory.FindWindow(windowName);
    if (window.IsNull()) {
        return false;
    }
    return directory.SendKey(window, virtualKey, down);
}

bool IvcIsConnected(WindowDirectory& directory, const std::string& windowName)
{
    const WindowHandle window = directory.FindWindow(windowName);
    if (window.IsNull()) {
        return false;
    }
    const WindowHandle panel = directory.Child(window, "wxWindowClassNR", 1);
    if (panel.IsNull()) {
        return false;
    }
    const WindowHandle status = directory.Child(panel, "Edit", 3);
    if (status.IsNull()) {
        return false;
    }
    const auto text = directory.Text(status);
    return text && Upper(*text) == "CONNECTED";
}

TransmitPictures TransmitPicturesOf(int action)
{
    switch (action) {
    case 22:
        return {1, 2, 7};
    case 23:
        return {3, 4, 8};
    default:
        return {9, 10, 11};
    }
}

IvcPushToTalk::IvcPushToTalk(WindowDirectory& directory, const std::string& windowName, PictureSink showPicture)
    : directory_(directory), windowName_(windowName), showPicture_(std::move(showPicture))
{
}

void IvcPushToTalk::TransmitDown(int action)
{
    if (!IsTransmitAction(action)) {
        return;
    }
    bool& down = keyDown_[static_cast<std::size_t>(action - FirstTransmitAction)];
    if (down) {
        return;
    }
    const TransmitPictures pictures = TransmitPicturesOf(action);
    int picture = pictures.NotSent;
    if (IvcIsConnected(directory_, windowName_) &&
        IvcSendKey(directory_, windowName_, 112 + action - FirstTransmitAction, true)) {
        picture = pictures.Sent;
    }
    if (showPicture_) {
        showPicture_(action, picture);
    }
    down = true;
}

void IvcPushToTalk::ReleaseShortcut(int action)
{
    if (!IsTransmitAction(action)) {
        return;
    }
    if (showPicture_) {
        showPicture_(action, TransmitPicturesOf(action).Idle);
    }
    IvcSendKey(directory_, windowName_, 112 + action - FirstTransmitAction, false);
    keyDown_[static_cast<std::size_t>(action - FirstTransmitAction)] = false;
}

void IvcPushToTalk::ReleaseAll()
{
    for (int action = FirstTransmitAction; action < FirstTransmitAction + 3; ++action) {
        if (TransmitKeyDown(action)) {
            ReleaseShortcut(action);
        }
    }
}

bool IvcPushToTalk::TransmitKeyDown(int action) const
{
    return IsTransmitAction(action) && keyDown_[static_cast<std::size_t>(action - FirstTransmitAction)];
}
