#include "platform/compositors/ipc_socket.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "platform/source_failure.h"

// The same limit as on an X display: on silence, not on the whole run.
static const int silenceMilliseconds = 10000;

void
failCompositor(const CompositorSocket &socket, const std::string &why)
{
	failSource(socket.source, why);
}

static long long
monotonicMilliseconds()
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Waits until the socket is ready for events; the run ends after the
// silence limit.
static void
awaitSocket(const CompositorSocket &socket, short events)
{
	long long deadline = monotonicMilliseconds() + silenceMilliseconds;
	for (;;) {
		long long left = deadline - monotonicMilliseconds();
		struct pollfd waiting = {socket.fd, events, 0};
		int ready = left > 0 ? poll(&waiting, 1, int(left)) : 0;
		if (ready > 0)
			return;
		if (ready == 0)
			failCompositor(socket, "silent for 10 seconds");
		if (errno != EINTR)
			failCompositor(socket, strerror(errno));
	}
}

// A socket whose listener takes no more connections (its backlog full,
// the compositor stuck) refuses a non-blocking connect with EAGAIN until
// it takes one again: asked again, a little later each time, within the
// silence limit.
static void
connectWithin(const CompositorSocket &socket, const struct sockaddr_un &address)
{
	long long deadline = monotonicMilliseconds() + silenceMilliseconds;
	int pause = 1;
	for (;;) {
		if (connect(socket.fd, reinterpret_cast<const struct sockaddr *>(&address),
		    sizeof address) == 0)
			return;
		if (errno == EINPROGRESS) {
			awaitSocket(socket, POLLOUT);
			int error = 0;
			socklen_t size = sizeof error;
			getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size);
			if (error != 0)
				failCompositor(socket, strerror(error));
			return;
		}
		if (errno != EAGAIN && errno != EINTR)
			failCompositor(socket, strerror(errno));
		long long left = deadline - monotonicMilliseconds();
		if (left <= 0)
			failCompositor(socket, "silent for 10 seconds");
		poll(NULL, 0, int(left < pause ? left : pause));
		pause = pause < 64 ? pause * 2 : pause;
	}
}

// The credentials are those of the process that made the listening
// socket, as the kernel recorded them.
static void
checkOwner(const CompositorSocket &socket)
{
	struct ucred peer;
	socklen_t size = sizeof peer;
	if (getsockopt(socket.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
		failCompositor(socket, strerror(errno));
	if (peer.uid != geteuid() && peer.uid != 0)
		failCompositor(socket, "served by another user (uid " +
		    std::to_string(peer.uid) + "), not by this user or root");
}

CompositorSocket
connectToCompositor(const char *compositor, const std::string &path,
    SocketOwner owner)
{
	CompositorSocket socket = {std::string(compositor) + " at " + path, -1};
	struct sockaddr_un address;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	if (path.empty() || path.size() >= sizeof address.sun_path)
		failCompositor(socket, "not a socket path");
	memcpy(address.sun_path, path.data(), path.size());
	socket.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (socket.fd < 0)
		failCompositor(socket, strerror(errno));
	connectWithin(socket, address);
	if (owner == userOrRoot)
		checkOwner(socket);
	return socket;
}

void
sendRequest(const CompositorSocket &socket, const std::string &request)
{
	for (size_t sent = 0; sent < request.size();) {
		ssize_t n = send(socket.fd, request.data() + sent,
		    request.size() - sent, MSG_NOSIGNAL);
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			awaitSocket(socket, POLLOUT);
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			failCompositor(socket, strerror(errno));
		sent += size_t(n);
	}
}

// Up to count bytes as they come; 0 once the compositor has closed.
static size_t
receiveSome(const CompositorSocket &socket, char *bytes, size_t count)
{
	for (;;) {
		ssize_t n = recv(socket.fd, bytes, count, 0);
		if (n >= 0)
			return size_t(n);
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			awaitSocket(socket, POLLIN);
		else if (errno != EINTR)
			failCompositor(socket, strerror(errno));
	}
}

std::string
receiveBytes(const CompositorSocket &socket, size_t count)
{
	std::string bytes(count, '\0');
	for (size_t got = 0; got < count;) {
		size_t n = receiveSome(socket, &bytes[got], count - got);
		if (n == 0)
			failCompositor(socket, "the reply is cut short");
		got += n;
	}
	return bytes;
}

std::string
receiveReply(const CompositorSocket &socket, bool untilNewline)
{
	std::string reply;
	char chunk[65536];
	for (;;) {
		size_t n = receiveSome(socket, chunk, sizeof chunk);
		if (n == 0) {
			if (untilNewline)
				failCompositor(socket, "the reply is cut short");
			return reply;
		}
		const char *newline = untilNewline ?
		    static_cast<const char *>(memchr(chunk, '\n', n)) : NULL;
		reply.append(chunk, newline != NULL ? size_t(newline - chunk) : n);
		if (newline != NULL)
			return reply;
		if (reply.size() > largestReply)
			failCompositor(socket,
			    "the reply is too large to be a list of windows");
	}
}

void
closeCompositorSocket(CompositorSocket *socket)
{
	if (socket->fd >= 0)
		close(socket->fd);
	socket->fd = -1;
}

std::string
askOnce(const char *compositor, const std::string &path,
    const std::string &request, bool untilNewline, SocketOwner owner)
{
	CompositorSocket socket = connectToCompositor(compositor, path, owner);
	sendRequest(socket, request);
	std::string reply = receiveReply(socket, untilNewline);
	closeCompositorSocket(&socket);
	return reply;
}
