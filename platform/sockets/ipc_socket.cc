#include "platform/sockets/ipc_socket.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "platform/sockets/silence_limit.h"

static const int silenceMilliseconds = silenceLimitSeconds * 1000;

// The first failure is the one the run reports, and nothing more is said
// or heard on the socket after it; false, for the callers.
bool
failCompositor(CompositorSocket *socket, FailureKind kind,
    const std::string &why)
{
	if (!failed(socket->failure))
		socket->failure = sourceFailure(kind, socket->peer, why);
	return false;
}

// Waits until the socket is ready for events, within the limit of the
// question it is asked: a compositor that trickles its answer a byte at a
// time is as good as silent.
static bool
awaitSocket(CompositorSocket *socket, short events)
{
	for (;;) {
		long long left = socket->deadline - monotonicMilliseconds();
		struct pollfd waiting = {socket->fd, events, 0};
		int ready = 0;
		if (left > 0)
			ready = poll(&waiting, 1, int(left));
		if (ready > 0)
			return true;
		if (ready == 0)
			return failCompositor(socket, FailureKind::silent,
			    "silent for " + silenceLimitText());
		if (errno != EINTR)
			return failCompositor(socket, FailureKind::lost, strerror(errno));
	}
}

CompositorSocket
openCompositorSocket(const char *compositor, PeerSocket *endpoint)
{
	CompositorSocket socket = {std::string(compositor) + " at " +
	    endpoint->path, -1, SourceFailure(),
	    withinRun(monotonicMilliseconds() + silenceMilliseconds)};
	if (endpoint->fd >= 0) {
		socket.fd = endpoint->fd;
		endpoint->fd = -1;
		return socket;
	}
	PeerSocket again;
	Reach reach = connectAgain(*endpoint, socket.deadline, &again);
	if (reach.kind == noAnswer)
		failCompositor(&socket, FailureKind::silent,
		    "silent for " + silenceLimitText());
	else if (reach.kind != reached)
		failCompositor(&socket, failureKindOf(reach.kind), reach.why);
	socket.fd = again.fd;
	return socket;
}

void
awaitNextAnswer(CompositorSocket *socket)
{
	socket->deadline = withinRun(monotonicMilliseconds() + silenceMilliseconds);
}

// The answer is due within the silence limit of its question.
void
sendRequest(CompositorSocket *socket, const std::string &request)
{
	awaitNextAnswer(socket);
	for (size_t sent = 0; sent < request.size() && !failed(socket->failure);) {
		ssize_t n = send(socket->fd, request.data() + sent,
		    request.size() - sent, MSG_NOSIGNAL);
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			awaitSocket(socket, POLLOUT);
		else if (n < 0 && errno != EINTR)
			failCompositor(socket, FailureKind::lost, strerror(errno));
		else if (n > 0)
			sent += size_t(n);
	}
}

// Up to count bytes as they come; 0 once the compositor has closed, or
// the socket failed. A compositor that closes with a question of ours
// still unread resets the connection: closed, all the same.
static size_t
receiveSome(CompositorSocket *socket, char *bytes, size_t count)
{
	while (!failed(socket->failure)) {
		ssize_t n = recv(socket->fd, bytes, count, 0);
		if (n >= 0)
			return size_t(n);
		if (errno == ECONNRESET)
			return 0;
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			awaitSocket(socket, POLLIN);
		else if (errno != EINTR)
			failCompositor(socket, FailureKind::lost, strerror(errno));
	}
	return 0;
}

std::string
receiveBytes(CompositorSocket *socket, size_t count)
{
	if (failed(socket->failure))
		return "";
	std::string bytes(count, '\0');
	for (size_t got = 0; got < count;) {
		size_t n = receiveSome(socket, &bytes[got], count - got);
		if (n == 0) {
			failCompositor(socket, FailureKind::lost, "the reply is cut short");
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
			if (untilNewline)
				failCompositor(socket, FailureKind::lost,
				    "the reply is cut short");
			return reply;
		}
		const char *newline = untilNewline ?
		    static_cast<const char *>(memchr(chunk, '\n', n)) : NULL;
		reply.append(chunk, newline != NULL ? size_t(newline - chunk) : n);
		if (newline != NULL)
			return reply;
		if (reply.size() > largestReply) {
			failCompositor(socket, FailureKind::malformed,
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
