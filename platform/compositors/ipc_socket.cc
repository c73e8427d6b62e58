#include "platform/compositors/ipc_socket.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "platform/silence_limit.h"

static const int silenceMilliseconds = silenceLimitSeconds * 1000;

// The first failure is the one the run reports, and nothing more is said
// or heard on the socket after it; false, for the callers.
bool
failCompositor(CompositorSocket *socket, const std::string &why)
{
	// After a timeout, receiveBytes() also sees 0 bytes and reports a reply cut short; this check
	// keeps "silent for" as the reason.
	if (!failed(socket->failure))
		socket->failure = sourceFailure(socket->peer, why);
	return false;
}

static long long
monotonicMilliseconds()
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Waits until the socket is ready for events, within the limit of the
// question it is asked: a compositor that trickles its answer a byte at a
// time is as good as silent.
static bool
awaitSocket(CompositorSocket *socket, short events)
{
	for (;;) {
		// Worked out afresh on each pass, so a signal that interrupts poll() does not lengthen the
		// wait.
		long long left = socket->deadline - monotonicMilliseconds();
		struct pollfd waiting = {socket->fd, events, 0};
		// Once the time is up poll() is skipped: a negative timeout would make it wait without
		// end.
		int ready = left > 0 ? poll(&waiting, 1, int(left)) : 0;
		if (ready > 0)
			return true;
		if (ready == 0)
			return failCompositor(socket, "silent for " + silenceLimitText());
		if (errno != EINTR)
			return failCompositor(socket, strerror(errno));
	}
}

// A socket whose listener takes no more connections (its backlog full,
// the compositor stuck) refuses a non-blocking connect with EAGAIN until
// it takes one again: asked again, a little later each time, within the
// silence limit.
static bool
connectWithin(CompositorSocket *socket, const struct sockaddr_un &address)
{
	int pause = 1;
	for (;;) {
		if (connect(socket->fd, reinterpret_cast<const struct sockaddr *>(&address),
		    sizeof address) == 0)
			return true;
		if (errno == EINPROGRESS) {
			if (!awaitSocket(socket, POLLOUT))
				return false;
			int error = 0;
			socklen_t size = sizeof error;
			getsockopt(socket->fd, SOL_SOCKET, SO_ERROR, &error, &size);
			return error == 0 || failCompositor(socket, strerror(error));
		}
		if (errno != EAGAIN && errno != EINTR)
			return failCompositor(socket, strerror(errno));
		long long left = socket->deadline - monotonicMilliseconds();
		if (left <= 0)
			return failCompositor(socket, "silent for " + silenceLimitText());
		poll(NULL, 0, int(left < pause ? left : pause));
		pause = pause < 64 ? pause * 2 : pause;
	}
}

// The credentials are those of the process that made the listening
// socket, as the kernel recorded them.
static bool
checkOwner(CompositorSocket *socket)
{
	struct ucred peer;
	socklen_t size = sizeof peer;
	if (getsockopt(socket->fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
		return failCompositor(socket, strerror(errno));
	if (peer.uid != geteuid() && peer.uid != 0)
		return failCompositor(socket, "served by another user (uid " +
		    std::to_string(peer.uid) + "), not by this user or root");
	return true;
}

CompositorSocket
connectToCompositor(const char *compositor, const std::string &path,
    SocketOwner owner)
{
	CompositorSocket socket = {std::string(compositor) + " at " + path, -1,
	    SourceFailure(), monotonicMilliseconds() + silenceMilliseconds};
	struct sockaddr_un address;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	if (path.empty() || path.size() >= sizeof address.sun_path) {
		failCompositor(&socket, "not a socket path");
		return socket;
	}
	memcpy(address.sun_path, path.data(), path.size());
	socket.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (socket.fd < 0)
		failCompositor(&socket, strerror(errno));
	else if (connectWithin(&socket, address) && owner == userOrRoot)
		checkOwner(&socket);
	return socket;
}

void
sendRequest(CompositorSocket *socket, const std::string &request)
{
	// The limit starts again here, after connecting, and the receiving functions do not renew it.
	socket->deadline = monotonicMilliseconds() + silenceMilliseconds;
	for (size_t sent = 0; sent < request.size() && !failed(socket->failure);) {
		// send() may take only part of the request, so sent moves on by what it took. Without
		// MSG_NOSIGNAL, a compositor that has closed would raise SIGPIPE, which by default ends
		// the program, instead of returning an error.
		ssize_t n = send(socket->fd, request.data() + sent,
		    request.size() - sent, MSG_NOSIGNAL);
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			awaitSocket(socket, POLLOUT);
		else if (n < 0 && errno != EINTR)
			failCompositor(socket, strerror(errno));
		else if (n > 0)
			sent += size_t(n);
	}
}

// Up to count bytes as they come; 0 once the compositor has closed, or
// the socket failed.
static size_t
receiveSome(CompositorSocket *socket, char *bytes, size_t count)
{
	while (!failed(socket->failure)) {
		ssize_t n = recv(socket->fd, bytes, count, 0);
		if (n >= 0)
			return size_t(n);
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			awaitSocket(socket, POLLIN);
		else if (errno != EINTR)
			failCompositor(socket, strerror(errno));
	}
	return 0;
}

// Returns exactly count bytes, or "" with the failure set. For 14 bytes that come as 8 and then 6,
// got goes 0, 8, 14.
std::string
receiveBytes(CompositorSocket *socket, size_t count)
{
	if (failed(socket->failure))
		return "";
	std::string bytes(count, '\0');
	for (size_t got = 0; got < count;) {
		size_t n = receiveSome(socket, &bytes[got], count - got);
		if (n == 0) {
			failCompositor(socket, "the reply is cut short");
			return "";
		}
		got += n;
	}
	return bytes;
}

std::string
receiveReply(CompositorSocket *socket, bool untilNewline)
{
	std::string reply;
	char chunk[65536];
	for (;;) {
		size_t n = receiveSome(socket, chunk, sizeof chunk);
		if (n == 0) {
			// Without a newline to look for, the compositor's closing is what ends the reply.
			if (untilNewline)
				failCompositor(socket, "the reply is cut short");
			return reply;
		}
		// Only the new chunk is searched, as earlier ones held no newline. "ab\ncd" gives "ab";
		// the rest is dropped.
		const char *newline = untilNewline ?
		    static_cast<const char *>(memchr(chunk, '\n', n)) : NULL;
		reply.append(chunk, newline != NULL ? size_t(newline - chunk) : n);
		if (newline != NULL)
			return reply;
		// Checked after appending, so the reply can pass the limit by at most one chunk.
		if (reply.size() > largestReply) {
			failCompositor(socket,
			    "the reply is too large to be a list of windows");
			return "";
		}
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
    const std::string &request, bool untilNewline, SocketOwner owner,
    SourceFailure *failure)
{
	CompositorSocket socket = connectToCompositor(compositor, path, owner);
	sendRequest(&socket, request);
	std::string reply = receiveReply(&socket, untilNewline);
	closeCompositorSocket(&socket);
	*failure = socket.failure;
	return reply;
}

SourceFailure
askTwoQuestions(const char *compositor, const std::string &path,
    const char *const questions[2], bool untilNewline, SocketOwner owner,
    TwoReplyReader read, std::vector<ListedWindow> *windows)
{
	SourceFailure failure;
	std::string first = askOnce(compositor, path, questions[0], untilNewline,
	    owner, &failure);
	if (failed(failure))
		return failure;
	std::string second = askOnce(compositor, path, questions[1],
	    untilNewline, owner, &failure);
	if (failed(failure))
		return failure;
	if (!read(first, second, windows))
		return sourceFailure(std::string(compositor) + " at " + path,
		    "the reply is not a list of windows");
	return SourceFailure();
}
