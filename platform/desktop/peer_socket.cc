/*
 * Connects to Unix sockets within a deadline and records which user and process serve them, so
 * that a caller can refuse a peer by its owner. connectPeer and connectAbstractPeer each build an
 * address and share connectAddress, which hands over an open descriptor only once the peer's
 * credentials are read. For a TCP connection, which carries no such credentials, localListener
 * looks the listener's owner up in /proc/net instead. Connecting functions return "" for success
 * and otherwise the reason as text. The last two functions judge folders and paths before anything
 * in them is used.
 */
#include "platform/desktop/peer_socket.h"

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

// Deadlines here are absolute times on this clock, which setting the wall clock does not move.
long long
monotonicMilliseconds()
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// A listener that takes no more connections (its backlog full, the
// compositor stuck) refuses a non-blocking connect with EAGAIN until it
// takes one again: asked again, a little later each time.
static std::string
connectWithin(int fd, const struct sockaddr_un &address, socklen_t length,
    long long deadline)
{
	// The pauses run 1, 2, 4 up to 64 ms and then stay there, each cut to the time left.
	// Connecting is tried at least once, even when the deadline has already passed.
	int pause = 1;
	for (;;) {
		if (connect(fd, reinterpret_cast<const struct sockaddr *>(&address),
		    length) == 0)
			return "";
		if (errno == EINPROGRESS) {
			long long left = deadline - monotonicMilliseconds();
			struct pollfd waiting = {fd, POLLOUT, 0};
			int ready = left > 0 ? poll(&waiting, 1, int(left)) : 0;
			if (ready == 0)
				return "silent";
			if (ready < 0)
				return strerror(errno);
			// Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
			int error = 0;
			socklen_t size = sizeof error;
			getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
			return error == 0 ? "" : strerror(error);
		}
		if (errno != EAGAIN && errno != EINTR)
			return strerror(errno);
		long long left = deadline - monotonicMilliseconds();
		if (left <= 0)
			return errno == EAGAIN ? "silent" : strerror(errno);
		poll(NULL, 0, int(left < pause ? left : pause));
		pause = pause < 64 ? pause * 2 : pause;
	}
}

// Fills the socket only on full success. On any failure the descriptor is closed here and the
// caller's socket keeps the fd it was reset to, so there is nothing to close.
static std::string
connectAddress(const struct sockaddr_un &address, socklen_t length,
    long long deadline, PeerSocket *socket)
{
	int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd < 0)
		return strerror(errno);
	std::string why = connectWithin(fd, address, length, deadline);
	// The kernel supplies these, not the peer's own messages: for a listening socket, the
	// credentials it had when it called listen.
	struct ucred peer;
	socklen_t size = sizeof peer;
	if (why.empty() &&
	    getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
		why = strerror(errno);
	if (!why.empty()) {
		close(fd);
		return why;
	}
	socket->fd = fd;
	socket->uid = peer.uid;
	socket->pid = peer.pid;
	return "";
}

// The path is kept even where connecting fails. It must leave room for the NUL after it: with 108
// bytes in sun_path, 107 is the longest taken.
std::string
connectPeer(const std::string &path, long long deadline, PeerSocket *socket)
{
	*socket = PeerSocket();
	socket->path = path;
	struct sockaddr_un address;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	// An empty path, or one starting with a NUL, would name an abstract
	// socket.
	if (path.empty() || path[0] == '\0' || path.size() >= sizeof address.sun_path ||
	    path.find('\0') != std::string::npos)
		return "not a socket path";
	memcpy(address.sun_path, path.data(), path.size());
	// The whole structure's size will do for a path, which ends at its first NUL; for an abstract
	// name the zeros after it would count as part of the name.
	return connectAddress(address, sizeof address, deadline, socket);
}

std::string
connectAbstractPeer(const std::string &name, long long deadline,
    PeerSocket *socket)
{
	*socket = PeerSocket();
	socket->path = "@" + name;
	struct sockaddr_un address;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	// An abstract name is as long as the address given says, no NUL
	// after it, as X servers and dbus-daemon bind theirs.
	if (name.empty() || name.size() >= sizeof address.sun_path - 1)
		return "not a socket name";
	// The first byte stays 0 from the memset, which is what makes the name abstract; the "@" is
	// only how path writes it.
	memcpy(address.sun_path + 1, name.data(), name.size());
	// For /tmp/dbus-XYZ, 13 bytes, the length is 2 for the family, 1 for the leading NUL and 13,
	// so 16.
	return connectAddress(address, socklen_t(offsetof(struct sockaddr_un,
	    sun_path) + 1 + name.size()), deadline, socket);
}

// The path is looked up afresh, so another process may have bound it since. Both uid and pid must
// match the first connection's; a server that restarted in between is refused too.
std::string
connectAgain(const PeerSocket &socket, long long deadline, PeerSocket *again)
{
	std::string why = connectPeer(socket.path, deadline, again);
	if (why.empty() && (again->uid != socket.uid || again->pid != socket.pid)) {
		closePeer(again);
		why = "served by another process than a moment ago";
	}
	return why;
}

void
closePeer(PeerSocket *socket)
{
	if (socket->fd >= 0)
		close(socket->fd);
	// Makes a second call do nothing, rather than close a number that may since belong to another
	// file.
	socket->fd = -1;
}

bool
trustedPeer(const PeerSocket &socket)
{
	return socket.uidKnown && (socket.uid == geteuid() || socket.uid == 0);
}

std::string
servedByStranger(const PeerSocket &socket)
{
	return "served by another user (uid " + std::to_string(socket.uid) +
	    "), not by this user or root";
}

// Returns "" where the peer is accepted. A run as root accepts a named socket whoever serves it,
// so that it can read another user's desktop.
std::string
namedPeerRefused(const PeerSocket &socket)
{
	return trustedPeer(socket) || geteuid() == 0 ? "" : servedByStranger(socket);
}

// One line of /proc/net/tcp or tcp6: the local address as hex, the
// state, and the owner.
static bool
listenerIn(const char *table, const std::string &address, unsigned port,
    const std::string &any, uid_t *uid)
{
	FILE *f = fopen(table, "re");
	if (f == NULL)
		return false;
	char line[512];
	bool found = false;
	// The first line holds the column headings.
	if (fgets(line, sizeof line, f) == NULL)
		line[0] = '\0';
	while (!found && fgets(line, sizeof line, f) != NULL) {
		char local[64];
		unsigned localPort, state, owner;
		// Only the four stored fields count towards the result; those marked with * are skipped.
		// The 63 digits allowed leave ample room for an IPv6 address, which has 32.
		if (sscanf(line, " %*u: %63[0-9A-Fa-f]:%x %*64[0-9A-Fa-f]:%*x %x "
		    "%*x:%*x %*x:%*x %*x %u", local, &localPort, &state, &owner) != 4)
			continue;
		// 0A: listening.
		if (state == 0x0a && localPort == port &&
		    (strcasecmp(local, address.c_str()) == 0 ||
		    strcasecmp(local, any.c_str()) == 0)) {
			*uid = uid_t(owner);
			found = true;
		}
	}
	fclose(f);
	return found;
}

// How /proc/net writes an address: each 32-bit word in the host's order.
static std::string
procHex(const unsigned char *bytes, size_t length)
{
	std::string hex;
	char two[3];
	for (size_t word = 0; word < length; word += 4) {
		uint32_t w;
		memcpy(&w, bytes + word, 4);
		for (int i = 0; i < 4; i++) {
			snprintf(two, sizeof two, "%02X", unsigned((w >> (24 - 8 * i)) & 0xff));
			hex += two;
		}
	}
	return hex;
}

// A connection to this machine: over the loopback, or to an address of
// its own, which the kernel then takes as the connection's source too.
static bool
toThisMachine(const unsigned char *peer, const unsigned char *own, size_t length,
    bool loopback)
{
	return loopback || memcmp(peer, own, length) == 0;
}

// Two answers: local says whether the peer is on this machine, and the result whether its
// listener's owner was found and put in uid. False with local set means a local peer whose owner
// is unknown, and uid is then left as it was.
bool
localListener(int fd, bool *local, uid_t *uid)
{
	*local = false;
	struct sockaddr_storage peer, own;
	socklen_t size = sizeof peer, ownSize = sizeof own;
	if (getpeername(fd, reinterpret_cast<struct sockaddr *>(&peer), &size) != 0 ||
	    getsockname(fd, reinterpret_cast<struct sockaddr *>(&own), &ownSize) != 0 ||
	    peer.ss_family != own.ss_family)
		return false;
	// Through procHex this gives the wildcard address as the tables write it, 8 zeros for IPv4 and
	// 32 for IPv6.
	static const unsigned char anyAddress[16] = {0};
	if (peer.ss_family == AF_INET) {
		const struct sockaddr_in *a = reinterpret_cast<struct sockaddr_in *>(&peer);
		const struct sockaddr_in *o = reinterpret_cast<struct sockaddr_in *>(&own);
		const unsigned char *bytes =
		    reinterpret_cast<const unsigned char *>(&a->sin_addr.s_addr);
		*local = toThisMachine(bytes, reinterpret_cast<const unsigned char *>(
		    &o->sin_addr.s_addr), 4, bytes[0] == 127);
		return *local && listenerIn("/proc/net/tcp", procHex(bytes, 4), ntohs(a->sin_port),
		    procHex(anyAddress, 4), uid);
	}
	if (peer.ss_family != AF_INET6)
		return false;
	const struct sockaddr_in6 *a = reinterpret_cast<struct sockaddr_in6 *>(&peer);
	const struct sockaddr_in6 *o = reinterpret_cast<struct sockaddr_in6 *>(&own);
	const unsigned char *bytes = a->sin6_addr.s6_addr;
	unsigned port = ntohs(a->sin6_port);
	bool mapped = IN6_IS_ADDR_V4MAPPED(&a->sin6_addr);
	*local = toThisMachine(bytes, o->sin6_addr.s6_addr, 16, mapped ?
	    bytes[12] == 127 : IN6_IS_ADDR_LOOPBACK(&a->sin6_addr));
	if (!*local)
		return false;
	// An IPv4 listener takes what comes to a mapped address; one on the
	// IPv6 wildcard takes both.
	return (mapped && listenerIn("/proc/net/tcp", procHex(bytes + 12, 4), port,
	    procHex(anyAddress, 4), uid)) ||
	    listenerIn("/proc/net/tcp6", procHex(bytes, 16), port,
	    procHex(anyAddress, 16), uid);
}

// lstat does not follow a symbolic link, so a link to a folder is refused. Root's folder passes
// when group and others cannot write to it, or when its sticky bit stops them replacing what
// others own: mode 1777 passes, 0777 does not.
bool
trustedFolder(const std::string &path)
{
	struct stat s;
	return lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode) &&
	    (s.st_uid == geteuid() || (s.st_uid == 0 &&
	    ((s.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (s.st_mode & S_ISVTX) != 0)));
}

// Compares text alone and follows no links. The folder is given without a slash at its end:
// /run/user/10001/bus is not inside /run/user/1000, as the character after the prefix is 1, not a
// slash.
bool
inside(const std::string &path, const std::string &folder)
{
	if (folder.empty() || path.compare(0, folder.size(), folder) != 0 ||
	    path.size() <= folder.size() + 1 || path[folder.size()] != '/')
		return false;
	// The slashes added at both ends let one search find a ".." or "." anywhere, so "a/.." is
	// caught as "/a/../" while a name such as "..a" passes.
	std::string rest = "/" + path.substr(folder.size() + 1) + "/";
	return rest.find("/../") == std::string::npos &&
	    rest.find("/./") == std::string::npos;
}
