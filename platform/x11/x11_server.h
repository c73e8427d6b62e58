// Talking to the X server: the connection, the atoms asked for by name,
// the waits for replies with their limit on silence, and why the display
// could not be had.
#ifndef WINSEEK_PLATFORM_X11_SERVER_H
#define WINSEEK_PLATFORM_X11_SERVER_H

#include <stdint.h>

#include <xcb/xcb.h>

#include "platform/source_failure.h"
#include "platform/desktop/x11_display.h"

enum AtomName {
	netWmName, utf8String, compoundText, netClientList, netClientStacking,
	netWmPid, wmState, netSupportingWmCheck, managerSelection, atomCount
};

extern xcb_connection_t *connection;
extern xcb_window_t root;
extern uint32_t resourceIdMask;
// XCB_ATOM_NONE where the server has never heard of the name: then no
// window carries it.
extern xcb_atom_t atoms[atomCount];

// Every exchange with the server happens between these two. The first
// writes out what the walk has printed so far, so that a run that then
// ends with status 2 leaves only whole lines behind.
void beginServerTraffic();
void endServerTraffic();

// Speaks X on the display's socket, connected now where it is not yet,
// with the user's cookie for it from the xauthority file, and learns the
// atoms, and whether the server is XWayland where asked: one round trip.
// False where the display cannot be had; displayFailure says why. The run
// opens its display once: asked again, it answers as it did. The
// connection is the run's until closeDisplay.
bool openDisplay(XDisplay *display, const std::string &xauthority,
    bool askXWayland);
// Whether the display is open and holds.
bool displayOpen();
// Whether its XWAYLAND extension answered, where asked.
bool displayIsXWayland();
void closeDisplay();

// The reply to a request sent, or NULL where it was never sent, where the
// server answered with an error (a window that is gone), or where the
// server broke the protocol or the connection was lost: then nothing more
// is waited for, and checkConnection says so.
void *awaitServerReply(unsigned int sequence);

// A reply whose counts do not add up: the server that sent it cannot be
// believed for the rest of the run, as checkConnection then says.
void distrustServer(const char *why);

template <typename Reply, typename Cookie>
Reply *
replyTo(Cookie cookie)
{
	return static_cast<Reply *>(awaitServerReply(cookie.sequence));
}

// False, with the reason kept for displayFailure, where the connection
// was lost, the server broke the protocol or was silent too long: what was
// read may be short or wrong.
bool checkConnection();
// The same, for a caller that can do without the display.
bool connectionSound();
// Why the display could not be had or read, once openDisplay or
// checkConnection has said so.
const SourceFailure &displayFailure();
// Whether that was the silence limit.
bool displayWasSilent();

#endif
