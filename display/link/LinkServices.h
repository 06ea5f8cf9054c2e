// What the shell asks of the server link and the tapes. Its own issue replaces these do-nothing bodies.
#pragma once

#include <cstddef>

class LinkServices {
public:
    virtual ~LinkServices() = default;
    // Rebuilds the phonebook entries of the connection menu.
    virtual void LoadConnectionMenus() {}
    virtual void ShowConnectDialog() {}
    virtual void ShowConnectionPortDialog() {}
    virtual void Disconnect() {}
    // Connects to phonebook entry n (1-based).
    virtual void ConnectTo(std::size_t /*n*/) {}
    virtual void RecordingStart() {}
    virtual void RecordingEnd() {}
    virtual void ShowPlot() {}
    virtual void HidePlot() {}
    // The map form's unload: "AWAEND" to a connected server, the socket closed, a recording finished.
    virtual void MapFormUnload() {}
};
