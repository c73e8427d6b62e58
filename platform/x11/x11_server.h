// Talking to the X server: the connection, the atoms asked for by name,
// the waits for replies with their limit on silence, and the runs that end
// with status 2 because the display cannot be had.
#ifndef WINSEEK_PLATFORM_X11_SERVER_H
#define WINSEEK_PLATFORM_X11_SERVER_H

#include <stdint.h>

#include <xcb/xcb.h>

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

// Connects to $DISPLAY and learns the atoms: one round trip. A display
// that cannot be had ends the run.
void connectToDisplay();
// The same, for a caller that can do without the display: false where it
// cannot be had.
bool openDisplay();
void closeDisplay();

// The reply to a request sent, or NULL where it was never sent, where the
// server answered with an error (a window that is gone), or where the
// server broke the protocol or the connection was lost: then nothing more
// is waited for, and checkConnection ends the run.
void *awaitReply(unsigned int sequence);

// A reply whose counts do not add up: the server that sent it cannot be
// believed for the rest of the run, which checkConnection ends.
void distrustServer(const char *why);

template <typename Reply, typename Cookie>
Reply *
replyTo(Cookie cookie)
{
	return static_cast<Reply *>(awaitReply(cookie.sequence));
}

// A lost connection, or a server that broke the protocol, ends the run
// with status 2: what was read may be short or wrong.
void checkConnection();
// The same, for a caller that can do without the display.
bool connectionSound();

#endif
