#include "platform/desktop/x11_display.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <X11/X.h>
#include <X11/Xauth.h>
#include <xcb/xcb.h>

#include "platform/sockets/silence_limit.h"

bool
parseDisplay(const std::string &name, XDisplay *display)
{
	*display = XDisplay();
	display->name = name;
	char *host = NULL;
	int number = -1, screen = 0;
	if (name.empty() || name.find('\0') != std::string::npos ||
	    xcb_parse_display(name.c_str(), &host, &number, &screen) == 0)
		return false;
	display->host = host;
	free(host);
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

// The user of a local TCP peer whose listener /proc/net does not show.
static const uid_t noListener = uid_t(-1);

// The addresses of a host, looked up by glibc's resolver on a thread of
// its own, so that the wait ends by the deadline, not by whatever
// resolv.conf allows. A lookup still under way then is left to the
// resolver, whose thread ends with the run.
static Reach
lookUp(const std::string &host, const std::string &port, long long deadline,
    struct addrinfo **found)
{
	// What an abandoned lookup may still write to outlives the call.
	static struct addrinfo hints;
	static struct gaicb request;
	static std::string name, service;
	static bool underWay;
	if (underWay)
		return {notReached, "an earlier name lookup is still under way"};
	name = host;
	service = port;
	memset(&hints, 0, sizeof hints);
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	memset(&request, 0, sizeof request);
	request.ar_name = name.c_str();
	request.ar_service = service.c_str();
	request.ar_request = &hints;
	struct gaicb *list[1] = {&request};
	int r = getaddrinfo_a(GAI_NOWAIT, list, 1, NULL);
	if (r == 0)
		r = gai_error(&request);
	for (; r == EAI_INPROGRESS; r = gai_error(&request)) {
		long long left = deadline - monotonicMilliseconds();
		if (left <= 0) {
			underWay = gai_cancel(&request) != EAI_CANCELED;
			return {notReached, "its name lookup was silent for " +
			    silenceLimitText()};
		}
		struct timespec wait = {time_t(left / 1000), long(left % 1000) * 1000000};
		gai_suspend(list, 1, &wait);
	}
	if (r != 0)
		return {notReached, gai_strerror(r)};
	*found = request.ar_result;
	return {reached, ""};
}

// A display of this machine's over TCP is served by the user whose
// listener it reached; one no listener can be found for, by nobody known.
// Another machine's is the caller's own choice.
static void
learnListener(PeerSocket *socket)
{
	bool local;
	uid_t listener;
	socket->uid = noListener;
	if (localListener(socket->fd, &local, &listener))
		socket->uid = listener;
	socket->uidKnown = local;
}

// The host's addresses in the resolver's order, the first that answers
// taken; but where another user listens on one of this machine's (as on
// [::1] beside the caller's 127.0.0.1), the caller's or root's on the
// next is taken before it.
static Reach
connectOverTcp(XDisplay *d, long long deadline)
{
	std::string port = std::to_string(6000 + d->number);
	d->socket.path = d->host + ":" + port;
	struct addrinfo *found = NULL;
	Reach lookup = lookUp(d->host, port, deadline, &found);
	if (lookup.kind != reached)
		return lookup;
	std::string why = "no address";
	PeerSocket strangers = d->socket;
	for (struct addrinfo *a = found; a != NULL && d->socket.fd < 0; a = a->ai_next) {
		int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC |
		    SOCK_NONBLOCK, a->ai_protocol);
		if (fd < 0)
			continue;
		Reach r = connectWithin(fd, a->ai_addr, a->ai_addrlen, deadline);
		if (r.kind != reached) {
			why = r.kind == noAnswer ? strerror(ETIMEDOUT) : r.why;
			close(fd);
			continue;
		}
		int on = 1;
		setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
		d->socket.fd = fd;
		learnListener(&d->socket);
		if (!d->socket.uidKnown || trustedPeer(d->socket))
			break;
		if (strangers.fd < 0)
			strangers = d->socket;
		else
			close(fd);
		d->socket.fd = -1;
	}
	freeaddrinfo(found);
	if (d->socket.fd >= 0)
		closePeer(&strangers);
	else
		d->socket = strangers;
	if (d->socket.fd < 0)
		return {notReached, why};
	return {reached, ""};
}

Reach
connectDisplay(XDisplay *d, long long deadline, PathTaken taken)
{
	if (d->socket.fd >= 0)
		return {reached, ""};
	deadline = withinRun(deadline);
	d->overTcp = !d->host.empty();
	if (d->overTcp)
		return connectOverTcp(d, deadline);
	std::string path = displaySocketPath(d->number);
	Reach r = connectPeer(path, deadline, taken, &d->socket);
	if (r.kind != noSocket)
		return r;
	// Where the path cannot be seen (a private /tmp, a container, a
	// chroot), every X client reaches the server by the abstract name
	// beside it: taken only where the caller or root serves it, as anyone
	// may listen there.
	PeerSocket abstract;
	if (connectAbstractPeer(path, deadline, &abstract).kind != reached)
		return r;
	if (!trustedPeer(abstract)) {
		std::string stranger = servedByStranger(abstract);
		closePeer(&abstract);
		return {noSocket, r.why + ", and " + abstract.path + " is " + stranger};
	}
	d->socket = abstract;
	return {reached, ""};
}

// Whether the file, open as fd, is one to take cookies from; where not,
// file->why says why.
static bool
takenXauthority(int fd, XauthFile *file)
{
	struct stat s;
	if (fstat(fd, &s) != 0) {
		file->why = strerror(errno);
		return false;
	}
	file->owner = s.st_uid;
	if (!S_ISREG(s.st_mode))
		file->why = "not a regular file";
	else if (s.st_uid != geteuid() && geteuid() != 0)
		file->why = "owned by another user (uid " + std::to_string(s.st_uid) + ")";
	else if ((s.st_mode & (S_IWGRP | S_IWOTH)) != 0)
		file->why = "writable by others than its owner";
	else if (s.st_size > largestXauthority)
		file->why = "larger than 1 MiB";
	else
		return true;
	return false;
}

// A regular file's read does not block; one that grows while it is read
// is cut where the limit falls.
static bool
readWhole(int fd, std::string *bytes, std::string *why)
{
	bytes->resize(size_t(largestXauthority) + 1);
	size_t got = 0;
	while (got < bytes->size()) {
		ssize_t n = read(fd, &(*bytes)[got], bytes->size() - got);
		if (n == 0)
			break;
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			*why = strerror(errno);
			return false;
		}
		got += size_t(n);
	}
	bytes->resize(got);
	if (got > size_t(largestXauthority)) {
		*why = "larger than 1 MiB";
		return false;
	}
	return true;
}

XauthFile
readXauthority(const std::string &path)
{
	XauthFile file;
	int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0) {
		file.state = errno == ENOENT ? XauthFile::missing : XauthFile::unread;
		file.why = strerror(errno);
		return file;
	}
	std::string bytes;
	bool whole = takenXauthority(fd, &file);
	if (whole)
		whole = readWhole(fd, &bytes, &file.why);
	close(fd);
	if (!whole) {
		file.state = XauthFile::unread;
		return file;
	}
	FILE *f = NULL;
	if (!bytes.empty())
		f = fmemopen(&bytes[0], bytes.size(), "r");
	while (f != NULL) {
		Xauth *a = XauReadAuth(f);
		if (a == NULL)
			break;
		file.entries.push_back({a->family,
		    std::string(a->address, a->address_length),
		    std::string(a->number, a->number_length),
		    std::string(a->name, a->name_length),
		    std::string(a->data, a->data_length)});
		XauDisposeAuth(a);
	}
	if (f != NULL)
		fclose(f);
	return file;
}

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

XCookie
cookieFor(const XDisplay &d, const std::string &xauthority, bool exactly)
{
	XCookie cookie;
	if (xauthority.empty())
		return cookie;
	XauthFile file = readXauthority(xauthority);
	cookie.fileOwner = file.owner;
	if (file.state == XauthFile::unread) {
		cookie.fileUnread = true;
		cookie.why = xauthority + ": " + file.why;
		return cookie;
	}
	unsigned short family;
	std::string address;
	familyOf(d, &family, &address);
	int chosen = chooseCookie(file.entries, family, address,
	    std::to_string(d.number), exactly);
	if (chosen >= 0)
		cookie.data = file.entries[size_t(chosen)].data;
	return cookie;
}

bool
cookieMayGo(const XDisplay &d, const XCookie &cookie)
{
	const PeerSocket &s = d.socket;
	return !s.uidKnown || trustedPeer(s) ||
	    (geteuid() == 0 && !cookie.data.empty() && cookie.fileOwner == s.uid);
}

std::string
whyCookieWithheld(const XDisplay &d)
{
	const PeerSocket &s = d.socket;
	if (s.uid == noListener)
		return "served by no listener /proc/net/tcp names, to which no cookie "
		    "is sent";
	return "served by another user (uid " + std::to_string(s.uid) + "), to "
	    "whom no cookie is sent";
}
