// A Unix stream socket reached by its path in the file system, or by an
// abstract name, and who serves it: the user and the process that made
// the listener, as the kernel recorded them. Every socket a run talks to
// is reached this way, once, and the connection made is the one used;
// and every one passes one gate before a byte is sent on it: it is served
// by the caller or by root (trustedPeer).
#ifndef WINSEEK_PLATFORM_SOCKETS_PEER_SOCKET_H
#define WINSEEK_PLATFORM_SOCKETS_PEER_SOCKET_H

#include <sys/socket.h>
#include <sys/types.h>

#include <string>

#include "platform/sockets/run_limits.h"
#include "platform/source_failure.h"

struct PeerSocket {
	std::string path;	// an abstract name as "@name"
	int fd = -1;		// connected, without blocking; -1 where not
	uid_t uid = 0;
	pid_t pid = 0;
	// The socket file connected through, where reached by a path: what
	// was looked at is what was reached.
	dev_t device = 0;
	ino_t inode = 0;
	// False for a socket over TCP to another machine, whose user no one
	// here can know.
	bool uidKnown = true;
};

// How reaching a peer ended, as every connect returns it: a kind the code
// branches on, and the system's words for the line, "" where reached or
// where the peer took no connection in time (whose words each caller's
// line has).
enum ReachKind {
	reached,
	noSocket,	// nothing at that path or name
	noAnswer,	// a listener that took no connection by the deadline
	notReached,	// any other way: why says it
	notTheUsers,	// it answered, but is not the caller's to take
};
struct Reach {
	ReachKind kind;
	std::string why;
};

// The failure a connect that did not reach its peer is.
FailureKind failureKindOf(ReachKind kind);

// Connects the non-blocking socket fd to address, of any family, by
// deadline: the one connect loop every peer is reached by.
Reach connectWithin(int fd, const struct sockaddr *address, socklen_t length,
    long long deadline);
// How a path is taken: as it was named, its links followed as any
// program follows them; or as it lies in the folder it was found in,
// where another user may rename a link over it, and never a link.
enum PathTaken { asNamed, asFound };

// Connects to the socket at path: the file is opened once, checked to be
// a socket, and connected through, so that no rename between a look and
// the connect can put another socket in its place. A listener whose
// backlog is full is asked again until deadline (on the monotonic clock;
// 0 asks once, as a knock does).
Reach connectPeer(const std::string &path, long long deadline,
    PathTaken taken, PeerSocket *socket);
// Connects to the abstract socket name (without its leading NUL), as
// connectPeer connects to a path.
Reach connectAbstractPeer(const std::string &name, long long deadline,
    PeerSocket *socket);
// Connects again to the listener socket was connected to, by the same
// path, where the same socket file lies there and the same process still
// serves it; for a compositor that takes one question a connection.
Reach connectAgain(const PeerSocket &socket, long long deadline,
    PeerSocket *again);
void closePeer(PeerSocket *socket);

// Whether the listener reached was bound at the path, or abstract name,
// it was reached by: a link, hard or not, to a socket that was bound
// elsewhere is not.
bool boundWhereReached(const PeerSocket &socket);

// The gate: whether a peer is the caller's own or root's, whom a run may
// trust with what it sends.
bool trustedPeer(const PeerSocket &socket);
// Whether a socket the caller named is taken: where its peer passes the
// gate, or the caller is root, who may name any user's.
bool namedPeerTaken(const PeerSocket &socket);
// What a line says of a peer the gate turned away.
std::string servedByStranger(const PeerSocket &socket);

// The user who serves a TCP connection, where it reached this machine
// (over the loopback, or at an address of its own): the owner of the
// server's side of this very connection in /proc/net/tcp or tcp6; false
// where it reached another machine, or where no line, or more than one,
// is that side. local says whether it reached this machine.
bool localListener(int fd, bool *local, uid_t *uid);

// Whether a folder is the user's, or root's where no one else can put in
// it what root did not, as none can in /tmp/.X11-unix, which is sticky.
bool trustedFolder(const std::string &path);
// Whether path lies inside folder: no step up out of it.
bool inside(const std::string &path, const std::string &folder);

#endif
