/*
 * Builds the gradient pictures and map headers the theater tests feed in, and counts the colours
 * of a saved picture to judge what came out.
 */
#include "tests/theaters/TheaterFixtures.h"

#include "common/ByteWriter.h"

#include <gtest/gtest.h>

#include <QSet>

QImage GradientPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            line[x] = qRgb(x * 255 / w, y * 255 / h, (x + y) % 256);
        }
    }
    return image;
}

void WritePicture(const QImage& picture, const std::filesystem::path& file)
{
    // A failed assert leaves just this function; the calling test is marked as failed but runs on.
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()))) << file;
}

std::string MapFileHeaderBytes(float lon, float lat, std::size_t size)
{
    std::string bytes(1104, '\0');
    ByteWriter writer;
    writer.F32(lon);
    writer.F32(lat);
    bytes += writer.Text();
    // Works in both directions: 5000 pads with zeros, 1111 cuts the last latitude byte, and 100
    // drops both floats.
    bytes.resize(size, '\0');
    return bytes;
}

int ColourCount(const std::filesystem::path& file)
{
    const QImage image(QString::fromStdString(file.string()));
    if (image.isNull()) {
        return -1;
    }
    // One 32-bit format lets the rows be read as QRgb and turns palette indexes into real colours.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            colours.insert(line[x]);
        }
    }
    return static_cast<int>(colours.size());
}
