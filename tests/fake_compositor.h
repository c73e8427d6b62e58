// A stand-in for a compositor's IPC socket: it answers one connection
// after another with the replies given, in turn, then stops listening. A
// reply of "(silent)" is never sent; one that starts "(trickle)" is sent
// a byte every 2 seconds.
#ifndef WINSEEK_TESTS_FAKE_COMPOSITOR_H
#define WINSEEK_TESTS_FAKE_COMPOSITOR_H

#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

// How the compositor knows a request has come whole.
// wayfire's: a little-endian u32 length, then that many bytes.
enum Request { swayHeader, untilNewline, anyBytes, lengthPrefixed };

struct FakeCompositor {
	std::string path;
	int listener;
	std::thread serving;	// where this process serves
	pid_t process;		// where a process of the owner's does
};

// Serves at path: from this process, or, where owner is not 0, from a
// process of the owner's own, so that the kernel says the owner serves
// it, as a compositor of that user's does.
FakeCompositor *startFake(const std::string &path, Request request,
    const std::vector<std::string> &replies, uid_t owner = 0);
void stopFake(FakeCompositor *fake);

// A GET_TREE reply as sway frames it.
std::string swayReply(const std::string &json);
// A reply as wayfire frames it.
std::string wayfireReply(const std::string &json);

#endif
