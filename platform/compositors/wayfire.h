// wayfire's IPC, served by its ipc and ipc-rules plugins: each message,
// both ways, is a little-endian u32 length, then that much JSON.
// "window-rules/list-views" gives every view with its title, owner,
// output, layer and last focus; "window-rules/list-outputs" where each
// output lies and which of its workspaces it shows.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_WAYFIRE_H
#define WINSEEK_PLATFORM_COMPOSITORS_WAYFIRE_H

#include <string>
#include <vector>

#include "platform/compositors/window_list.h"
#include "platform/sockets/peer_socket.h"
#include "platform/source_failure.h"

// What wayfire answered where it listed no view.
enum WayfireAnswer {
	wayfireListed,
	wayfireRulesAbsent,	// no such method: ipc-rules is not loaded
	wayfireSaidNothing,	// an empty reply, as while a view's title is
				// not UTF-8, which its JSON cannot hold
};

// Asks the wayfire the run connected to both questions, in turn on the
// one connection. Where it answers without views, answer says how, and
// no window is read.
SourceFailure readWayfireWindows(PeerSocket *endpoint,
    std::vector<ListedWindow> *windows, WayfireAnswer *answer);

// The mapped toplevel views, top first: those on the shown workspace of
// the output that holds the last focused view, then on the other outputs'
// shown workspaces, then the hidden ones (on other workspaces, or
// minimized) by most recent focus; in each, by wayfire's layer (overlay,
// top, workspace, bottom, background), a view kept above others before
// the rest and one kept below after, then by most recent focus. An X11
// view whose owner wayfire does not know (no _NET_WM_PID), or whose title
// it could not read (compound text, which it lists as "nil"; one that is
// not UTF-8), is x11WindowUnnamed, untitled and placed where it lies on
// the screen, for XWayland to complete. False where a reply is not what wayfire
// sends.
bool readWayfireReplies(const std::string &viewsReply,
    const std::string &outputsReply, std::vector<ListedWindow> *windows);

// Whether a reply is wayfire's word that it has no such method.
bool wayfireLacksMethod(const std::string &reply);

#endif
