#include "tests/display/KestravProcess.h"
#include "tests/support/Waits.h"

#include "tests/display/CommaLocale.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdlib>

namespace {

QString KestravProgram()
{
    const char* bin = std::getenv("HALVERN_BIN_DIR");
    return QString::fromUtf8(bin != nullptr ? bin : ".") + "/kestrav";
}

} // namespace

void KestravProcess::InstallUpdater()
{
    // The arguments are written whole, under another name first and then renamed: a test that finds the file reads
    // all of it, never the moment between the shell's making it and its writing it.
    const auto path =
        home.WriteFile("pellwick", "#!/bin/sh\n"
                                   "echo \"$@\" > \"$HALVERN_HOME/updater-args.txt.part\"\n"
                                   "mv \"$HALVERN_HOME/updater-args.txt.part\" \"$HALVERN_HOME/updater-args.txt\"\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

void KestravProcess::Start(bool commaLocale, bool offscreen)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_HOME", QString::fromStdString(home.Path().string()));
    env.insert("HALVERN_RUNTIME_DIR", QString::fromStdString(home.RuntimeDir().string()));
    env.insert("HALVERN_PROMPTER", Prompter.isEmpty() ? "log:" + QString::fromStdString(Log().string()) : Prompter);
    if (offscreen) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    if (commaLocale) {
        env.insert("LOCPATH", QString::fromStdString(CommaLocaleFolder().string()));
        env.insert("LC_ALL", CommaLocaleName);
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(KeepErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    process.start(KestravProgram(), {});
    ASSERT_TRUE(process.waitForStarted(HangMs())) << KestravProgram().toStdString();
}

WindowHandle KestravProcess::WaitForWindow(FileWindowDirectory& directory)
{
    QDeadlineTimer deadline(HangMs());
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        if (WindowHandle h = directory.FindWindow("Kestrav v2.0.2")) {
            return h;
        }
        QTest::qWait(50);
    }
    return {};
}

int KestravProcess::WaitForExit()
{
    // A process that has ended already is not waited for (waitForFinished would say it timed out).
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(HangMs())) {
        process.kill();
        process.waitForFinished(HangMs());
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}
