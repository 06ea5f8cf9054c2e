#include "tools/demo/DemoFolder.h"

#include "common/AtomicFile.h"
#include "display/base/SettingsFiles.h"
#include "tools/demo/DemoProgramFiles.h"
#include "tools/gradient/GradientPalette.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <cmath>
#include <system_error>

namespace {

constexpr QRgb DemoSea = qRgb(70, 120, 175);

// A coast with islands over a sea, drawn with a fixed seed so that every run gives the same picture.
QImage DemoPicture()
{
    QImage picture(DemoPicturePx, DemoPicturePx, QImage::Format_RGB32);
    picture.fill(QColor(DemoSea));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator random(1234);
    QPainterPath land;
    land.moveTo(0, 0);
    for (int y = 0; y <= DemoPicturePx; y += 16) {
        const double x = 380 + 120 * std::sin(y / 90.0) + 40 * std::sin(y / 23.0) + random.bounded(12);
        land.lineTo(x, y);
    }
    land.lineTo(0, DemoPicturePx);
    land.closeSubpath();
    p.fillPath(land, QColor(150, 170, 110));
    const QPoint islands[] = {{700, 250}, {820, 600}, {640, 820}, {900, 160}};
    for (const QPoint& c : islands) {
        p.setBrush(QColor(160, 175, 115));
        p.setPen(Qt::NoPen);
        p.drawEllipse(c, 30 + static_cast<int>(random.bounded(40)), 20 + static_cast<int>(random.bounded(30)));
    }
    p.setPen(QPen(QColor(120, 130, 90), 1));
    for (int i = 0; i < 12; ++i) {
        const int x = static_cast<int>(random.bounded(300));
        const int y = static_cast<int>(random.bounded(DemoPicturePx));
        p.setBrush(QColor(130, 140, 95));
        p.drawEllipse(QPoint(x, y), 15 + static_cast<int>(random.bounded(25)),
                      10 + static_cast<int>(random.bounded(20)));
    }
    return picture;
}

DisplaySettings DemoSettings(int basePort)
{
    DisplaySettings d;
    d.Phonebook.Add({"Local server", "127.0.0.1"});
    TheaterRecord t;
    t.IniFile = "Demo.ini";
    t.Name = "Demo";
    t.DisplayName = "Demo Theater";
    t.Picture = "demo.png";
    t.Size = DemoTheaterKm;
    t.PicSize = DemoPicturePx;
    t.Lat0 = 36.0;
    t.Lon0 = 125.0;
    t.Bullseyes.Add({"Bullseye", 480, 520});
    t.CurrentBull = 1;
    SettingsRecord& s = d.Settings;
    s.Maps.Add(t);
    s.CurrentMap = 1;
    s.ConnPort = basePort + 2;
    s.AutoFriends = true;
    // No saved places: the display puts the tool windows side by side under its menu bar, whatever size
    // this screen's fonts give them. The clients and the bullseye show from the start; the others open
    // from the tool bar, whole (not rolled up to their title strip).
    s.ClientsFormState = {0, 0, false, false, 255};
    s.BullFormState = {0, 0, false, false, 255};
    s.FreqFormState = {0, 0, false, true, 255};
    s.ViewFormState = {0, 0, false, true, 255};
    s.AreasFormState = {0, 0, false, true, 255};
    s.RecFormState = {0, 0, false, true, 255};
    s.CursorFormState = {0, 0, false, true, 255};
    s.MiniMapFormState = {0, 0, false, true, 255};
    return d;
}

Status Write(const std::filesystem::path& path, const std::string& bytes)
{
    return WriteFileAtomic(path, bytes);
}

} // namespace

Status WriteDemoFolder(const std::filesystem::path& folder, int basePort)
{
    std::error_code ec;
    std::filesystem::create_directories(folder / "Theaters", ec);
    if (ec) {
        return Status::Fail("cannot create " + folder.string() + ": " + ec.message());
    }
    const DisplaySettings settings = DemoSettings(basePort);
    if (Status s = SaveSettings(folder, settings); !s) {
        return s;
    }
    const QString picturePath = QString::fromStdString((folder / "Theaters" / "demo.png").string());
    const QImage picture = DemoPicture();
    if (!picture.save(picturePath, "PNG")) {
        return Status::Fail("cannot write " + picturePath.toStdString());
    }
    const std::string eol = "\r\n";
    const struct {
        const char* Name;
        std::string Bytes;
    } files[] = {
        {"update.txt",
         "APPLICATION=Kestrav" + eol + "DOCS=https://example.org/halvern" + eol + "MAIL=demo@example.org" + eol},
        {"common.ini", "[GENERAL]" + eol + "AUTOUPDATE=0" + eol},
        // Memory-reader aircraft BANDIT01..BANDIT09 count as friends, the others as hostile.
        {"FriendlyNames.ini", "BANDIT0" + eol},
        // The default elevation palette of the theater import, as the build puts it beside the programs.
        {GradientPaletteFile, SeaToSnowGradient()},
        {"Dunmarle.ini", "[OPTIONS]" + eol + "DEBUG=0" + eol + "Molvy_PORT=" + std::to_string(basePort) + eol +
                             "Kestrav_PORT=" + std::to_string(basePort + 2) + eol +
                             "SIMULATOR_PORT=" + std::to_string(basePort + 3) + eol +
                             "VALIDATOR_PORT=" + std::to_string(basePort + 1) + eol + "TIMER_INTERVAL=2000" + eol},
    };
    for (const auto& f : files) {
        if (Status s = Write(folder / f.Name, f.Bytes); !s) {
            return s;
        }
    }
    const TheaterRecord& theater = *settings.Settings.CurrentTheater();
    const BullseyeRecord& bulls = theater.Bullseyes[static_cast<std::size_t>(theater.CurrentBull)];
    if (Status s = WriteDemoProgramFiles(folder, theater.Name, bulls.X, bulls.Y, theater.Size); !s) {
        return s;
    }
    // The simulator's theater is this map: a terrain post per km, land where the picture has land, the
    // map's origin and bullseye.
    static_assert(DemoSimTheaterPosts == static_cast<int>(DemoTheaterKm) && DemoPicturePx == DemoSimTheaterPosts);
    DemoSimMap map;
    map.IsLand = [&picture](int x, int y) { return picture.pixel(x, DemoPicturePx - 1 - y) != DemoSea; };
    map.Lat0 = static_cast<float>(theater.Lat0);
    map.Lon0 = static_cast<float>(theater.Lon0);
    map.BullX = static_cast<std::int16_t>(bulls.X);
    map.BullY = static_cast<std::int16_t>(bulls.Y);
    return WriteDemoSimulator(folder / DemoWinePrefix, map);
}
