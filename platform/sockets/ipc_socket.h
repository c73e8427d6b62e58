// A compositor's IPC socket, as the compositors serve it: a Unix stream
// socket that takes a request and answers it. The run connects to it once,
// as it finds the desktop, and hands that connection down; a compositor
// that takes one question a connection (Hyprland, niri) is asked again on
// a new one to the same listener. The connection, and each question with
// its whole answer, must come within the silence limit. A socket's first
// fault (a reply cut short or too large, or silence) is kept, named for
// the compositor and the socket, and nothing more is said or heard on it
// after that.
#ifndef WINSEEK_PLATFORM_SOCKETS_IPC_SOCKET_H
#define WINSEEK_PLATFORM_SOCKETS_IPC_SOCKET_H

#include <stddef.h>

#include <string>

#include "platform/sockets/peer_socket.h"
#include "platform/source_failure.h"

struct CompositorSocket {
	std::string peer;	// "sway at /run/user/1000/sway-ipc.1000.sock"
	int fd;
	SourceFailure failure;
	// When the wait for the whole answer to the question last sent ends:
	// on the monotonic clock, in milliseconds.
	long long deadline;
};

// The connection to ask on: the one the run made, the first time, then a
// new one to the same listener; compositor names it in every line.
CompositorSocket openCompositorSocket(const char *compositor,
    PeerSocket *endpoint);
void sendRequest(CompositorSocket *socket, const std::string &request);
// For a compositor that answers the questions on a connection in the
// order they came, all sent at once: the next answer is due within the
// silence limit from now, as the last one came whole.
void awaitNextAnswer(CompositorSocket *socket);
// Exactly count bytes; none once the socket has failed.
std::string receiveBytes(CompositorSocket *socket, size_t count);
// Everything up to the compositor closing the connection, or the first
// newline where untilNewline.
std::string receiveReply(CompositorSocket *socket, bool untilNewline);
void closeCompositorSocket(CompositorSocket *socket);

// Keeps why, where the socket has not failed already; false.
bool failCompositor(CompositorSocket *socket, FailureKind kind,
    const std::string &why);

// Replies larger than this are no compositor's.
const size_t largestReply = 64u << 20;

#endif
