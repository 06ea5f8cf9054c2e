// Where a test asks that something did not happen by a time, the time is a timer of the test's own: Qt fires
// the timers that have fallen due in the order they fell due, and runs queued calls in the order they were
// queued (a timer of no interval is such a call). Once the test's timer has fired, every timer of this process
// that fell due before it has fired and every call queued before it has run, however slow the machine; a wait
// of so many milliseconds of the clock promises neither.
#pragma once

#include "tests/support/Waits.h"

#include <QObject>
#include <QTest>
#include <QTimer>

// Runs the event loop until a timer of ms milliseconds, started now, has fired; false when it did not before
// the hang bound (a timer longer than that never does).
inline bool RunUntilTimerFires(int ms)
{
    // Gone with the function, so that a timer that did not fire never fires later.
    QObject context;
    bool fired = false;
    QTimer::singleShot(ms, &context, [&fired] { fired = true; });
    return QTest::qWaitFor([&fired] { return fired; }, HangMs());
}
