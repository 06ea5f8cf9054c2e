// The messages of a busy session, and the program's side of the link that takes them, for the suites that
// feed the link in bursts.
#pragma once

#include "display/base/SettingsRecord.h"
#include "display/link/LinkDispatcher.h"
#include "display/link/LinkModels.h"

#include <cstdio>
#include <string>
#include <vector>

inline std::string BusySessionSlice(double value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%12.1f", value);
    return text;
}

// A thousand messages of a busy session: players joining, reporting, changing status and leaving, AI
// updates that age the trail, and keepalives that give the speeds.
inline std::vector<std::string> BusySession(std::size_t count = 1000)
{
    const std::string rs = "\x1e"; // the field separator
    std::vector<std::string> messages;
    for (int id = 1; id <= 20; ++id) {
        messages.push_back(FrameMessage("NEWCLT", std::to_string(id) + rs + "Player " + std::to_string(id) + rs +
                                                      "10.0.0." + std::to_string(id) + rs + "-"));
    }
    for (int n = 0; messages.size() < count; ++n) {
        const int id = 1 + n % 20;
        if (n % 97 == 0) {
            std::string ai;
            for (int a = 0; a < 30; ++a) {
                char record[32];
                std::snprintf(record, sizeof record, "MIG%-7d%03d%03d%02d", a, (a * 37 + n) % 360,
                              20 + (a * 13 + n) % 200, (a + n) % 45);
                ai += record;
            }
            messages.push_back(FrameMessage("AILOCA", ai));
        } else if (n % 50 == 0) {
            messages.push_back(FrameMessage("SYNCRO", ""));
        } else if (n % 211 == 0) {
            messages.push_back(
                FrameMessage("PLSUPD", std::to_string(id) + rs + "Renamed" + rs + "10.0.0.9" + rs + "O"));
        } else if (n == 600) {
            messages.push_back(FrameMessage("DELCLT", "7"));
        } else {
            const double north = (300 + id * 20 + n * 0.05) * LinkFeetPerKm;
            const double east = (200 + id * 25 + n * 0.03) * LinkFeetPerKm;
            messages.push_back(FrameMessage("INDATA", std::to_string(id) + rs + BusySessionSlice(north) +
                                                          BusySessionSlice(east) + BusySessionSlice(20000 + n)));
        }
    }
    return messages;
}

// What the link asks of the program, over a 1024 km theater with its bullseye at (500, 520) km.
class BusySessionHost : public LinkHost {
public:
    BusySessionHost()
    {
        TheaterRecord theater;
        theater.Size = 1024;
        theater.PicSize = 1024;
        theater.Bullseyes.Add({"B", 500, 520});
        theater.CurrentBull = 1;
        Settings.Maps.Add(theater);
        Settings.CurrentMap = 1;
    }

    SettingsRecord Settings;

private:
    void DebugLogLine(const std::string&) override {}
    std::string TimeText() override { return "12:00:00"; }
    std::int64_t Milliseconds() override { return ticks_ += 2000; }
    void Bullseye(double& x, double& y, double& size) override
    {
        x = 500;
        y = 520;
        size = 1024;
    }
    std::int32_t AIColor() override { return Settings.AIColor; }
    bool RealLabelsVisible() override { return true; }
    void ServerClosed() override {}

    std::int32_t ticks_ = 0;
};
