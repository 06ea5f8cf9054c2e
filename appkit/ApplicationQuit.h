// Quitting always ends the program, whatever windows are open, and a quit never saves a state that is half
// of two.
//
// `CloseWindowsAsCancel` closes every visible top-level window that `keep` does not name, as its close box would: an
// editor's or a dialog's close handler runs its Cancel path, so nothing the user had not confirmed is stored. A window
// that still stays up afterwards (its handler refused, as it may refuse a user's close) is rejected when it is a dialog
// and hidden otherwise. Closing one window may show another (an editor's Cancel brings its list back): the sweep
// repeats until nothing is left.
//
// `RunEventLoop` is the program's main loop (QApplication::exec). `EndApplication` leaves it and every event
// loop inside it, the nested ones of open modal dialogs and message boxes included, so that RunEventLoop
// returns `code`. Unlike QApplication::quit it asks no window first. Outside RunEventLoop (a program put
// together by a test without running its main loop) it does nothing, as QApplication::quit does.
//
// `ApplicationEnd` is a program's end as a request. Every way of quitting (the Exit command, the close box, a
// termination signal, the close message of the window directory) calls Request; the end itself (save, release,
// EndApplication) runs once, from the main loop:
// - the box that is open when the request comes is closed and answers as cancelled; every later box answers as
//   cancelled at once without showing (the Prompter asks `AnswersAtOnce`);
// - a step that lets events run (a reload, an import, a calculation) holds a step; while one is held nothing else
//   is closed, and the step finishes as it would have;
// - then every editor and dialog closes as by its Cancel, and once every modal window has returned (each holds a
//   loop while it is up) the end runs;
// - a request while the end runs (a second signal during the save) only closes a box the end has up: the end
//   is not run again.
// A request that comes while nothing is held, from the main loop itself, runs the end at once. The boxes of the
// end itself (a save that failed) show when the user asked for the end (File > Exit, the close box); when another
// program did (a termination signal, the window directory's close message) nobody may be there to answer, and
// they answer at once too.

#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QDialog;
class QWidget;

// Who asked for the end: the user in front of the program, or another program (a signal, a close message).
enum class QuitFrom { User, Outside };

void CloseWindowsAsCancel(const std::function<bool(QWidget*)>& keep);
int RunEventLoop();
void EndApplication(int code = 0);

class ApplicationEnd : public QObject {
    Q_OBJECT
public:
    // What a step under way or a modal window holds; the end waits until the last one is let go. An empty hold
    // (default-constructed, or made without an end) holds nothing.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept { *this = std::move(other); }
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { Release(); }
        void Release();
        bool Held() const { return held_; }

    private:
        friend class ApplicationEnd;
        Hold(ApplicationEnd* end, bool step, QDialog* box);

        QPointer<ApplicationEnd> end_;
        bool step_ = false;
        QDialog* box_ = nullptr;
        bool held_ = false;
    };

    // keep names the windows that the end closes in its own order (the main window, its tool windows); end is
    // the program's orderly end, which ends with EndApplication.
    ApplicationEnd(std::function<bool(QWidget*)> keep, std::function<void()> end, QObject* parent = nullptr);

    void Request(QuitFrom from = QuitFrom::User);
    // A quit has been asked for (the end may already run).
    bool Requested() const { return state_ != State::Running; }
    // Boxes answer as cancelled without showing: a quit has been asked for and the end has not begun, or the
    // end runs for another program.
    bool AnswersAtOnce() const { return state_ == State::Waiting || (state_ == State::Ending && outside_); }
    // The end has begun.
    bool Ending() const { return state_ == State::Ending; }
    // How many times a quit has been asked for; a box whose call saw this change answers as cancelled.
    int Requests() const { return requests_; }

    // A step under way that lets events run.
    [[nodiscard]] Hold HoldStep();
    // A modal window up (its nested event loop runs); a box given here is closed by a request.
    [[nodiscard]] Hold HoldLoop(QDialog* box = nullptr);

private:
    enum class State { Running, Waiting, Ending };

    void Let(bool step, QDialog* box);
    void Advance();
    void AdvanceLater(int delayMs);
    void CloseBoxes();
    bool InsideNestedLoop() const;

    std::function<bool(QWidget*)> keep_;
    std::function<void()> end_;
    State state_ = State::Running;
    int requests_ = 0;
    bool outside_ = false;
    int steps_ = 0;
    int loops_ = 0;
    std::vector<QPointer<QDialog>> boxes_;
    bool advancing_ = false;
    bool scheduled_ = false;
};
