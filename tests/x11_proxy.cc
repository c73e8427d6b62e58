// Stands between winseek and a real X server and changes one field of one
// reply, leaving the rest of the stream as the server sent it: an X server
// that lies, for the tests.
//
//   x11_proxy DISPLAY CHANGE
//
// It takes a display number of its own, prints "display :N" once it
// listens there, and forwards each connection made to it to DISPLAY, one
// at a time, until its standard input closes. In each connection it makes
// CHANGE once, to the first reply it fits:
//   client-list       _NET_CLIENT_LIST claims 2^28 more windows than sent
//   title             a title (_NET_WM_NAME or WM_NAME) claims 64 more bytes
//   root-children     the root's QueryTree claims 65,535 children
//   frame-children    another window's QueryTree, with children, claims
//                     one more
//   client-ids        X-Resource's QueryClientIds claims 1,000 more ids
//   client-id-length  its first id claims a value of 2 GiB
//   sequence          a title's reply comes with a sequence number 16,384
//                     ahead
//   cut               the connection is cut in the middle of a title's reply
//   stall             nothing more is sent from a title's reply on
//   trickle           from a title's reply on, one byte every 2 seconds
//   slow              each answer held 2 seconds: the replies to what the
//                     client asked since it last heard from the server
//                     come whole, but that much later, as from a server
//                     under load
//   lag               each answer held 300 ms, as over a long link
//   slow-each         each reply held 2 seconds after the one before it:
//                     never silent for long, and never done
//   huge              the first reply claims 1.5 GiB more, and that much
//                     follows it
//   flood             from the first reply on, events and no reply: 3 GiB
//                     of them, then nothing
//   setup-vendor      the setup claims a vendor's name of 65,535 bytes
//   setup-screens     the setup claims 255 screens
//   setup-depths      the first screen claims 255 depths
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <string>

enum { getPropertyOpcode = 20, queryTreeOpcode = 15, internAtomOpcode = 16,
    queryExtensionOpcode = 98, queryClientIdsMinor = 4, wmNameAtom = 39 };

struct Request {
	uint8_t opcode, minor;
	uint32_t window, property;
	std::string name;	// of an atom or an extension
};

// One connection: what the client has asked, and what the server said
// that the change needs.
struct Conversation {
	int client, server;
	std::string fromClient, fromServer;
	bool clientSetUp, serverSetUp, changed, stalled, trickling;
	bool asked;		// the client asked since the server last spoke
	bool flooding;		// huge or flood: what is sent is the proxy's own
	std::string trickle;	// what is still to go, a byte at a time
	uint16_t sequence;
	std::map<uint16_t, Request> requests;
	std::map<uint32_t, std::string> atomNames;
	uint8_t resourceOpcode;
	uint32_t root;
};

static std::string change;
static int display;
static std::string lockPath, socketPath;

static uint16_t
get16(const std::string &s, size_t at)
{
	uint16_t v;
	memcpy(&v, &s[at], 2);
	return v;
}

static uint32_t
get32(const std::string &s, size_t at)
{
	uint32_t v;
	memcpy(&v, &s[at], 4);
	return v;
}

static void
put16(std::string *s, size_t at, uint16_t v)
{
	memcpy(&(*s)[at], &v, 2);
}

static void
put32(std::string *s, size_t at, uint32_t v)
{
	memcpy(&(*s)[at], &v, 4);
}

static bool
sendAll(int fd, const char *data, size_t size)
{
	while (size > 0) {
		ssize_t n = write(fd, data, size);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		data += n;
		size -= size_t(n);
	}
	return true;
}

static size_t
padded(size_t n)
{
	return (n + 3) / 4 * 4;
}

// Notes every whole request the client has sent; the bytes themselves go
// on unchanged.
static void
readRequests(Conversation *c)
{
	std::string &in = c->fromClient;
	size_t at = 0;
	if (!c->clientSetUp) {
		if (in.size() < 12)
			return;
		size_t setup = 12 + padded(get16(in, 6)) + padded(get16(in, 8));
		if (in.size() < setup)
			return;
		c->clientSetUp = true;
		at = setup;
	}
	while (in.size() - at >= 4) {
		size_t length = size_t(get16(in, at + 2)) * 4;
		if (length == 0) {
			if (in.size() - at < 8)
				break;
			length = size_t(get32(in, at + 4)) * 4;
		}
		if (length < 4 || in.size() - at < length)
			break;
		Request r = {uint8_t(in[at]), uint8_t(in[at + 1]), 0, 0, ""};
		if (length >= 8)
			r.window = get32(in, at + 4);
		if (length >= 12)
			r.property = get32(in, at + 8);
		if ((r.opcode == internAtomOpcode || r.opcode == queryExtensionOpcode) &&
		    length >= 8 && 8 + size_t(get16(in, at + 4)) <= length)
			r.name = in.substr(at + 8, get16(in, at + 4));
		c->requests[++c->sequence] = r;
		at += length;
	}
	in.erase(0, at);
}

static bool
isTitle(const Conversation &c, const Request &r)
{
	if (r.opcode != getPropertyOpcode)
		return false;
	auto name = c.atomNames.find(r.property);
	return r.property == wmNameAtom ||
	    (name != c.atomNames.end() && name->second == "_NET_WM_NAME");
}

// Makes the change to one whole reply, where it fits. Returns how many of
// its bytes are to be sent: fewer than all where the connection is to be
// cut.
static size_t
changeReply(Conversation *c, const Request &r, std::string *reply)
{
	bool title = isTitle(*c, r) && reply->at(1) == 8 && get32(*reply, 16) > 0;
	auto name = c->atomNames.find(r.property);
	bool clientList = r.opcode == getPropertyOpcode &&
	    name != c->atomNames.end() && name->second == "_NET_CLIENT_LIST";
	bool clientIds = c->resourceOpcode != 0 && r.opcode == c->resourceOpcode &&
	    r.minor == queryClientIdsMinor;
	bool tree = r.opcode == queryTreeOpcode;

	c->changed = true;
	if (change == "huge" || change == "flood") {
		c->flooding = true;
		return 0;
	} else if (change == "client-list" && clientList) {
		put32(reply, 16, get32(*reply, 16) + (1u << 28));
	} else if (change == "title" && title) {
		put32(reply, 16, get32(*reply, 16) + 64);
	} else if (change == "root-children" && tree && r.window == c->root) {
		put16(reply, 16, 65535);
	} else if (change == "frame-children" && tree && r.window != c->root &&
	    get16(*reply, 16) > 0) {
		put16(reply, 16, uint16_t(get16(*reply, 16) + 1));
	} else if (change == "client-ids" && clientIds) {
		put32(reply, 8, get32(*reply, 8) + 1000);
	} else if (change == "client-id-length" && clientIds &&
	    get32(*reply, 8) > 0) {
		put32(reply, 32 + 8, 0x80000000u);
	} else if (change == "sequence" && title) {
		put16(reply, 2, uint16_t(get16(*reply, 2) + 16384));
	} else if (change == "cut" && title) {
		return 16;
	} else if (change == "stall" && title) {
		c->stalled = true;
		return 0;
	} else if (change == "trickle" && title) {
		c->trickling = true;
		c->trickle = *reply;
		return 0;
	} else {
		c->changed = false;
	}
	return reply->size();
}

// What a server that means to swell its client sends in place of a reply:
// the reply claiming 1.5 GiB more, and all of it; or 3 GiB of events.
// Then the connection ends, however far the client read.
static bool
flood(Conversation *c, std::string reply)
{
	std::string chunk(1 << 20, '\0');
	size_t chunks = 3 << 10;
	if (change == "huge") {
		put32(&reply, 4, get32(reply, 4) + (3u << 27));
		if (!sendAll(c->client, reply.data(), reply.size()))
			return false;
		chunks = 3 << 9;
	} else {
		// KeymapNotify, which carries no sequence number.
		for (size_t at = 0; at < chunk.size(); at += 32)
			chunk[at] = 11;
	}
	for (size_t i = 0; i < chunks; i++) {
		if (!sendAll(c->client, chunk.data(), chunk.size()))
			return false;
	}
	return false;
}

// Sends on what the server has said, whole packets at a time, changed
// where the change fits. Returns false once the connection is to end.
static bool
forwardReplies(Conversation *c)
{
	std::string &in = c->fromServer;
	if (!c->serverSetUp) {
		if (in.size() < 8 || in.size() < 8 + size_t(get16(in, 6)) * 4)
			return true;
		size_t setup = 8 + size_t(get16(in, 6)) * 4;
		// The first screen's root, past the vendor and the pixmap formats.
		size_t screen = 0;
		if (in[0] == 1 && setup >= 40) {
			screen = 40 + padded(get16(in, 24)) + 8 * uint8_t(in[29]);
			if (screen + 40 <= setup)
				c->root = get32(in, screen);
		}
		c->changed = screen != 0;
		if (change == "setup-vendor" && screen != 0)
			put16(&in, 24, 65535);
		else if (change == "setup-screens" && screen != 0)
			in[28] = char(255);
		else if (change == "setup-depths" && screen + 40 <= setup)
			in[screen + 39] = char(255);
		else
			c->changed = false;
		if (!sendAll(c->client, in.data(), setup))
			return false;
		in.erase(0, setup);
		c->serverSetUp = true;
	}
	if (c->trickling) {
		c->trickle += in;
		in.clear();
	}
	while (!c->stalled && !c->trickling && in.size() >= 32) {
		uint8_t type = uint8_t(in[0]) & 0x7f;
		size_t length = 32;
		if (type == 1 || type == 35)
			length += size_t(get32(in, 4)) * 4;
		if (in.size() < length)
			break;
		std::string packet = in.substr(0, length);
		in.erase(0, length);
		size_t sent = length;
		if (type == 1) {
			auto asked = c->requests.find(get16(packet, 2));
			Request r = asked != c->requests.end() ? asked->second : Request();
			if (r.opcode == internAtomOpcode)
				c->atomNames[get32(packet, 8)] = r.name;
			if (r.opcode == queryExtensionOpcode && r.name == "X-Resource" &&
			    packet[8] != 0)
				c->resourceOpcode = uint8_t(packet[9]);
			if (!c->changed)
				sent = changeReply(c, r, &packet);
			if (change == "slow-each")
				poll(NULL, 0, 2000);
		}
		if (!sendAll(c->client, packet.data(), sent))
			return false;
		if (c->flooding)
			return flood(c, packet);
		if (sent < length && !c->stalled && !c->trickling)
			return false;
	}
	if (c->trickling) {
		c->trickle += in;
		in.clear();
	}
	return true;
}

static int
connectUpstream(const char *name)
{
	const char *number = strchr(name, ':');
	if (number == NULL)
		return -1;
	struct sockaddr_un address;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d",
	    atoi(number + 1));
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

// A lock whose holder has died, as an X server judges one.
static bool
lockIsStale(const std::string &path)
{
	FILE *f = fopen(path.c_str(), "r");
	if (f == NULL)
		return false;
	int pid = 0;
	bool read = fscanf(f, "%d", &pid) == 1;
	fclose(f);
	return read && pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

static void
stop(int)
{
	unlink(socketPath.c_str());
	unlink(lockPath.c_str());
	_exit(1);
}

// A display number no X server holds: its lock file taken as an X server
// takes it, so that none starts on it while the proxy runs.
static int
listenOnFreeDisplay()
{
	mkdir("/tmp/.X11-unix", 01777);
	for (display = 600; display < 1000; display++) {
		lockPath = "/tmp/.X" + std::to_string(display) + "-lock";
		int lock = open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
		if (lock < 0 && lockIsStale(lockPath)) {
			unlink(lockPath.c_str());
			lock = open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
		}
		if (lock < 0)
			continue;
		dprintf(lock, "%10d\n", int(getpid()));
		close(lock);
		socketPath = "/tmp/.X11-unix/X" + std::to_string(display);
		unlink(socketPath.c_str());
		struct sockaddr_un address;
		memset(&address, 0, sizeof address);
		address.sun_family = AF_UNIX;
		snprintf(address.sun_path, sizeof address.sun_path, "%s",
		    socketPath.c_str());
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		// Any user may connect, as to an X server's socket.
		if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
		    chmod(socketPath.c_str(), 0777) == 0 && listen(fd, 16) == 0)
			return fd;
		close(fd);
		unlink(lockPath.c_str());
	}
	return -1;
}

// Both ways, until either side closes or the proxy is asked to stop.
// Returns false once it is asked to stop.
static bool
converse(int client, int server)
{
	Conversation c = Conversation();
	c.client = client;
	c.server = server;
	char buffer[65536];
	for (;;) {
		struct pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0},
		    {client, POLLIN, 0}, {server, short(c.stalled ? 0 : POLLIN), 0}};
		int ready = poll(fds, 3, c.trickling ? 2000 : -1);
		if (ready < 0 && errno != EINTR)
			return false;
		if (ready == 0 && !c.trickle.empty()) {
			if (!sendAll(client, c.trickle.data(), 1))
				return true;
			c.trickle.erase(0, 1);
			continue;
		}
		if (fds[0].revents != 0)
			return false;
		if (fds[1].revents != 0) {
			ssize_t n = read(client, buffer, sizeof buffer);
			if (n <= 0 || !sendAll(server, buffer, size_t(n)))
				return true;
			c.fromClient.append(buffer, size_t(n));
			readRequests(&c);
			c.asked = true;
		}
		if (fds[2].revents != 0) {
			if (change == "slow" && c.asked)
				poll(NULL, 0, 2000);
			if (change == "lag" && c.asked)
				poll(NULL, 0, 300);
			c.asked = false;
			ssize_t n = read(server, buffer, sizeof buffer);
			if (n <= 0)
				return true;
			c.fromServer.append(buffer, size_t(n));
			if (!forwardReplies(&c))
				return true;
		}
	}
}

int
main(int argc, char *argv[])
{
	if (argc != 3) {
		fprintf(stderr, "usage: x11_proxy DISPLAY CHANGE\n");
		return 2;
	}
	change = argv[2];
	int listening = listenOnFreeDisplay();
	if (listening < 0) {
		fprintf(stderr, "x11_proxy: no display number is free\n");
		return 1;
	}
	signal(SIGTERM, stop);
	signal(SIGINT, stop);
	signal(SIGHUP, stop);
	signal(SIGPIPE, SIG_IGN);
	printf("display :%d\n", display);
	fflush(stdout);
	for (bool going = true; going;) {
		struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0},
		    {listening, POLLIN, 0}};
		if (poll(fds, 2, -1) < 0 && errno != EINTR)
			break;
		if (fds[0].revents != 0)
			break;
		if (fds[1].revents == 0)
			continue;
		int client = accept4(listening, NULL, NULL, SOCK_CLOEXEC);
		if (client < 0)
			continue;
		int server = connectUpstream(argv[1]);
		if (server >= 0)
			going = converse(client, server);
		close(client);
		if (server >= 0)
			close(server);
	}
	close(listening);
	unlink(socketPath.c_str());
	unlink(lockPath.c_str());
	return 0;
}
