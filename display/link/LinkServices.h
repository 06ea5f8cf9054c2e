// What the shell asks of the server link and the tapes. Its own issue replaces these do-nothing bodies.
#pragma once

#include "display/base/ToolWindowInfo.h"

#include <cstddef>

// The frames of the clients window and of the tape player.
inline constexpr ToolWindowInfo ClientsToolWindow{ToolWindowId::Clients, "ClientsFrm", "CLIENTS", {3435, 3375, 3900}};
inline constexpr ToolWindowInfo PlaybackToolWindow{ToolWindowId::Rec, "RecFrm", "PLAYBACK", {3435, 3375, 1500}};

class LinkServices {
public:
    virtual ~LinkServices() = default;
    // Rebuilds the phonebook entries of the connection menu.
    virtual void LoadConnectionMenus() {}
    // The custom connection and connection port dialogs, and the phonebook editor; each with the tool
    // windows hidden and the modal flag set around it.
    virtual void ShowConnectDialog() {}
    virtual void ShowConnectionPortDialog() {}
    virtual void EditPhonebook() {}
    virtual void Disconnect() {}
    // Connects to phonebook entry n (1-based).
    virtual void ConnectTo(std::size_t /*n*/) {}
    virtual void RecordingStart() {}
    virtual void RecordingEnd() {}
    virtual void ShowPlot() {}
    virtual void HidePlot() {}
    // A tape is open in the player (or being indexed): the plots and the bullseye are the tape's.
    virtual bool TapeLoaded() const { return false; }
    // The map form's unload: "AWAEND" to a connected server, the socket closed, a recording finished.
    virtual void MapFormUnload() {}
};
