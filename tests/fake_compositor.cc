/*
 * Plays a compositor on a Unix socket, giving a client prepared replies in order. startFake binds
 * the socket, then runs serve either on a thread or in a forked child that has taken the owner's
 * ids. serve reads one request per reply through receiveRequest and discards its content, so the
 * order of the replies alone decides what the client gets. stopFake ends whichever of the two
 * runs, removes the socket file and frees the object, so each fake needs one call to it.
 */
#include "tests/fake_compositor.h"

#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Returns what was read, possibly a partial request; empty means the client closed or the read
// failed, which serve relies on to spot a finished connection.
static std::string
receiveRequest(int connection, Request request)
{
	std::string bytes;
	if (request == anyBytes) {
		// A request with no end mark comes in one piece.
		char chunk[4096];
		ssize_t n = recv(connection, chunk, sizeof chunk, 0);
		return std::string(chunk, n > 0 ? size_t(n) : 0);
	}
	char c;
	// Reading a byte at a time leaves whatever follows this request in the socket for the next
	// call.
	while (recv(connection, &c, 1, 0) == 1) {
		bytes += c;
		// A length prefix of 5 0 0 0 ends the request at 9 bytes, and one of zero at 4.
		if ((request == swayHeader && bytes.size() == 14) ||
		    (request == untilNewline && c == '\n') ||
		    (request == lengthPrefixed && bytes.size() >= 4 &&
		    bytes.size() == 4 + (uint32_t(uint8_t(bytes[0])) |
		    uint32_t(uint8_t(bytes[1])) << 8 | uint32_t(uint8_t(bytes[2])) << 16 |
		    uint32_t(uint8_t(bytes[3])) << 24)))
			break;
	}
	return bytes;
}

// Each reply answers one request. A client of length-prefixed requests
// (wayfire's) may ask again on the connection it has, and is answered
// there; the others' connection ends with its answer, as theirs do.
static void
serve(int listener, Request request, std::vector<std::string> replies)
{
	int connection = -1;
	for (const std::string &reply : replies) {
		// A connection kept from the last answer that the client has
		// closed since asks nothing more: the next comes on a new one.
		bool kept = connection >= 0;
		// This call also consumes the next request when there is one, hence no second read below
		// for a kept connection.
		if (kept && receiveRequest(connection, request).empty()) {
			close(connection);
			connection = -1;
			kept = false;
		}
		if (connection < 0)
			connection = accept(listener, NULL, NULL);
		if (connection < 0)
			return;
		if (!kept)
			receiveRequest(connection, request);
		// Holds the connection open until the client closes it; on a thread, stopFake's join waits
		// for that too.
		if (reply == "(silent)") {
			char c;
			while (recv(connection, &c, 1, 0) > 0)
				continue;
		} else if (reply.compare(0, 9, "(trickle)") == 0) {
			// Starts past the 9-character mark. MSG_NOSIGNAL turns a closed client into a failed
			// send instead of a SIGPIPE that would kill the tests.
			for (size_t i = 9; i < reply.size() && send(connection,
			    &reply[i], 1, MSG_NOSIGNAL) == 1; i++)
				sleep(2);
		} else {
			send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
		}
		if (request != lengthPrefixed || reply == "(silent)" ||
		    reply.compare(0, 9, "(trickle)") == 0) {
			close(connection);
			connection = -1;
		}
	}
	if (connection >= 0)
		close(connection);
}

static int
listenAt(const std::string &path)
{
	// A socket file left at the path would make bind fail.
	unlink(path.c_str());
	int listener = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un address;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
	if (bind(listener, reinterpret_cast<struct sockaddr *>(&address),
	    sizeof address) != 0 || listen(listener, 4) != 0) {
		close(listener);
		return -1;
	}
	return listener;
}

FakeCompositor *
startFake(const std::string &path, Request request,
    const std::vector<std::string> &replies, uid_t owner)
{
	FakeCompositor *fake = new FakeCompositor();
	fake->path = path;
	fake->listener = -1;
	fake->process = -1;
	if (owner == 0) {
		fake->listener = listenAt(path);
		EXPECT_GE(fake->listener, 0) << path;
		// The thread gets its own copy of replies, so the caller's vector may go away.
		fake->serving = std::thread(serve, fake->listener, request, replies);
		return fake;
	}
	int ready[2];
	EXPECT_EQ(pipe(ready), 0);
	fake->process = fork();
	if (fake->process == 0) {
		close(ready[0]);
		int listener = -1;
		// The group goes first: once setuid has given up root, setgid would be refused.
		if (setgid(owner) == 0 && setuid(owner) == 0)
			listener = listenAt(path);
		char said = listener >= 0 ? 'r' : 'x';
		if (write(ready[1], &said, 1) != 1 || listener < 0)
			_exit(1);
		close(ready[1]);
		serve(listener, request, replies);
		// _exit skips the exit handlers and stdio buffers inherited from the test process.
		_exit(0);
	}
	// With the parent's write end closed, a child that dies early gives the read below an end of
	// file, not an endless wait.
	close(ready[1]);
	char said = 0;
	EXPECT_EQ(read(ready[0], &said, 1), 1);
	EXPECT_EQ(said, 'r') << "no listener at " << path;
	close(ready[0]);
	return fake;
}

void
stopFake(FakeCompositor *fake)
{
	if (fake->process > 0) {
		kill(fake->process, SIGKILL);
		waitpid(fake->process, NULL, 0);
	} else {
		// Wakes a serve blocked in accept; the descriptor is closed only after the join, so its
		// number can't be reused while serve still holds it.
		shutdown(fake->listener, SHUT_RDWR);
		fake->serving.join();
		close(fake->listener);
	}
	unlink(fake->path.c_str());
	delete fake;
}

std::string
swayReply(const std::string &json)
{
	std::string reply = "i3-ipc";
	// Payload length, then message type, in host byte order: "{}" gives 2 and 4, after the 6-byte
	// magic.
	uint32_t header[2] = {uint32_t(json.size()), 4};
	reply.append(reinterpret_cast<const char *>(header), sizeof header);
	return reply + json;
}

std::string
wayfireReply(const std::string &json)
{
	uint32_t n = uint32_t(json.size());
	// Shifts fix the order as little-endian on any host: 300 becomes 2c 01 00 00.
	char length[4] = {char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff),
	    char(n >> 24)};
	return std::string(length, 4) + json;
}
