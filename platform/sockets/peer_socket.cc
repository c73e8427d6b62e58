#include "platform/sockets/peer_socket.h"

#include <errno.h>
#include <fcntl.h>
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

// A listener that takes no more connections (its backlog full, the
// compositor stuck) refuses a non-blocking connect with EAGAIN until it
// takes one again: asked again, a little later each time, within the run.
Reach
connectWithin(int fd, const struct sockaddr *address, socklen_t length,
    long long deadline)
{
	deadline = withinRun(deadline);
	int pause = 1;
	for (;;) {
		if (connect(fd, address, length) == 0)
			return {reached, ""};
		if (errno == EINPROGRESS) {
			long long left = deadline - monotonicMilliseconds();
			struct pollfd waiting = {fd, POLLOUT, 0};
			int ready = 0;
			if (left > 0)
				ready = poll(&waiting, 1, int(left));
			if (ready == 0)
				return {noAnswer, ""};
			if (ready < 0)
				return {notReached, strerror(errno)};
			int error = 0;
			socklen_t size = sizeof error;
			getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
			if (error != 0)
				return {notReached, strerror(error)};
			return {reached, ""};
		}
		if (errno == ENOENT)
			return {noSocket, strerror(errno)};
		if (errno != EAGAIN && errno != EINTR)
			return {notReached, strerror(errno)};
		long long left = deadline - monotonicMilliseconds();
		if (left <= 0 && errno == EAGAIN)
			return {noAnswer, ""};
		if (left <= 0)
			return {notReached, strerror(errno)};
		poll(NULL, 0, int(left < pause ? left : pause));
		pause = pause < 64 ? pause * 2 : pause;
	}
}

static Reach
connectAddress(const struct sockaddr_un &address, socklen_t length,
    long long deadline, PeerSocket *socket)
{
	int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd < 0)
		return {notReached, strerror(errno)};
	Reach r = connectWithin(fd,
	    reinterpret_cast<const struct sockaddr *>(&address), length, deadline);
	struct ucred peer;
	socklen_t size = sizeof peer;
	if (r.kind == reached &&
	    getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
		r = {notReached, strerror(errno)};
	if (r.kind != reached) {
		close(fd);
		return r;
	}
	socket->fd = fd;
	socket->uid = peer.uid;
	socket->pid = peer.pid;
	return r;
}

static struct sockaddr_un
unixAddress(const std::string &path)
{
	struct sockaddr_un address;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	memcpy(address.sun_path, path.data(), path.size());
	return address;
}

// The socket file, open as file, reached through /proc, which names the
// very file open; by its path again only where /proc is not mounted (a
// bare chroot), and then only where the path still names that file.
static Reach
connectThrough(int file, const struct stat &seen, const std::string &path,
    long long deadline, PeerSocket *socket)
{
	std::string opened = "/proc/self/fd/" + std::to_string(file);
	Reach r = connectAddress(unixAddress(opened), sizeof(struct sockaddr_un),
	    deadline, socket);
	if (r.kind != noSocket || access("/proc/self/fd", F_OK) == 0)
		return r;
	r = connectAddress(unixAddress(path), sizeof(struct sockaddr_un), deadline,
	    socket);
	struct stat now;
	if (r.kind == reached && (stat(path.c_str(), &now) != 0 ||
	    now.st_dev != seen.st_dev || now.st_ino != seen.st_ino)) {
		closePeer(socket);
		r = {notReached, "replaced while it was connected to"};
	}
	return r;
}

Reach
connectPeer(const std::string &path, long long deadline, PathTaken taken,
    PeerSocket *socket)
{
	*socket = PeerSocket();
	socket->path = path;
	// An empty path, or one starting with a NUL, would name an abstract
	// socket.
	if (path.empty() || path[0] == '\0' ||
	    path.size() >= sizeof(((struct sockaddr_un *)NULL)->sun_path) ||
	    path.find('\0') != std::string::npos)
		return {notReached, "not a socket path"};
	int flags = O_PATH | O_CLOEXEC;
	if (taken == asFound)
		flags |= O_NOFOLLOW;
	int file = open(path.c_str(), flags);
	if (file < 0 && errno == ENOENT)
		return {noSocket, strerror(errno)};
	if (file < 0)
		return {notReached, strerror(errno)};
	struct stat seen;
	Reach r = {reached, ""};
	if (fstat(file, &seen) != 0)
		r = {notReached, strerror(errno)};
	else if (S_ISLNK(seen.st_mode))
		r = {notReached, "a link, not a socket"};
	// As connect says of a file that is not a socket.
	else if (!S_ISSOCK(seen.st_mode))
		r = {notReached, strerror(ECONNREFUSED)};
	if (r.kind == reached)
		r = connectThrough(file, seen, path, deadline, socket);
	close(file);
	if (r.kind == reached) {
		socket->device = seen.st_dev;
		socket->inode = seen.st_ino;
	}
	return r;
}

Reach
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
		return {notReached, "not a socket name"};
	memcpy(address.sun_path + 1, name.data(), name.size());
	return connectAddress(address, socklen_t(offsetof(struct sockaddr_un,
	    sun_path) + 1 + name.size()), deadline, socket);
}

Reach
connectAgain(const PeerSocket &socket, long long deadline, PeerSocket *again)
{
	Reach r = connectPeer(socket.path, deadline, asNamed, again);
	if (r.kind == reached && (again->uid != socket.uid ||
	    again->pid != socket.pid || again->device != socket.device ||
	    again->inode != socket.inode)) {
		closePeer(again);
		r = {notTheUsers, "served by another process than a moment ago"};
	}
	return r;
}

FailureKind
failureKindOf(ReachKind kind)
{
	switch (kind) {
	case reached:
		return FailureKind::notFailed;
	case noAnswer:
		return FailureKind::silent;
	case notTheUsers:
		return FailureKind::refused;
	case noSocket:
	case notReached:
		break;
	}
	return FailureKind::unreachable;
}

void
closePeer(PeerSocket *socket)
{
	if (socket->fd >= 0)
		close(socket->fd);
	socket->fd = -1;
}

// A Unix stream socket's peer address is its listener's, as bound.
bool
boundWhereReached(const PeerSocket &socket)
{
	struct sockaddr_un bound;
	socklen_t size = sizeof bound;
	memset(&bound, 0, sizeof bound);
	if (socket.fd < 0 || getpeername(socket.fd,
	    reinterpret_cast<struct sockaddr *>(&bound), &size) != 0 ||
	    bound.sun_family != AF_UNIX || size <= offsetof(struct sockaddr_un, sun_path))
		return false;
	size_t length = size - offsetof(struct sockaddr_un, sun_path);
	std::string name(bound.sun_path, length);
	if (!name.empty() && name[0] == '\0')
		return "@" + name.substr(1) == socket.path;
	return std::string(name.c_str()) == socket.path;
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

bool
namedPeerTaken(const PeerSocket &socket)
{
	return trustedPeer(socket) || geteuid() == 0;
}

// The lines of /proc/net/tcp or tcp6 whose local end is local and whose
// remote end is remote, each written as /proc/net writes it: the
// server's side of one connection. Its owner is the user of the socket
// that accepted it, or of the listener that is about to.
static int
connectionsIn(const char *table, const std::string &local,
    const std::string &remote, uid_t *uid)
{
	FILE *f = fopen(table, "re");
	if (f == NULL)
		return 0;
	char line[512];
	int found = 0;
	if (fgets(line, sizeof line, f) == NULL)
		line[0] = '\0';
	while (fgets(line, sizeof line, f) != NULL) {
		char near[80], far[80];
		unsigned owner;
		if (sscanf(line, " %*u: %79[0-9A-Fa-f:] %79[0-9A-Fa-f:] %*x "
		    "%*x:%*x %*x:%*x %*x %u", near, far, &owner) != 3)
			continue;
		if (strcasecmp(near, local.c_str()) == 0 &&
		    strcasecmp(far, remote.c_str()) == 0) {
			*uid = uid_t(owner);
			found++;
		}
	}
	fclose(f);
	return found;
}

// How /proc/net writes an address and port: each 32-bit word of the
// address in the host's order, then the port in hex.
static std::string
procHex(const unsigned char *bytes, size_t length, unsigned port)
{
	std::string hex;
	char two[8];
	for (size_t word = 0; word < length; word += 4) {
		uint32_t w;
		memcpy(&w, bytes + word, 4);
		for (int i = 0; i < 4; i++) {
			snprintf(two, sizeof two, "%02X", unsigned((w >> (24 - 8 * i)) & 0xff));
			hex += two;
		}
	}
	snprintf(two, sizeof two, ":%04X", port);
	return hex + two;
}

// An address as both tables could hold it: IPv4 (plain, or mapped into
// IPv6 by a dual-stack socket), or IPv6 alone.
struct ProcAddress {
	std::string inTcp, inTcp6;	// "" where that table cannot hold it
};

static ProcAddress
procAddress(const struct sockaddr_storage &a)
{
	ProcAddress p;
	unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
	if (a.ss_family == AF_INET) {
		const struct sockaddr_in *v4 = reinterpret_cast<const struct sockaddr_in *>(&a);
		unsigned port = ntohs(v4->sin_port);
		memcpy(mapped + 12, &v4->sin_addr.s_addr, 4);
		p.inTcp = procHex(mapped + 12, 4, port);
		p.inTcp6 = procHex(mapped, 16, port);
	} else if (a.ss_family == AF_INET6) {
		const struct sockaddr_in6 *v6 = reinterpret_cast<const struct sockaddr_in6 *>(&a);
		unsigned port = ntohs(v6->sin6_port);
		p.inTcp6 = procHex(v6->sin6_addr.s6_addr, 16, port);
		if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
			p.inTcp = procHex(v6->sin6_addr.s6_addr + 12, 4, port);
	}
	return p;
}

// A connection to this machine: over the loopback, or to an address of
// its own, which the kernel then takes as the connection's source too.
static bool
toThisMachine(const struct sockaddr_storage &peer, const struct sockaddr_storage &own)
{
	if (peer.ss_family == AF_INET) {
		const struct in_addr &a = reinterpret_cast<const struct sockaddr_in *>(&peer)->sin_addr;
		const struct in_addr &o = reinterpret_cast<const struct sockaddr_in *>(&own)->sin_addr;
		return reinterpret_cast<const unsigned char *>(&a.s_addr)[0] == 127 ||
		    a.s_addr == o.s_addr;
	}
	const struct in6_addr &a = reinterpret_cast<const struct sockaddr_in6 *>(&peer)->sin6_addr;
	const struct in6_addr &o = reinterpret_cast<const struct sockaddr_in6 *>(&own)->sin6_addr;
	bool loopback = IN6_IS_ADDR_V4MAPPED(&a) ? a.s6_addr[12] == 127 :
	    IN6_IS_ADDR_LOOPBACK(&a);
	return loopback || memcmp(a.s6_addr, o.s6_addr, 16) == 0;
}

// Not the listeners on the port, several of which may take what comes to
// an address (one on the IPv6 wildcard alone, one on a mapped IPv4
// address), but the very connection made: its server's side, whose local
// end is the address dialled and whose remote end is this socket's own.
bool
localListener(int fd, bool *local, uid_t *uid)
{
	*local = false;
	struct sockaddr_storage peer, own;
	socklen_t size = sizeof peer, ownSize = sizeof own;
	if (getpeername(fd, reinterpret_cast<struct sockaddr *>(&peer), &size) != 0 ||
	    getsockname(fd, reinterpret_cast<struct sockaddr *>(&own), &ownSize) != 0 ||
	    peer.ss_family != own.ss_family ||
	    (peer.ss_family != AF_INET && peer.ss_family != AF_INET6))
		return false;
	*local = toThisMachine(peer, own);
	if (!*local)
		return false;
	ProcAddress server = procAddress(peer), client = procAddress(own);
	int found = 0;
	if (!server.inTcp.empty())
		found += connectionsIn("/proc/net/tcp", server.inTcp, client.inTcp, uid);
	found += connectionsIn("/proc/net/tcp6", server.inTcp6, client.inTcp6, uid);
	return found == 1;
}

bool
trustedFolder(const std::string &path)
{
	struct stat s;
	return lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode) &&
	    (s.st_uid == geteuid() || (s.st_uid == 0 &&
	    ((s.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (s.st_mode & S_ISVTX) != 0)));
}

bool
inside(const std::string &path, const std::string &folder)
{
	if (folder.empty() || path.compare(0, folder.size(), folder) != 0 ||
	    path.size() <= folder.size() + 1 || path[folder.size()] != '/')
		return false;
	std::string rest = "/" + path.substr(folder.size() + 1) + "/";
	return rest.find("/../") == std::string::npos &&
	    rest.find("/./") == std::string::npos;
}
