/*
 * Operates an outside voice client through its window: it reads the text of its boxes, fills them,
 * clicks its buttons and sends it keys. Each operation walks anew from window title to panel to
 * child, and a step that finds nothing passes a null handle on, which ends as false or an empty
 * text. IvcWindowLink fetches the directory and title and hands them to these functions.
 * IvcPushToTalk adds the only state that changes, one flag per transmitter, set by a press and
 * cleared by its release.
 */
#include "display/radio/IvcLink.h"

#include "common/TextUtil.h"

namespace {

constexpr int FirstTransmitAction = 22;

// This test must come before an action is turned into an index: subtracting FirstTransmitAction
// maps 22..24 to 0..2, the size of keyDown_.
bool IsTransmitAction(int action)
{
    return action >= FirstTransmitAction && action < FirstTransmitAction + 3;
}

constexpr const char* PanelClass = "wxWindowClassNR";
constexpr const char* ChangeButtonText = "Change FRQ";

std::string Upper(std::string text)
{
    for (char& c : text) {
        // Only a to z are changed, so the result does not depend on the locale and other
        // Windows-1252 letters stay as they are.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// The voice client's panel; null when the window or its panel is missing.
WindowHandle Panel(WindowDirectory& directory, const std::string& windowName)
{
    const WindowHandle window = directory.FindWindow(windowName);
    if (window.IsNull()) {
        return {};
    }
    return directory.Child(window, PanelClass, 1);
}

// The index-th "Edit" child of the panel.
WindowHandle PanelEdit(WindowDirectory& directory, const std::string& windowName, int index)
{
    const WindowHandle panel = Panel(directory, windowName);
    return panel.IsNull() ? WindowHandle{} : directory.Child(panel, "Edit", index);
}

// Radio 1's frequency box is the 4th "Edit", radio 2's the 6th.
WindowHandle FrequencyBox(WindowDirectory& directory, const std::string& windowName, int radio)
{
    if (radio != 1 && radio != 2) {
        return {};
    }
    return PanelEdit(directory, windowName, radio == 1 ? 4 : 6);
}

// The radio's "Change FRQ" button: the first such button for radio 1, the next for radio 2.
WindowHandle ChangeButton(WindowDirectory& directory, const std::string& windowName, int radio)
{
    if (radio != 1 && radio != 2) {
        return {};
    }
    const WindowHandle panel = Panel(directory, windowName);
    if (panel.IsNull()) {
        return {};
    }
    int wanted = radio;
    for (const WindowHandle& button : directory.Children(panel, "Button")) {
        // Only buttons with this caption lower the count, because the caption is compared first.
        // For radio 2 the first match takes wanted from 2 to 1 and the second to 0, which returns
        // that button.
        if (directory.Text(button) == ChangeButtonText && --wanted == 0) {
            return button;
        }
    }
    return {};
}

} // namespace

bool IvcSendKey(WindowDirectory& directory, const std::string& windowName, int virtualKey, bool down)
{
    const WindowHandle window = directory.FindWindow(windowName);
    if (window.IsNull()) {
        return false;
    }
    // Keys go to the top-level window, not to the panel, so this works without a panel being
    // found.
    return directory.SendKey(window, virtualKey, down);
}

bool IvcIsConnected(WindowDirectory& directory, const std::string& windowName)
{
    const WindowHandle status = PanelEdit(directory, windowName, 3);
    if (status.IsNull()) {
        return false;
    }
    const auto text = directory.Text(status);
    // Letter case does not matter, but the whole text must match: "Connected" passes, while
    // "Disconnected" or a text with extra blanks does not.
    return text && Upper(*text) == "CONNECTED";
}

bool IvcIsRunning(WindowDirectory& directory, const std::string& windowName)
{
    return !directory.FindWindow(windowName).IsNull();
}

std::string IvcGetFrequency(WindowDirectory& directory, const std::string& windowName, int radio)
{
    const WindowHandle box = FrequencyBox(directory, windowName, radio);
    if (box.IsNull()) {
        return {};
    }
    // A box whose text cannot be read gives the same empty result as a box that is empty.
    return Trim(directory.Text(box).value_or(std::string()));
}

bool IvcPutFrequencyText(WindowDirectory& directory, const std::string& windowName, int radio, const std::string& text)
{
    const WindowHandle box = FrequencyBox(directory, windowName, radio);
    return !box.IsNull() && directory.SetText(box, text);
}

bool IvcClickChangeFrequency(WindowDirectory& directory, const std::string& windowName, int radio)
{
    const WindowHandle button = ChangeButton(directory, windowName, radio);
    return !button.IsNull() && directory.Click(button);
}

bool IvcSetFrequency(WindowDirectory& directory, const std::string& windowName, int radio, const std::string& text)
{
    // False can also mean that the text is already in the box but the click did not go out.
    return IvcPutFrequencyText(directory, windowName, radio, text) &&
           IvcClickChangeFrequency(directory, windowName, radio);
}

// Both callables are kept and run at each call. Only directory_ is tested for being empty, so a
// link given a directory needs a windowName as well.
IvcWindowLink::IvcWindowLink(std::function<WindowDirectory*()> directory, std::function<std::string()> windowName)
    : directory_(std::move(directory)), windowName_(std::move(windowName))
{
}

bool IvcWindowLink::IsRunning() const
{
    // A default-made link holds an empty function, which would throw if called, hence the test.
    // The title is asked for only once a directory is there.
    WindowDirectory* directory = directory_ ? directory_() : nullptr;
    return directory != nullptr && IvcIsRunning(*directory, windowName_());
}

bool IvcWindowLink::IsConnected() const
{
    WindowDirectory* directory = directory_ ? directory_() : nullptr;
    return directory != nullptr && IvcIsConnected(*directory, windowName_());
}

std::string IvcWindowLink::GetFrequency(int radio) const
{
    WindowDirectory* directory = directory_ ? directory_() : nullptr;
    return directory != nullptr ? IvcGetFrequency(*directory, windowName_(), radio) : std::string();
}

bool IvcWindowLink::SetFrequency(int radio, const std::string& text) const
{
    WindowDirectory* directory = directory_ ? directory_() : nullptr;
    return directory != nullptr && IvcSetFrequency(*directory, windowName_(), radio, text);
}

TransmitPictures TransmitPicturesOf(int action)
{
    switch (action) {
    case 22:
        return {1, 2, 7};
    case 23:
        return {3, 4, 8};
    // This branch serves 24 but also takes every other number, so callers filter with
    // IsTransmitAction first.
    default:
        return {9, 10, 11};
    }
}

// The directory and the title are held by reference: both must outlive this object, and a title
// changed later applies from the next key on.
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
    // Auto-repeat ends here, before the connection is looked at again.
    if (down) {
        return;
    }
    const TransmitPictures pictures = TransmitPicturesOf(action);
    int picture = pictures.NotSent;
    // The key goes out only when connected. 112 is the virtual key code of F1, so action 23 sends
    // 112 + 23 - 22 = 113, F2.
    if (IvcIsConnected(directory_, windowName_) &&
        IvcSendKey(directory_, windowName_, 112 + action - FirstTransmitAction, true)) {
        picture = pictures.Sent;
    }
    if (showPicture_) {
        showPicture_(action, picture);
    }
    // The flag is set even when nothing was sent, so a key held while the client is disconnected
    // does not start transmitting later; it takes a release and a new press.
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
    // The key-up does not depend on the flag or the connection, so a client that lost its
    // connection during a press still gets it while its window exists.
    IvcSendKey(directory_, windowName_, 112 + action - FirstTransmitAction, false);
    // Cleared whatever the send returned, or the next press would be taken for auto-repeat.
    keyDown_[static_cast<std::size_t>(action - FirstTransmitAction)] = false;
}

void IvcPushToTalk::ReleaseAll()
{
    for (int action = FirstTransmitAction; action < FirstTransmitAction + 3; ++action) {
        // Untouched transmitters get no key-up. Presses that were never sent count as down too, so
        // their lights also return to idle.
        if (TransmitKeyDown(action)) {
            ReleaseShortcut(action);
        }
    }
}

bool IvcPushToTalk::TransmitKeyDown(int action) const
{
    // The range test comes first, since -1 would otherwise become an index far outside the array.
    return IsTransmitAction(action) && keyDown_[static_cast<std::size_t>(action - FirstTransmitAction)];
}
