// The system's colours (32-bit RGB, red in the lowest byte) <-> QColor.
#pragma once

#include <QColor>

#include <cstdint>

inline QColor ToQColor(std::uint32_t rgb)
{
    return QColor(static_cast<int>(rgb & 0xFFU), static_cast<int>((rgb >> 8) & 0xFFU),
                  static_cast<int>((rgb >> 16) & 0xFFU));
}

inline std::uint32_t FromQColor(const QColor& color)
{
    return static_cast<std::uint32_t>(color.red()) | (static_cast<std::uint32_t>(color.green()) << 8) |
           (static_cast<std::uint32_t>(color.blue()) << 16);
}
