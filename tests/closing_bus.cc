// A session bus that goes away in the middle of the first call: it takes
// a connection as a bus does (D-Bus's EXTERNAL authentication), answers
// the client's Hello with a name, and closes the
// connection once the call after it has come whole.
//
//   closing_bus PATH
//
// It listens at PATH, prints "ready" once it does, and serves one
// connection after another until its standard input closes.
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

// Reads until the buffer holds what ends, or the peer is gone.
static bool
readUntil(int fd, std::string *in, bool (*whole)(const std::string &))
{
	char chunk[4096];
	while (!whole(*in)) {
		ssize_t n = read(fd, chunk, sizeof chunk);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		in->append(chunk, size_t(n));
	}
	return true;
}

static bool
hasLine(const std::string &in)
{
	return in.find("\r\n") != std::string::npos;
}

// The length of the first message in, or 0 where it has not all come:
// a fixed 16 bytes, the header fields padded to 8, then the body.
static size_t
messageLength(const std::string &in)
{
	if (in.size() < 16)
		return 0;
	uint32_t body, fields;
	memcpy(&body, &in[4], 4);
	memcpy(&fields, &in[12], 4);
	size_t length = 16 + (size_t(fields) + 7) / 8 * 8 + body;
	return in.size() >= length ? length : 0;
}

static bool
hasMessage(const std::string &in)
{
	return messageLength(in) > 0;
}

static void
pad(std::string *m, size_t to)
{
	while (m->size() % to != 0)
		*m += '\0';
}

static void
add32(std::string *m, uint32_t v)
{
	pad(m, 4);
	m->append(reinterpret_cast<const char *>(&v), 4);
}

static void
addString(std::string *m, const std::string &s)
{
	add32(m, uint32_t(s.size()));
	*m += s;
	*m += '\0';
}

// A header field: its code, then a variant of one basic type.
static void
field(std::string *m, char code, char type)
{
	pad(m, 8);
	*m += code;
	*m += '\1';
	*m += type;
	*m += '\0';
}

// The bus's reply to Hello, in little-endian order: the name it gives.
static std::string
helloReply(uint32_t helloSerial)
{
	std::string fields;
	field(&fields, 5, 'u');
	add32(&fields, helloSerial);
	field(&fields, 6, 's');
	addString(&fields, ":1.1");
	field(&fields, 7, 's');
	addString(&fields, "org.freedesktop.DBus");
	field(&fields, 8, 'g');
	fields += "\1s";
	fields += '\0';
	std::string body;
	addString(&body, ":1.1");
	std::string m = "l\2\0\1";
	add32(&m, uint32_t(body.size()));
	add32(&m, 1);
	add32(&m, uint32_t(fields.size()));
	m += fields;
	pad(&m, 8);
	return m + body;
}

static void
converse(int fd)
{
	std::string in;
	// A NUL, then AUTH, maybe DATA and NEGOTIATE_UNIX_FD, then BEGIN, a
	// line each.
	for (;;) {
		if (!readUntil(fd, &in, hasLine))
			return;
		size_t end = in.find("\r\n");
		std::string line = in.substr(0, end);
		in.erase(0, end + 2);
		if (!line.empty() && line[0] == '\0')
			line.erase(0, 1);
		// AUTH EXTERNAL with the uid is taken at once; without it, it
		// asks for the DATA that sd-bus sends empty.
		const char *answer = NULL;
		const char *taken = "OK 0123456789abcdef0123456789abcdef\r\n";
		if (line == "AUTH EXTERNAL")
			answer = "DATA\r\n";
		else if (line.compare(0, 5, "AUTH ") == 0 ||
		    line.compare(0, 4, "DATA") == 0)
			answer = taken;
		else if (line == "NEGOTIATE_UNIX_FD")
			answer = "AGREE_UNIX_FD\r\n";
		else if (line == "BEGIN")
			break;
		else
			answer = "ERROR\r\n";
		if (write(fd, answer, strlen(answer)) < 0)
			return;
	}
	if (!readUntil(fd, &in, hasMessage))
		return;
	uint32_t serial;
	memcpy(&serial, &in[8], 4);
	std::string reply = helloReply(serial);
	if (write(fd, reply.data(), reply.size()) < 0)
		return;
	in.erase(0, messageLength(in));
	// Gone while the client waits on its call.
	if (readUntil(fd, &in, hasMessage))
		usleep(200000);
}

int
main(int argc, char *argv[])
{
	if (argc != 2) {
		fprintf(stderr, "usage: closing_bus PATH\n");
		return 2;
	}
	struct sockaddr_un address;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	snprintf(address.sun_path, sizeof address.sun_path, "%s", argv[1]);
	unlink(argv[1]);
	int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
	    listen(listener, 8) != 0) {
		perror("closing_bus");
		return 1;
	}
	printf("ready\n");
	fflush(stdout);
	for (;;) {
		struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0},
		    {listener, POLLIN, 0}};
		if (poll(fds, 2, -1) < 0 && errno != EINTR)
			break;
		if (fds[0].revents != 0)
			break;
		if (fds[1].revents == 0)
			continue;
		int fd = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
		if (fd < 0)
			continue;
		converse(fd);
		close(fd);
	}
	unlink(argv[1]);
	return 0;
}
