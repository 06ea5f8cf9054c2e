/*
 * Gives the validator channel what it needs from the running server. Setups, peer addresses and
 * display updates are passed straight on to the application object, its relay and a callback.
 * Notices take a longer path: the first is stored and opened from the event loop, later ones raise
 * a counter, and a single-shot timer copies that counter into the open box. Closing the box clears
 * the open state, so the next notice starts a new box with a count of zero.
 */
#include "server/validation/ui/ServerValidatorServices.h"

#include "appkit/Prompter.h"
#include "appkit/QtPrompter.h"
#include "appkit/TextConvert.h"
#include "server/relay/ServerApp.h"

#include <QMessageBox>
#include <QTimer>

// With more = 3 the text is followed by a blank line and "... and 3 more"; with 0 it stays as it
// is.
std::string CountedNoticeText(const std::string& text, std::size_t more)
{
    return more == 0 ? text : text + "\n\n... and " + std::to_string(more) + " more";
}

ServerValidatorServices::ServerValidatorServices(ServerApp& app, Prompter& prompter,
                                                 std::function<void()> updateDisplay)
    : app_(app), prompter_(prompter), updateDisplay_(std::move(updateDisplay))
{
    noticeRefresh_.setSingleShot(true);
    noticeRefresh_.setInterval(NoticeRefreshMs);
    QObject::connect(&noticeRefresh_, &QTimer::timeout, &noticeContext_, [this] { RefreshNotice(); });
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

// Returns true for the notice that gets the box and false for one that is only counted.
bool ServerValidatorServices::ShowNotice(const std::string& title, const std::string& text)
{
    if (noticeOpen_) {
        // Counting also covers the time before OpenNotice has run; there is no box to refresh yet,
        // and OpenNotice puts the count into its first text.
        ++noticeMore_;
        // A burst lays the box out again a few times a second, not once per notice.
        if (noticeBox_ != nullptr && !noticeRefresh_.isActive()) {
            noticeRefresh_.start();
        }
        return false;
    }
    noticeOpen_ = true;
    noticeTitle_ = title;
    noticeText_ = text;
    noticeMore_ = 0;
    // Bound to noticeContext_, so a pending call is dropped when this object is destroyed first.
    QTimer::singleShot(0, &noticeContext_, [this] { OpenNotice(); });
    return true;
}

void ServerValidatorServices::OpenNotice()
{
    noticeShownMore_ = noticeMore_;
    QMessageBox* box = ShowNoticeWithoutLoop(prompter_, noticeTitle_, CountedNoticeText(noticeText_, noticeMore_),
                                             MsgIcon::None, &noticeContext_, [this] { NoticeClosed(); });
    // A prompter that shows no real box has closed it already.
    if (noticeOpen_) {
        noticeBox_ = box;
    }
}

void ServerValidatorServices::RefreshNotice()
{
    if (noticeBox_ != nullptr && noticeShownMore_ != noticeMore_) {
        noticeShownMore_ = noticeMore_;
        noticeBox_->setText(ToQString(CountedNoticeText(noticeText_, noticeMore_)));
    }
}

void ServerValidatorServices::NoticeClosed()
{
    noticeOpen_ = false;
    noticeBox_ = nullptr;
    noticeRefresh_.stop();
}

QMessageBox* ShowNoticeWithoutLoop(Prompter& prompter, const std::string& title, const std::string& text, MsgIcon icon,
                                   QObject* noticeContext, std::function<void()> closed)
{
    // Without a QtPrompter, closed runs before this function returns, which is why OpenNotice
    // looks at noticeOpen_ again before it keeps the pointer.
    if (dynamic_cast<QtPrompter*>(&prompter) == nullptr) {
        prompter.Message(ToQString(text), MsgButtons::Ok, icon, ToQString(title), ModalBracket::None);
        if (closed) {
            closed();
        }
        return nullptr;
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
    // The box deletes itself once closed, so a caller that keeps the pointer needs a QPointer or
    // the closed callback.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    if (closed) {
        QObject::connect(box, &QMessageBox::finished, noticeContext != nullptr ? noticeContext : box,
                         [closed = std::move(closed)] { closed(); });
    }
    box->show();
    return box;
}

void AttachValidatorChannel(ValidatorChannel& channel, ServerApp& app, ValidatorServices& services)
{
    channel.Attach(app.Relay().Core(), app.Relay(), services);
}
