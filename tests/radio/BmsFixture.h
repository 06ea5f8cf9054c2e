// A Falcon BMS installation in a temporary program folder, for the preset exchange tests.
#pragma once

#include "common/SimInstall.h"
#include "common/SimPaths.h"
#include "tests/support/TempHome.h"
#include "tools/simwriters/RadioFixtures.h"
#include "tools/simwriters/WinePrefix.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

// Twenty values from a base number, a channel step apart.
inline std::array<std::string, 20> Channels(int base)
{
    std::array<std::string, 20> values;
    for (std::size_t n = 0; n < 20; ++n) {
        values[n] = std::to_string(base + 25 * static_cast<int>(n));
    }
    return values;
}

// The installation in "C:\Falcon BMS 4.32" of a Wine prefix, as its registry names it.
class BmsFolder : public ::testing::Test {
protected:
    BmsFolder()
        : prefix(home.WinePrefix()), bms(prefix, "C:\\Falcon BMS 4.32", FakeSimInstall::Flavour::Bms),
          paths(prefix.Folder())
    {
        install.Kind = SimKindBms;
        install.BaseDir = bms.BaseDirText() + "\\";
    }
    std::filesystem::path Config() const { return bms.Base() / "User" / "Config" / "falcon bms.cfg"; }
    std::filesystem::path Backup() const { return bms.Base() / "User" / "Config" / "falcon bms.cfg_backup"; }

    TempHome home;
    FakeWinePrefix prefix;
    FakeSimInstall bms;
    SimPaths paths;
    SimInstall install;
};
