// sway's IPC (the i3 protocol): GET_TREE gives every window with its title
// and owner, and every container's focus list.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_SWAY_H
#define WINSEEK_PLATFORM_COMPOSITORS_SWAY_H

#include <stddef.h>

#include <vector>

#include "platform/compositors/window_list.h"
#include "platform/sockets/peer_socket.h"
#include "platform/source_failure.h"

// Asks the sway the run connected to, over that connection.
SourceFailure readSwayWindows(PeerSocket *endpoint,
    std::vector<ListedWindow> *windows);

// The windows of a GET_TREE reply worth listing, top first: the visible
// workspaces before the hidden ones; in each, a fullscreen window first,
// then the floating ones, top of their stack first, then the tiled ones by
// most recent focus. False where the reply is not a tree.
bool readSwayTree(const char *json, size_t length,
    std::vector<ListedWindow> *windows);

#endif
