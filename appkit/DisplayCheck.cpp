#include "appkit/DisplayCheck.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#ifndef _WIN32
#include <xcb/xcb.h>
#endif

namespace {

#ifndef _WIN32
// Opens the X display of the name as Qt's xcb platform would, and closes it again.
bool XDisplayOpens(const std::string& name)
{
    int screen = 0;
    xcb_connection_t* const connection = xcb_connect(name.c_str(), &screen);
    const bool opens = connection != nullptr && xcb_connection_has_error(connection) == 0;
    // Also a connection that failed is given back (xcb hands out a shared one for some failures, and leaves that).
    if (connection != nullptr) {
        xcb_disconnect(connection);
    }
    return opens;
}
#endif

} // namespace

DisplayOutlook CheckDisplay(const std::vector<std::string>& arguments, const DisplaySight& sight)
{
    // Read as Qt reads them: an option may start with one dash or two, and takes the next argument as its value;
    // the last one given counts.
    std::string platform = sight.Variable("QT_QPA_PLATFORM");
    std::string displayArgument;
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        std::string_view option = arguments[i];
        if (option.starts_with("--")) {
            option.remove_prefix(1);
        }
        if (option == "-platform") {
            platform = arguments[++i];
        } else if (option == "-display") {
            displayArgument = arguments[++i];
        }
    }
    if (!platform.empty() || !sight.Variable("WAYLAND_DISPLAY").empty()) {
        return {};
    }
    const bool named = !displayArgument.empty();
    const std::string display = named ? displayArgument : sight.Variable("DISPLAY");
    if (display.empty()) {
        return {false, "DISPLAY is not set"};
    }
    if (sight.XOpens(display)) {
        return {};
    }
    return {false, "the display \"" + display +
                       (named ? "\" given with -display cannot be opened" : "\" that DISPLAY names cannot be opened")};
}

DisplayOutlook CheckDisplay(int argc, const char* const* argv)
{
#ifdef _WIN32
    // Windows always has its desktop.
    static_cast<void>(argc);
    static_cast<void>(argv);
    return {};
#else
    const std::vector<std::string> arguments(argv, argv + argc);
    const DisplaySight sight{[](const char* name) {
                                 const char* value = std::getenv(name);
                                 return std::string(value != nullptr ? value : "");
                             },
                             XDisplayOpens};
    return CheckDisplay(arguments, sight);
#endif
}

bool DisplayOpensOrSay(const char* program, int argc, const char* const* argv)
{
    const DisplayOutlook display = CheckDisplay(argc, argv);
    if (!display.Opens) {
        std::fprintf(stderr, "%s: needs a display to show its windows, and none can be opened (%s).\n", program,
                     display.Why.c_str());
    }
    return display.Opens;
}
