// A Unix stream socket reached by its path in the file system, never by
// an abstract name nobody can own, and who serves it: the user and the
// process that made the listener, as the kernel recorded them. Every
// socket a run talks to is reached this way, once, and the connection
// made is the one used.
#ifndef WINSEEK_PLATFORM_PEER_SOCKET_H
#define WINSEEK_PLATFORM_PEER_SOCKET_H

#include <sys/types.h>

#include <string>

struct PeerSocket {
	std::string path;
	int fd = -1;		// connected, without blocking; -1 where not
	uid_t uid = 0;
	pid_t pid = 0;
};

// The monotonic clock, in milliseconds.
long long monotonicMilliseconds();

// Connects to the socket at path. A listener whose backlog is full is
// asked again until deadline (on the monotonic clock; 0 asks once, as a
// knock does). "" where connected, else why not.
std::string connectPeer(const std::string &path, long long deadline,
    PeerSocket *socket);
// Connects again to the listener socket was connected to, by the same
// path, where the same process still serves it; for a compositor that
// takes one question a connection.
std::string connectAgain(const PeerSocket &socket, long long deadline,
    PeerSocket *again);
void closePeer(PeerSocket *socket);

// Whether a folder is the user's, or root's where no one else can put in
// it what root did not, as none can in /tmp/.X11-unix, which is sticky.
bool trustedFolder(const std::string &path);
// Whether path lies inside folder: no step up out of it.
bool inside(const std::string &path, const std::string &folder);

#endif
