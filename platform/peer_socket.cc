/*
 * Connects to Unix sockets by path within a deadline, and records which user and process serve
 * them. A PeerSocket holds an open descriptor only after both the connection and the credential
 * lookup succeed; its holder then closes it with closePeer. The path checks at the end work apart
 * from any connection.
 */
#include "platform/peer_socket.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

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
connectWithin(int fd, const struct sockaddr_un &address, long long deadline)
{
	int pause = 1;
	for (;;) {
		if (connect(fd, reinterpret_cast<const struct sockaddr *>(&address),
		    sizeof address) == 0)
			return "";
		if (errno == EINPROGRESS) {
			long long left = deadline - monotonicMilliseconds();
			// Writable means only that the attempt has ended; SO_ERROR below tells whether it
			// succeeded.
			struct pollfd waiting = {fd, POLLOUT, 0};
			int ready = left > 0 ? poll(&waiting, 1, int(left)) : 0;
			if (ready == 0)
				return "silent";
			if (ready < 0)
				return strerror(errno);
			int error = 0;
			socklen_t size = sizeof error;
			getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
			return error == 0 ? "" : strerror(error);
		}
		if (errno != EAGAIN && errno != EINTR)
			return strerror(errno);
		// With a deadline of 0 nothing is left after the first try, so a full backlog gives
		// "silent" at once. Otherwise the pauses run 1, 2, 4 and so on up to 64 ms, each cut to
		// the time left.
		long long left = deadline - monotonicMilliseconds();
		if (left <= 0)
			return errno == EAGAIN ? "silent" : strerror(errno);
		poll(NULL, 0, int(left < pause ? left : pause));
		pause = pause < 64 ? pause * 2 : pause;
	}
}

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
	// The length check above leaves at least one zeroed byte to end the path.
	memcpy(address.sun_path, path.data(), path.size());
	int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd < 0)
		return strerror(errno);
	std::string why = connectWithin(fd, address, deadline);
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

std::string
connectAgain(const PeerSocket &socket, long long deadline, PeerSocket *again)
{
	std::string why = connectPeer(socket.path, deadline, again);
	// The path may have a new listener since, so both uid and pid must match the first
	// connection's.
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
	// Makes a second close do nothing; uid stays readable, as knockAsUser needs for its message.
	socket->fd = -1;
}

bool
trustedFolder(const std::string &path)
{
	// lstat does not follow a symbolic link, so a link to a folder fails S_ISDIR.
	struct stat s;
	return lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode) &&
	    (s.st_uid == geteuid() || (s.st_uid == 0 &&
	    ((s.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (s.st_mode & S_ISVTX) != 0)));
}

bool
inside(const std::string &path, const std::string &folder)
{
	// The '/' test keeps /run/user/10001/s out of /run/user/1000.
	if (folder.empty() || path.compare(0, folder.size(), folder) != 0 ||
	    path.size() <= folder.size() + 1 || path[folder.size()] != '/')
		return false;
	// Slashes at both ends let one search also catch a ".." that comes first or last.
	std::string rest = "/" + path.substr(folder.size() + 1) + "/";
	return rest.find("/../") == std::string::npos &&
	    rest.find("/./") == std::string::npos;
}
