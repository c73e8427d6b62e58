// An X display as the run reaches it, named by DISPLAY or found by the
// search for the user's session: its socket connected once, by its path
// in /tmp/.X11-unix and never by the abstract name XCB would try first,
// which any user can take, or over TCP where the caller named a host; and
// the cookie the user holds for it, from XAUTHORITY or ~/.Xauthority, as
// XCB would find it.
#ifndef WINSEEK_PLATFORM_X11_X11_DISPLAY_H
#define WINSEEK_PLATFORM_X11_X11_DISPLAY_H

#include <string>
#include <vector>

#include "platform/peer_socket.h"

struct XDisplay {
	std::string name;	// as DISPLAY gives it, ":0"
	std::string host;	// "" for this machine's own socket
	int number = -1, screen = 0;
	PeerSocket socket;	// connected; over TCP, path is "host:port"
	bool overTcp = false;
};

// Parses a DISPLAY value as XCB does; false where it names no display.
bool parseDisplay(const std::string &name, XDisplay *display);

// /tmp/.X11-unix/X<number>, where an X server on this machine listens.
std::string displaySocketPath(int number);

// Connects to the display, once: its socket on this machine, where the
// host is empty or "unix", else over TCP. "" where connected, else why
// not.
std::string connectDisplay(XDisplay *display, long long deadline);

// An entry of an Xauthority file.
struct XauthEntry {
	unsigned short family;
	std::string address, number, name, data;
};

// The entries of an Xauthority file; false where it cannot be read.
bool readXauthority(const std::string &path, std::vector<XauthEntry> *entries);

// The MIT-MAGIC-COOKIE-1 a client sends to a display at family and
// address (the host's name for a local one), numbered number: the first
// entry that names them, or FamilyWild, or no number, as libXau matches
// them. Where exactly, a wildcard counts only where it is no number:
// the entry must name this display's own. -1 where none.
int chooseCookie(const std::vector<XauthEntry> &entries, unsigned short family,
    const std::string &address, const std::string &number, bool exactly);

// The cookie for a connected display from the user's Xauthority file,
// or "" where there is none; exactly as chooseCookie takes it.
std::string cookieFor(const XDisplay &display, const std::string &xauthority,
    bool exactly);

#endif
