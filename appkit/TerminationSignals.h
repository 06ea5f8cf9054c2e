// Orderly end on SIGTERM, SIGINT and SIGHUP (a closed terminal): the signal handler only writes a byte to a
// socket pair; the event loop reads it and calls the program's own exit path. Nothing else runs inside the
// handler. The handlers and the socket pair are made once per process and stay until it ends, so a handler, on
// whichever thread it runs, always writes to that pair and never to a descriptor that was closed or given to
// another file. A SIGHUP that the process inherited as ignored (`nohup` starts a program so, that it may outlive
// its terminal) stays ignored.
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QSocketNotifier;

// The name of a termination signal as a line tells it: "SIGTERM", "SIGINT", "SIGHUP"; "signal N" for another number.
std::string TerminationSignalName(int signalNumber);

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers (the first object of the process) and reads the socket pair. Only one object may
    // exist at a time. OnSignal runs on the event loop, once per signal received while the object exists, with
    // the number. The handlers stay when the object is destroyed, and from then on do nothing but leave a byte
    // that no one reads: the object goes as main() returns, and a further signal (a logout sends several,
    // Ctrl+C may be pressed twice) must not kill the process during the rest of its end (the windows'
    // destructors, the release of its single-instance lock). A later object drops what came in between.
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
