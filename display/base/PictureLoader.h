// Loading of theater pictures from outside: probed and size-checked before they are decoded.
#pragma once

#include "common/Result.h"

#include <QImage>

#include <filesystem>

// Largest picture side and pixel count accepted: pictures come from shared theater folders.
inline constexpr int MaxPictureSide = 16384;
inline constexpr long long MaxPicturePixels = 8192LL * 8192LL;

// Any format the image library knows (bmp, jpg, gif, png, dds, ...), as a 32-bit image.
Result<QImage> LoadPicture(const std::filesystem::path& file);
