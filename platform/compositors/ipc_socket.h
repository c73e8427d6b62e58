// A compositor's IPC socket, as the compositors serve it: a Unix stream
// socket that takes a request and answers it. Every fault ends the run with
// status 2 and one line on standard error that names the compositor and
// the socket: a socket missing or refused, a reply cut short or not what
// the compositor sends, or 10 seconds of silence while a reply is awaited.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_IPC_SOCKET_H
#define WINSEEK_PLATFORM_COMPOSITORS_IPC_SOCKET_H

#include <stddef.h>

#include <string>

// Connects to the socket at path; compositor names it in every line.
int connectToCompositor(const char *compositor, const std::string &path);
void sendRequest(int socket, const std::string &request);
// Exactly count bytes.
std::string receiveBytes(int socket, size_t count);
// Everything up to the compositor closing the connection, or the first
// newline where untilNewline.
std::string receiveReply(int socket, bool untilNewline);

// Connects, sends request, and takes the one reply the compositor gives
// to a connection.
std::string askOnce(const char *compositor, const std::string &path,
    const std::string &request, bool untilNewline);

[[noreturn]] void failCompositor(const char *what);

// Replies larger than this are no compositor's: the run ends.
const size_t largestReply = 64u << 20;

#endif
