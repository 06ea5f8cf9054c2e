// main() of the suites that need a QApplication (widgets, sockets, timers).
#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv)
{
    // The programs a test starts inherit its signal actions. A suite run from a shell that ignores the hang-up
    // (under nohup) would start every program ignoring it, as programs started by nohup rightly do; the tests of
    // what a hang-up does start them as a terminal's shell does.
    std::signal(SIGHUP, SIG_DFL);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
