// The validator channel's view of the running server: the setups of the application object, the peer
// addresses of the validator listener, the main window's player tree and its message boxes.
#pragma once

#include "appkit/Prompter.h"
#include "server/validation/ValidatorChannel.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <string>

class ServerApp;

// The text of the box that peers have open: its own text, then how many notices were counted in it.
std::string CountedNoticeText(const std::string& text, std::size_t more);

class ServerValidatorServices final : public ValidatorServices {
public:
    // How often at most the open box's count is brought up to date while notices keep coming.
    static constexpr int NoticeRefreshMs = 250;

    ServerValidatorServices(ServerApp& app, Prompter& prompter, std::function<void()> updateDisplay);

    const OneBasedList<SetupInfo>& Setups() const override;
    std::string PeerAddress(int socket) const override;
    void UpdateDisplay() override;
    // Opens the box from the event loop, after the socket's handler, through ShowNoticeWithoutLoop, so the
    // server goes on serving its peers while it is open. Until it is closed, every further notice only adds
    // to the count the box shows.
    bool ShowNotice(const std::string& title, const std::string& text) override;

private:
    void OpenNotice();
    void RefreshNotice();
    void NoticeClosed();

    ServerApp& app_;
    Prompter& prompter_;
    std::function<void()> updateDisplay_;
    // The box that peers have open (or that is about to open), its text and the notices counted in it.
    bool noticeOpen_ = false;
    std::string noticeTitle_;
    std::string noticeText_;
    std::size_t noticeMore_ = 0;
    std::size_t noticeShownMore_ = 0;
    QPointer<QMessageBox> noticeBox_;
    QTimer noticeRefresh_;
    // The receiver of the box's calls while this object lives.
    QObject noticeContext_;
};

// A message box with only an OK button that does not hold up the caller: the real box is shown without a
// modal loop and returned; a prompter that shows no real boxes records it at once (nullptr is returned).
// closed runs, on the event loop of noticeContext when given, once the box is closed.
QMessageBox* ShowNoticeWithoutLoop(Prompter& prompter, const std::string& title, const std::string& text,
                                   MsgIcon icon = MsgIcon::None, QObject* noticeContext = nullptr,
                                   std::function<void()> closed = {});

// Attaches the channel to the server's relay and services. Call before the server starts.
void AttachValidatorChannel(ValidatorChannel& channel, ServerApp& app, ValidatorServices& services);
