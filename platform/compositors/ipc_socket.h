// A compositor's IPC socket, as the compositors serve it: a Unix stream
// socket that takes a request and answers it. Every wait on it, to
// connect, to send and to read, is under the silence limit, and every
// fault ends the run with status 2 and one line that names the compositor
// and the socket: a socket missing or refused, a reply cut short or not
// what the compositor sends, or 10 seconds of silence.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_IPC_SOCKET_H
#define WINSEEK_PLATFORM_COMPOSITORS_IPC_SOCKET_H

#include <stddef.h>

#include <string>

struct CompositorSocket {
	std::string source;	// "sway at /run/user/1000/sway-ipc.1000.sock"
	int fd;
};

// Whose socket a run may talk to. Anyone can make a socket in a folder
// that everyone can write: there, only one that this user or root serves.
enum SocketOwner { anyOwner, userOrRoot };

// Connects to the socket at path; compositor names it in every line.
CompositorSocket connectToCompositor(const char *compositor,
    const std::string &path, SocketOwner owner = anyOwner);
void sendRequest(const CompositorSocket &socket, const std::string &request);
// Exactly count bytes.
std::string receiveBytes(const CompositorSocket &socket, size_t count);
// Everything up to the compositor closing the connection, or the first
// newline where untilNewline.
std::string receiveReply(const CompositorSocket &socket, bool untilNewline);
void closeCompositorSocket(CompositorSocket *socket);

// Connects, sends request, and takes the one reply the compositor gives
// to a connection.
std::string askOnce(const char *compositor, const std::string &path,
    const std::string &request, bool untilNewline, SocketOwner owner = anyOwner);

[[noreturn]] void failCompositor(const CompositorSocket &socket,
    const std::string &why);

// Replies larger than this are no compositor's: the run ends.
const size_t largestReply = 64u << 20;

#endif
