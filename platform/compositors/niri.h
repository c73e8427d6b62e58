// niri's IPC: "Windows" gives every window with its title, owner,
// workspace and last focus; "Workspaces" says which are shown.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_NIRI_H
#define WINSEEK_PLATFORM_COMPOSITORS_NIRI_H

#include <stddef.h>

#include <vector>

#include "platform/compositors/window_list.h"
#include "platform/sockets/peer_socket.h"
#include "platform/source_failure.h"

// Asks the niri the run connected to: the first question over that
// connection, the second over a new one to the same listener.
SourceFailure readNiriWindows(PeerSocket *endpoint,
    std::vector<ListedWindow> *windows);

// The titled windows top first: the focused workspace, then the other
// shown ones, then the hidden ones by most recent focus; in each, floating
// windows before tiled ones, each by most recent focus. False where either
// reply is not what niri sends.
bool readNiriReplies(const std::string &windowsReply,
    const std::string &workspacesReply, std::vector<ListedWindow> *windows);

#endif
