#include "tests/demo/DemoProcesses.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTcpServer>

#include <cerrno>
#include <csignal>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// Starts program in a process group of its own, so that whatever it leaves behind can be found, and killed
// should the test give up on it.
void StartInOwnGroup(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setChildProcessModifier([] { ::setsid(); });
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
}

// Whether any process of the group is still running.
bool GroupAlive(qint64 group)
{
    return ::kill(-static_cast<pid_t>(group), 0) == 0 || errno != ESRCH;
}

void KillGroup(QProcess& process)
{
    ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished(HangMs);
}

} // namespace

int FreeBasePort()
{
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> bases(20000, 60000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = bases(random);
        std::vector<std::unique_ptr<QTcpServer>> held;
        for (int port = base; port < base + 4; ++port) {
            auto server = std::make_unique<QTcpServer>();
            if (!server->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
                break;
            }
            held.push_back(std::move(server));
        }
        if (held.size() == 4) {
            return base;
        }
    }
    return 0;
}

QProcessEnvironment HeadlessDemoEnvironment(int basePort, int seconds)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "HALVERN_HOME", "HALVERN_RUNTIME_DIR", "HALVERN_PROMPTER",
                             "WINEPREFIX", "QT_QPA_PLATFORM"}) {
        env.remove(name);
    }
    env.insert("DEMO_BASE_PORT", QString::number(basePort));
    env.insert("DEMO_SECONDS", QString::number(seconds));
    env.insert("HALVERN_DEMO_BUILD", HALVERN_BUILD_DIR);
    env.insert("HALVERN_JOBS", "1");
    return env;
}

ProgramRun RunToEnd(QProcess& process, const QString& program, const QStringList& arguments)
{
    ProgramRun run;
    StartInOwnGroup(process, program, arguments);
    run.Started = process.waitForStarted(HangMs);
    if (!run.Started) {
        return run;
    }
    run.Group = process.processId();
    run.Ended = process.waitForFinished(DemoBoundMs);
    run.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.Said = run.Out.toStdString() + QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
    if (!run.Ended) {
        KillGroup(process);
    }
    return run;
}

void ExpectGroupGone(qint64 group, int graceMs)
{
    QDeadlineTimer bound(graceMs);
    while (GroupAlive(group) && !bound.hasExpired()) {
        ::usleep(10000);
    }
    EXPECT_FALSE(GroupAlive(group));
    if (GroupAlive(group)) {
        ::kill(-static_cast<pid_t>(group), SIGKILL);
    }
}

ProgramRun RunHeadlessDemoScript(QProcess& demo, const std::filesystem::path& home, int basePort)
{
    QProcessEnvironment env = HeadlessDemoEnvironment(basePort, 1);
    env.insert("DEMO_HOME", QString::fromStdString(home.string()));
    demo.setProcessEnvironment(env);
    const std::filesystem::path script = std::filesystem::path(HALVERN_SOURCE_DIR) / "scripts" / "demo";
    return RunToEnd(demo, "bash", {QString::fromStdString(script.string())});
}
