// The validator channel's view of the running server: the setups of the application object, the peer
// addresses of the validator listener, the main window's player tree and its message boxes.
#pragma once

#include "appkit/Prompter.h"
#include "server/validation/ValidatorChannel.h"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class ServerApp;

class ServerValidatorServices final : public ValidatorServices {
public:
    ServerValidatorServices(ServerApp& app, Prompter& prompter, std::function<void()> updateDisplay);

    const OneBasedList<SetupInfo>& Setups() const override;
    std::string PeerAddress(int socket) const override;
    void UpdateDisplay() override;
    // Opens the box from the event loop, after the socket's handler, through ShowNoticeWithoutLoop, so the
    // server goes on serving its peers while it is open; the player counts as shown until it is closed.
    bool ShowNotice(const PlayerRef& player, const std::string& title, const std::string& text) override;

private:
    ServerApp& app_;
    Prompter& prompter_;
    std::function<void()> updateDisplay_;
    // The players whose box is waiting or open; the receiver of the box's calls while this object lives.
    std::vector<PlayerRef> noticesOpen_;
    QObject noticeContext_;
};

// A message box with only an OK button that does not hold up the caller: the real box is shown without a
// modal loop; a prompter that shows no real boxes records it at once. closed runs, on the event loop of
// noticeContext when given, once the box is closed.
void ShowNoticeWithoutLoop(Prompter& prompter, const std::string& title, const std::string& text,
                           MsgIcon icon = MsgIcon::None, QObject* noticeContext = nullptr,
                           std::function<void()> closed = {});

// Attaches the channel to the server's relay and services. Call before the server starts.
void AttachValidatorChannel(ValidatorChannel& channel, ServerApp& app, ValidatorServices& services);
