// Opening web pages and new mails with the user's own programs. Only http and https pages are opened:
// a text from a file (the DOCS link) must not start a local program or script. A mail is always built
// here as a proper "mailto:" URL, so an address cannot add headers or parameters of its own.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// The http or https URL that Text names (surrounding blanks ignored), or nullopt for every other
// scheme, a URL without a host, or text that is not a URL.
std::optional<QUrl> WebUrl(const QString& text);
// "mailto:" followed by the address, then "?subject=..." and "&body=..." when given; every part is
// percent-encoded ("@" of the address kept). An empty address gives the bare "mailto:".
QUrl MailUrl(const QString& address, const QString& subject = {}, const QString& body = {});
// What the user is told when a web page (page, as "the online documents") did not open from text: the
// address is missing or not a web address, or no browser could be started for it. The address is shown,
// so that it can be opened by hand.
QString WebPageNotOpenedText(const QString& page, const QString& text);

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False, and nothing opened, when Text is not an http or https URL.
    bool OpenWeb(const QString& text);
    bool OpenMail(const QString& address, const QString& subject = {}, const QString& body = {});

protected:
    // Hands a checked URL to the system.
    virtual bool DoOpen(const QUrl& url) = 0;
};

class DesktopUrlOpener : public UrlOpener {
protected:
    bool DoOpen(const QUrl& url) override;
};

// Records the URLs handed on and answers with a preset result.
class RecordingUrlOpener : public UrlOpener {
public:
    const std::vector<QUrl>& Opened() const { return opened_; }
    void SetResult(bool result) { result_ = result; }

protected:
    bool DoOpen(const QUrl& url) override
    {
        opened_.push_back(url);
        return result_;
    }

private:
    std::vector<QUrl> opened_;
    bool result_ = true;
};
