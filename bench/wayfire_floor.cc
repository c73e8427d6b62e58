// The floor under wayfire: one call of window-rules/list-views on the
// socket WAYFIRE_SOCKET names, its reply read whole and not parsed, and
// nothing printed.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

// Loops because a stream socket may hand over fewer bytes than asked for. End of file or an error
// before count bytes is a failure; a count of 0 succeeds without reading.
static bool
readFully(int fd, char *bytes, size_t count)
{
	for (size_t got = 0; got < count;) {
		ssize_t n = read(fd, bytes + got, count - got);
		if (n <= 0)
			return false;
		got += size_t(n);
	}
	return true;
}

int
main()
{
	const char *path = getenv("WAYFIRE_SOCKET");
	struct sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	// sun_path must also hold the terminating NUL, so a path of exactly its size is refused.
	if (path == NULL || strlen(path) >= sizeof address.sun_path)
		return 2;
	strcpy(address.sun_path, path);
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	if (fd < 0 || connect(fd, reinterpret_cast<struct sockaddr *>(&address),
	    sizeof address) != 0)
		return 2;
	std::string json = "{\"method\":\"window-rules/list-views\",\"data\":{}}";
	uint32_t length = uint32_t(json.size());
	// The 4-byte length in front counts the JSON alone, not itself.
	std::string request(reinterpret_cast<char *>(&length), 4);
	request += json;
	if (write(fd, request.data(), request.size()) != ssize_t(request.size()))
		return 2;
	unsigned char size[4];
	if (!readFully(fd, reinterpret_cast<char *>(size), 4))
		return 2;
	// The lowest byte comes first: 2, 1, 0, 0 gives 2 + 256 = 258.
	uint32_t replyLength = uint32_t(size[0]) | uint32_t(size[1]) << 8 |
	    uint32_t(size[2]) << 16 | uint32_t(size[3]) << 24;
	std::string reply(replyLength, '\0');
	if (!readFully(fd, &reply[0], replyLength))
		return 2;
	close(fd);
	return 0;
}
