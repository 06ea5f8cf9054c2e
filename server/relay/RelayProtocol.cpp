#include "server/relay/RelayProtocol.h"

#include <algorithm>
#include <limits>

bool FrameSplitter::Feed(std::string_view bytes, OneBasedList<MessageItem>& out)
{
    // Cut what is already buffered plus the new bytes in one pass, then drop the consumed front once. What
    // was buffered holds no NUL: the search for the first end starts at the new bytes, so that a long
    // message arriving in many small pieces is not searched again with each piece.
    const std::size_t searched = buffer_.size();
    buffer_.append(bytes.data(), bytes.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = buffer_.find('\0', std::max(start, searched));
        if (nul == std::string::npos) {
            break;
        }
        const std::string_view message(buffer_.data() + start, nul - start);
        MessageItem item;
        item.Cmd = std::string(message.substr(0, 6));
        if (message.size() > 6) {
            item.Data = std::string(message.substr(6));
        }
        out.Add(std::move(item));
        start = nul + 1;
    }
    buffer_.erase(0, start);
    if (buffer_.size() > MaxPeerBuffer) {
        Clear();
        return false;
    }
    // A long message once received must not keep its memory for the rest of the connection.
    if (buffer_.capacity() > 64 * 1024 && buffer_.size() < buffer_.capacity() / 4) {
        buffer_.shrink_to_fit();
    }
    return true;
}

std::string FrameMessage(std::string_view cmd, std::string_view data)
{
    std::string message;
    message.reserve(cmd.size() + data.size() + 1);
    message.append(cmd);
    message.append(data);
    message.push_back('\0');
    return message;
}

SharedFrame MakeSharedFrame(std::string_view cmd, std::string_view data)
{
    return std::make_shared<const std::string>(FrameMessage(cmd, data));
}

std::int64_t LeadingWholeNumber(std::string_view text, bool* ok)
{
    // Read by hand rather than with strtod, whose decimal point follows the process locale.
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool digits = false;
    std::int64_t whole = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        whole = std::min<std::int64_t>(whole * 10 + (text[i] - '0'), limit + 1);
    }
    // The fraction only decides the rounding: above, below or exactly one half.
    int half = -1; // -1 below a half, 0 exactly a half, 1 above
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        ++i;
        bool first = true;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            digits = true;
            const int d = text[i] - '0';
            if (first) {
                half = d > 5 ? 1 : (d == 5 ? 0 : -1);
                first = false;
            } else if (half == 0 && d != 0) {
                half = 1;
            }
        }
    }
    if (ok != nullptr) {
        *ok = digits;
    }
    if (!digits) {
        return 0;
    }
    if (half > 0 || (half == 0 && whole % 2 == 1)) {
        whole = std::min(whole + 1, limit + 1);
    }
    if (negative) {
        return std::max(-whole, -limit - 1);
    }
    return std::min(whole, limit);
}

std::string JoinFields(std::initializer_list<std::string_view> fields)
{
    std::string data;
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) {
            data.push_back(RS);
        }
        data.append(field);
        first = false;
    }
    return data;
}

OneBasedList<std::string> SplitFields(std::string_view data)
{
    OneBasedList<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t sep = data.find(RS, start);
        if (sep == std::string_view::npos) {
            fields.Add(std::string(data.substr(start)));
            break;
        }
        fields.Add(std::string(data.substr(start, sep - start)));
        start = sep + 1;
    }
    return fields;
}
