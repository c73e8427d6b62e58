// Hyprland's IPC: j/clients gives every window with its title, owner,
// workspace and place in the focus history; j/monitors says which
// workspaces are shown.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_HYPRLAND_H
#define WINSEEK_PLATFORM_COMPOSITORS_HYPRLAND_H

#include <stddef.h>

#include <vector>

#include "platform/compositors/window_list.h"
#include "platform/sockets/peer_socket.h"
#include "platform/source_failure.h"

// Asks the Hyprland the run connected to: the first question over that
// connection, the second over a new one to the same listener.
SourceFailure readHyprlandWindows(PeerSocket *endpoint,
    std::vector<ListedWindow> *windows);

// The titled windows top first: the shown workspaces (the focused
// monitor's first, a special workspace above the one it covers) before the
// hidden ones, which follow by most recent focus; in each, fullscreen
// windows first, then floating ones, then tiled ones, each by most recent
// focus. False where either reply is not what Hyprland sends.
bool readHyprlandClients(const std::string &clients,
    const std::string &monitors, std::vector<ListedWindow> *windows);

#endif
