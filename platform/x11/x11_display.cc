/*
 * Turns a display name into a connected socket and finds the Xauthority cookie that goes with it.
 * parseDisplay fills the host, number and screen that connectDisplay dials by, over TCP where a
 * host is named and through a local socket otherwise. cookieFor comes last: it reads overTcp and
 * the connected socket, because a remote display's entry is looked up by the address actually
 * reached, not by the host's name.
 */
#include "platform/x11/x11_display.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <X11/X.h>
#include <X11/Xauth.h>
#include <xcb/xcb.h>

// Splits a name such as "box:1.2" into host box, number 1 and screen 2. The name is stored before
// any check, so it is set even when the result is false.
bool
parseDisplay(const std::string &name, XDisplay *display)
{
	*display = XDisplay();
	display->name = name;
	char *host = NULL;
	int number = -1, screen = 0;
	// c_str() would end at an embedded NUL, and a shorter name than the one given would be parsed.
	if (name.empty() || name.find('\0') != std::string::npos ||
	    xcb_parse_display(name.c_str(), &host, &number, &screen) == 0)
		return false;
	display->host = host;
	free(host);
	// An empty host is what later selects the local socket, so "unix:0" and ":0" reach the same
	// display.
	if (display->host == "unix")
		display->host.clear();
	// XCB takes a host holding a slash as a socket's path (launchd's):
	// no display of this machine's.
	if (display->host.find('/') != std::string::npos)
		return false;
	display->number = number;
	display->screen = screen;
	return true;
}

std::string
displaySocketPath(int number)
{
	return "/tmp/.X11-unix/X" + std::to_string(number);
}

// Tries the resolved addresses in turn until one leaves a descriptor in d->socket. Returns an
// empty string on success, otherwise the reason the last attempt failed. The socket stays
// non-blocking.
static std::string
connectOverTcp(XDisplay *d, long long deadline)
{
	// Display 1 is served on port 6001.
	std::string port = std::to_string(6000 + d->number);
	struct addrinfo hints, *found = NULL;
	memset(&hints, 0, sizeof hints);
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	int r = getaddrinfo(d->host.c_str(), port.c_str(), &hints, &found);
	if (r != 0)
		return gai_strerror(r);
	std::string why = "no address";
	for (struct addrinfo *a = found; a != NULL && d->socket.fd < 0; a = a->ai_next) {
		int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC |
		    SOCK_NONBLOCK, a->ai_protocol);
		if (fd < 0)
			continue;
		if (connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno == EINPROGRESS) {
			// The deadline is a point in time shared by all addresses, so time spent waiting on
			// one is lost to the next.
			long long left = deadline - monotonicMilliseconds();
			struct pollfd waiting = {fd, POLLOUT, 0};
			if (left > 0 && poll(&waiting, 1, int(left)) > 0) {
				// A socket also turns writable when its connection fails; SO_ERROR tells which
				// happened, 0 meaning connected.
				int error = 0;
				socklen_t size = sizeof error;
				getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
				errno = error;
			} else {
				errno = ETIMEDOUT;
			}
		} else {
			errno = 0;
		}
		if (errno != 0) {
			why = strerror(errno);
			close(fd);
			continue;
		}
		int on = 1;
		setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
		d->socket.fd = fd;
	}
	freeaddrinfo(found);
	d->socket.path = d->host + ":" + port;
	return d->socket.fd >= 0 ? "" : why;
}

// Does nothing when a socket is already open. Otherwise an empty result means connected, and other
// text says why not.
std::string
connectDisplay(XDisplay *d, long long deadline)
{
	if (d->socket.fd >= 0)
		return "";
	d->overTcp = !d->host.empty();
	if (d->overTcp)
		return connectOverTcp(d, deadline);
	return connectPeer(displaySocketPath(d->number), deadline, &d->socket);
}

bool
readXauthority(const std::string &path, std::vector<XauthEntry> *entries)
{
	FILE *f = fopen(path.c_str(), "re");
	if (f == NULL)
		return false;
	while (Xauth *a = XauReadAuth(f)) {
		// Lengths are passed because the fields are counted bytes: an address or cookie may hold
		// zeros.
		entries->push_back({a->family,
		    std::string(a->address, a->address_length),
		    std::string(a->number, a->number_length),
		    std::string(a->name, a->name_length),
		    std::string(a->data, a->data_length)});
		XauDisposeAuth(a);
	}
	fclose(f);
	return true;
}

// Returns the index of the first entry that fits, or -1. An entry without a number serves any
// display of its host, unless exactly is set.
int
chooseCookie(const std::vector<XauthEntry> &entries, unsigned short family,
    const std::string &address, const std::string &number, bool exactly)
{
	for (size_t i = 0; i < entries.size(); i++) {
		const XauthEntry &e = entries[i];
		bool where = e.family == FamilyWild ||
		    (e.family == family && e.address == address);
		bool which = e.number == number || (!exactly && e.number.empty());
		if (where && which && e.name == "MIT-MAGIC-COOKIE-1")
			return int(i);
	}
	return -1;
}

// As XCB names a display in an Xauthority file: a local one, over its
// socket or the loopback, by the host's name; another by its address.
static void
familyOf(const XDisplay &d, unsigned short *family, std::string *address)
{
	*family = FamilyLocal;
	char host[256] = "";
	if (gethostname(host, sizeof host - 1) == 0)
		*address = host;
	if (!d.overTcp)
		return;
	struct sockaddr_storage peer;
	socklen_t size = sizeof peer;
	if (getpeername(d.socket.fd, reinterpret_cast<struct sockaddr *>(&peer),
	    &size) != 0)
		return;
	const unsigned char *bytes = NULL;
	size_t length = 0;
	if (peer.ss_family == AF_INET6) {
		const struct in6_addr &a =
		    reinterpret_cast<struct sockaddr_in6 *>(&peer)->sin6_addr;
		if (IN6_IS_ADDR_LOOPBACK(&a))
			return;
		bytes = a.s6_addr;
		length = 16;
		*family = FamilyInternet6;
		if (IN6_IS_ADDR_V4MAPPED(&a)) {
			bytes += 12;
			length = 4;
			*family = FamilyInternet;
		}
	} else if (peer.ss_family == AF_INET) {
		const struct in_addr &a =
		    reinterpret_cast<struct sockaddr_in *>(&peer)->sin_addr;
		bytes = reinterpret_cast<const unsigned char *>(&a.s_addr);
		length = 4;
		*family = FamilyInternet;
	}
	static const unsigned char loopback[4] = {127, 0, 0, 1};
	if (length == 4 && memcmp(bytes, loopback, 4) == 0) {
		*family = FamilyLocal;
		return;
	}
	if (bytes != NULL)
		address->assign(reinterpret_cast<const char *>(bytes), length);
}

// Empty when there is no path, no readable file or no fitting entry.
std::string
cookieFor(const XDisplay &d, const std::string &xauthority, bool exactly)
{
	std::vector<XauthEntry> entries;
	if (xauthority.empty() || !readXauthority(xauthority, &entries))
		return "";
	unsigned short family;
	std::string address;
	familyOf(d, &family, &address);
	int chosen = chooseCookie(entries, family, address,
	    std::to_string(d.number), exactly);
	return chosen >= 0 ? entries[size_t(chosen)].data : "";
}
