// Files the theater tests need, made from their documented layouts.
#pragma once

#include <QImage>

#include <filesystem>
#include <string>

// A true-colour picture of w x h pixels with a colour gradient (many more than 256 colours).
QImage GradientPicture(int w, int h);
// Writes picture to file in the format of its extension ("png", "bmp", ...); fails the test otherwise.
void WritePicture(const QImage& picture, const std::filesystem::path& file);
// The first 1112 bytes of a simulator "theater.map": zeros except the origin floats at 1104 and 1108.
std::string MapFileHeaderBytes(float lon, float lat, std::size_t size = 1112);
// The number of different colours of the picture in file, read back through Qt; -1 when unreadable.
int ColourCount(const std::filesystem::path& file);
