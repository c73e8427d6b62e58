#include "platform/compositors/ipc_socket.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The same limit as on an X display: on silence, not on the whole run.
static const int silenceMilliseconds = 10000;

static const char *compositorName = "the compositor";
static std::string socketPath;

void
failCompositor(const char *what)
{
	fflush(stdout);
	fprintf(stderr, "winseek: %s at %s: %s\n", compositorName,
	    socketPath.c_str(), what);
	exit(2);
}

int
connectToCompositor(const char *compositor, const std::string &path)
{
	compositorName = compositor;
	socketPath = path;
	struct sockaddr_un address;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	if (path.empty() || path.size() >= sizeof address.sun_path)
		failCompositor("not a socket path");
	memcpy(address.sun_path, path.data(), path.size());
	int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (s < 0 || connect(s, reinterpret_cast<struct sockaddr *>(&address),
	    sizeof address) != 0)
		failCompositor(strerror(errno));
	return s;
}

void
sendRequest(int socket, const std::string &request)
{
	for (size_t sent = 0; sent < request.size();) {
		ssize_t n = send(socket, request.data() + sent, request.size() - sent,
		    MSG_NOSIGNAL);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			failCompositor(strerror(errno));
		sent += size_t(n);
	}
}

// Up to count bytes as they come; 0 once the compositor has closed.
static size_t
receiveSome(int socket, char *bytes, size_t count)
{
	for (;;) {
		struct pollfd waiting = {socket, POLLIN, 0};
		int ready = poll(&waiting, 1, silenceMilliseconds);
		if (ready == 0)
			failCompositor("silent for 10 seconds");
		if (ready < 0 && errno == EINTR)
			continue;
		ssize_t n = ready < 0 ? -1 : recv(socket, bytes, count, 0);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			failCompositor(strerror(errno));
		return size_t(n);
	}
}

std::string
receiveBytes(int socket, size_t count)
{
	std::string bytes(count, '\0');
	for (size_t got = 0; got < count;) {
		size_t n = receiveSome(socket, &bytes[got], count - got);
		if (n == 0)
			failCompositor("the reply is cut short");
		got += n;
	}
	return bytes;
}

std::string
receiveReply(int socket, bool untilNewline)
{
	std::string reply;
	char chunk[65536];
	for (;;) {
		size_t n = receiveSome(socket, chunk, sizeof chunk);
		if (n == 0) {
			if (untilNewline)
				failCompositor("the reply is cut short");
			return reply;
		}
		const char *newline = untilNewline ?
		    static_cast<const char *>(memchr(chunk, '\n', n)) : NULL;
		reply.append(chunk, newline != NULL ? size_t(newline - chunk) : n);
		if (newline != NULL)
			return reply;
		if (reply.size() > largestReply)
			failCompositor("the reply is too large to be a list of windows");
	}
}

std::string
askOnce(const char *compositor, const std::string &path,
    const std::string &request, bool untilNewline)
{
	int socket = connectToCompositor(compositor, path);
	sendRequest(socket, request);
	std::string reply = receiveReply(socket, untilNewline);
	close(socket);
	return reply;
}
