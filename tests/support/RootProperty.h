// Reading a property of the X server's root window, as the tests' X11 helpers and the window manager's hold
// do (header only: the benches use it without the test libraries).
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// The 32-bit values (at most length) of the root window's property name of the given type; empty when the
// property or its name is unknown to the X server.
inline std::vector<std::uint32_t> RootProperty32(xcb_connection_t* conn, const char* name, xcb_atom_t type,
                                                 std::uint32_t length)
{
    std::vector<std::uint32_t> values;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    auto* atom = xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (atom != nullptr && atom->atom != XCB_ATOM_NONE) {
        auto* property =
            xcb_get_property_reply(conn, xcb_get_property(conn, 0, root, atom->atom, type, 0, length), nullptr);
        if (property != nullptr && property->format == 32) {
            const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(property));
            const int count = xcb_get_property_value_length(property) / 4;
            for (int i = 0; i < count; ++i) {
                values.push_back(first[i]);
            }
        }
        std::free(property);
    }
    std::free(atom);
    return values;
}
