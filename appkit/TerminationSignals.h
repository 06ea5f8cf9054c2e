// Orderly end on SIGTERM and SIGINT: the signal handler only writes a byte to a socket pair; the event
// loop reads it and calls the program's own exit path. Nothing else runs inside the handler.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers. Only one object may exist at a time; the previous handlers are put back
    // when it is destroyed. OnSignal runs on the event loop, once per signal received, with the number.
    explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the socket pair or the handlers could not be set up (the program then ends only by
    // its own commands); the reason is in Error().
    bool Ok() const { return ok_; }
    const QString& Error() const { return error_; }

private:
    void Drain();

    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    bool ok_ = false;
    QString error_;
};
