#include "server/validation/ui/ServerValidatorServices.h"

#include "appkit/Prompter.h"
#include "appkit/QtPrompter.h"
#include "appkit/TextConvert.h"
#include "server/relay/ServerApp.h"

#include <QMessageBox>
#include <QTimer>

#include <algorithm>

ServerValidatorServices::ServerValidatorServices(ServerApp& app, Prompter& prompter,
                                                 std::function<void()> updateDisplay)
    : app_(app), prompter_(prompter), updateDisplay_(std::move(updateDisplay))
{
}

const OneBasedList<SetupInfo>& ServerValidatorServices::Setups() const
{
    return app_.Setups();
}

std::string ServerValidatorServices::PeerAddress(int socket) const
{
    return FromQString(app_.Relay().PeerAddress(Channel::Validator, socket));
}

void ServerValidatorServices::UpdateDisplay()
{
    if (updateDisplay_) {
        updateDisplay_();
    }
}

bool ServerValidatorServices::ShowNotice(const PlayerRef& player, const std::string& title, const std::string& text)
{
    if (std::find(noticesOpen_.begin(), noticesOpen_.end(), player) != noticesOpen_.end()) {
        return false;
    }
    noticesOpen_.push_back(player);
    QTimer::singleShot(0, &noticeContext_, [this, player, title, text] {
        ShowNoticeWithoutLoop(prompter_, title, text, MsgIcon::None, &noticeContext_, [this, player] {
            noticesOpen_.erase(std::remove(noticesOpen_.begin(), noticesOpen_.end(), player), noticesOpen_.end());
        });
    });
    return true;
}

void ShowNoticeWithoutLoop(Prompter& prompter, const std::string& title, const std::string& text, MsgIcon icon,
                           QObject* noticeContext, std::function<void()> closed)
{
    if (dynamic_cast<QtPrompter*>(&prompter) == nullptr) {
        prompter.Message(ToQString(text), MsgButtons::Ok, icon, ToQString(title), ModalBracket::None);
        if (closed) {
            closed();
        }
        return;
    }
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MsgIcon::Critical:
        boxIcon = QMessageBox::Critical;
        break;
    case MsgIcon::Question:
        boxIcon = QMessageBox::Question;
        break;
    case MsgIcon::Exclamation:
        boxIcon = QMessageBox::Warning;
        break;
    case MsgIcon::Information:
        boxIcon = QMessageBox::Information;
        break;
    case MsgIcon::None:
        break;
    }
    auto* box = new QMessageBox(boxIcon, ToQString(title), ToQString(text), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("ValidatorNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    if (closed) {
        QObject::connect(box, &QMessageBox::finished, noticeContext != nullptr ? noticeContext : box,
                         [closed = std::move(closed)] { closed(); });
    }
    box->show();
}

void AttachValidatorChannel(ValidatorChannel& channel, ServerApp& app, ValidatorServices& services)
{
    channel.Attach(app.Relay().Core(), app.Relay(), services);
}
