// An X display as the run reaches it, named by DISPLAY or found by the
// search for the user's session: its socket connected once, by its path
// in /tmp/.X11-unix and never by the abstract name XCB would try first,
// which any user can take, or over TCP where the caller named a host; and
// the cookie the user holds for it, from XAUTHORITY or ~/.Xauthority, as
// XCB would find it.
#ifndef WINSEEK_PLATFORM_DESKTOP_X11_DISPLAY_H
#define WINSEEK_PLATFORM_DESKTOP_X11_DISPLAY_H

#include <string>
#include <vector>

#include "platform/sockets/peer_socket.h"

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
// host is empty or "unix", else over TCP.
Reach connectDisplay(XDisplay *display, long long deadline, PathTaken taken);

// An entry of an Xauthority file.
struct XauthEntry {
	unsigned short family;
	std::string address, number, name, data;
};

// An Xauthority file, read once, whichever variable or default named it:
// opened so that a FIFO or a device can neither block nor feed it, and
// taken only where it is a regular file of at most 1 MiB that the caller
// owns (any owner, where the caller is root) and no one else can write.
struct XauthFile {
	std::vector<XauthEntry> entries;
	uid_t owner = 0;
	// No such file is no cookie, as for a display that needs none.
	enum { found, missing, unread } state = found;
	std::string why;	// where not read, why not
};
const long long largestXauthority = 1 << 20;
XauthFile readXauthority(const std::string &path);

// The MIT-MAGIC-COOKIE-1 a client sends to a display at family and
// address (the host's name for a local one), numbered number: the first
// entry that names them, or FamilyWild, or no number, as libXau matches
// them. Where exactly, a wildcard counts only where it is no number:
// the entry must name this display's own. -1 where none.
int chooseCookie(const std::vector<XauthEntry> &entries, unsigned short family,
    const std::string &address, const std::string &number, bool exactly);

// The cookie for a connected display from the user's Xauthority file,
// exactly as chooseCookie takes it.
struct XCookie {
	std::string data;	// "" where there is none
	uid_t fileOwner = 0;
	bool fileUnread = false;
	std::string why;	// where the file could not be taken
};
XCookie cookieFor(const XDisplay &display, const std::string &xauthority,
    bool exactly);

// Whether a cookie may go to the display's server: one of this machine's
// that the caller or root serves (or, where the caller is root, the user
// whose file it came from), or one on another machine, which the caller
// chose; never to another user's.
bool cookieMayGo(const XDisplay &display, const XCookie &cookie);
// Why it may not, for the line.
std::string whyCookieWithheld(const XDisplay &display);

#endif
