#include "server/relay/AiConversion.h"

#include <cstddef>
#include <vector>

namespace {

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// The bearing and range characters of a bearing and range line, or empty for a length without a layout.
std::string BearingRange(std::string_view line)
{
    std::string out;
    switch (line.size()) {
    case 6:
        out.append(line.substr(0, 3)).append("00").append(line.substr(4, 1));
        break;
    case 7:
        out.append(line.substr(0, 3)).append("0").append(line.substr(4, 2));
        break;
    case 8:
        out.append(line.substr(0, 3)).append(line.substr(4, 3));
        break;
    case 10:
        out.append(line.substr(4, 3)).append("00").append(line.substr(8, 1));
        break;
    case 11:
        out.append(line.substr(4, 3)).append("0").append(line.substr(8, 2));
        break;
    case 12:
        out.append(line.substr(4, 3)).append(line.substr(8, 3));
        break;
    default:
        break;
    }
    return out;
}

} // namespace

std::string MolvyTxtToAWACSTxt(std::string_view data)
{
    if (data.empty() || data.front() < '0' || data.front() > '9') {
        return {};
    }
    std::string result(1, data.front());

    // Number of windows: (length - 1) / 60 to the nearest whole number, a half to the even neighbour.
    const std::size_t body = data.size() - 1;
    std::size_t count = body / MolvyScanRecordSize;
    const std::size_t rest = body % MolvyScanRecordSize;
    if (rest * 2 > MolvyScanRecordSize || (rest * 2 == MolvyScanRecordSize && count % 2 == 1)) {
        ++count;
    }
    result.reserve(1 + count * AIWireRecordSize);

    std::string name;
    std::string text;
    std::vector<std::string_view> lines;
    for (std::size_t i = 0; i < count; ++i) {
        // The windows are aligned on the side digit: window i starts one character before record i.
        const std::size_t from = i * MolvyScanRecordSize;
        if (from >= data.size()) {
            break;
        }
        const std::string_view window = data.substr(from, MolvyScanRecordSize);

        // Its lines without its last character and without carriage returns, numbered from the end.
        text.clear();
        for (char c : window.substr(0, window.size() - 1)) {
            if (c != '\r') {
                text.push_back(c);
            }
        }
        lines.clear();
        std::size_t start = 0;
        for (;;) {
            const std::size_t lf = text.find('\n', start);
            if (lf == std::string::npos) {
                lines.emplace_back(text.data() + start, text.size() - start);
                break;
            }
            lines.emplace_back(text.data() + start, lf - start);
            start = lf + 1;
        }
        const std::size_t m = lines.size();
        if (m < 3) {
            continue;
        }
        const auto fromEnd = [&](std::size_t k) { return lines[m - k]; };
        const std::string_view valueLine = fromEnd(1);
        const std::string_view rangeLine = fromEnd(2);

        // The name line is the one before a "Typ" line, else the one before the bearing and range line.
        // A "Typ" line with nothing before it gives no name line: the name of the window before stays.
        const std::string_view l3 = fromEnd(3);
        const bool typeLine = l3.substr(0, 3) == "Typ";
        if (!typeLine || m >= 4) {
            const std::string_view nameLine = typeLine ? fromEnd(4) : l3;
            const std::size_t star = nameLine.find('*');
            if (star != std::string_view::npos) {
                name.clear();
                for (char c : nameLine.substr(star + 1)) {
                    if (c != '*') {
                        name.push_back(c);
                    }
                }
            }
        }

        const std::string bearingRange = BearingRange(rangeLine);
        if (bearingRange.empty()) {
            continue;
        }
        std::string_view value = valueLine.size() > 3 ? TrimBlanks(valueLine.substr(3)) : std::string_view{};
        if (value.empty()) {
            continue;
        }
        value = value.substr(0, 2);

        std::string fitted = name.substr(0, 10);
        fitted.resize(10, ' ');
        result.append(fitted);
        result.append(bearingRange);
        if (value.size() == 1) {
            result.push_back('0');
        }
        result.append(value);
    }
    return result;
}
