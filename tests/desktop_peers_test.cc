// Every peer a run reaches passes one gate, however it was reached: the
// caller's own or root's, or it gets nothing of the caller's. Run as users
// of their own against another user's listeners at a display's path, at
// its abstract name and on the loopback, with Xauthority files that are
// not what they seem. The program runs in mount and network namespaces of
// its own (tests/CMakeLists.txt): /tmp/.X11-unix, the abstract names and
// the loopback are its alone.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/fake_compositor.h"
#include "tests/process.h"
#include "tests/x11_desktop.h"

namespace {

const uid_t stranger = 4242;
const std::string cookie = "0123456789abcdef";

double
seconds()
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct TimedRun {
	Finished f;
	double took;
};

// winseek as the user, stopped a little past the limit on every answer,
// so that a run that waits on what never answers fails by the limit, not
// by a test's time.
TimedRun
runTimed(uid_t user, const std::vector<std::string> &environment,
    const std::vector<std::string> &args)
{
	double before = seconds();
	Finished f = runAsUser(user, environment, args, 12);
	return {f, seconds() - before};
}

// An Xauthority file of one entry for the cookie: for the display numbered
// number on this host, or, wild, for every display anywhere.
std::string
xauthorityEntry(const std::string &number, bool wild)
{
	char host[256] = "";
	gethostname(host, sizeof host - 1);
	auto counted = [](const std::string &s) {
		return std::string(1, char(s.size() >> 8)) + char(s.size() & 0xff) + s;
	};
	std::string family = wild ? std::string("\xff\xff", 2) : std::string("\x01\x00", 2);
	return family + counted(wild ? "" : host) + counted(wild ? "" : number) +
	    counted("MIT-MAGIC-COOKIE-1") + counted(cookie);
}

void
writeFile(const std::string &path, const std::string &bytes, uid_t owner,
    mode_t mode)
{
	FILE *f = fopen(path.c_str(), "w");
	ASSERT_NE(f, nullptr) << path;
	fwrite(bytes.data(), 1, bytes.size(), f);
	fclose(f);
	EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
	EXPECT_EQ(chmod(path.c_str(), mode), 0);
}

// A listener, as user, at a socket's path, an abstract name ("@name") or
// a loopback TCP port ("tcp:port"), that takes what each connection
// sends, answers it with answer, and closes it.
struct Listener {
	pid_t process;
	int heard;	// what every connection brought, in the order they came
};

Listener
listenAs(uid_t user, const std::string &where, const std::string &answer = "")
{
	int ends[2];
	EXPECT_EQ(pipe(ends), 0);
	Listener l = {fork(), ends[0]};
	if (l.process != 0) {
		close(ends[1]);
		char ready;
		EXPECT_EQ(read(l.heard, &ready, 1), 1) << "the listener did not start";
		return l;
	}
	close(ends[0]);
	int s;
	bool bound;
	if (setgid(user) != 0 || setuid(user) != 0)
		_exit(1);
	if (where.compare(0, 4, "tcp:") == 0) {
		s = socket(AF_INET, SOCK_STREAM, 0);
		struct sockaddr_in a;
		memset(&a, 0, sizeof a);
		a.sin_family = AF_INET;
		a.sin_port = htons(uint16_t(atoi(where.c_str() + 4)));
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		int on = 1;
		setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
		bound = bind(s, reinterpret_cast<struct sockaddr *>(&a), sizeof a) == 0;
	} else {
		s = socket(AF_UNIX, SOCK_STREAM, 0);
		struct sockaddr_un a;
		memset(&a, 0, sizeof a);
		a.sun_family = AF_UNIX;
		bool abstract = where[0] == '@';
		memcpy(a.sun_path + (abstract ? 1 : 0), where.data() + (abstract ? 1 : 0),
		    where.size() - (abstract ? 1 : 0));
		bound = bind(s, reinterpret_cast<struct sockaddr *>(&a), socklen_t(
		    abstract ? offsetof(struct sockaddr_un, sun_path) + where.size() :
		    sizeof a)) == 0 && (abstract || chmod(where.c_str(), 0777) == 0);
	}
	if (!bound || listen(s, 8) != 0 || write(ends[1], "r", 1) != 1)
		_exit(1);
	for (;;) {
		int c = accept(s, NULL, NULL);
		std::string got;
		char buffer[4096];
		struct pollfd p = {c, POLLIN, 0};
		while (c >= 0 && poll(&p, 1, 300) > 0) {
			ssize_t n = read(c, buffer, sizeof buffer);
			if (n <= 0)
				break;
			got.append(buffer, size_t(n));
			if (!answer.empty() && write(c, answer.data(), answer.size()) < 0)
				break;
		}
		close(c);
		if (write(ends[1], got.data(), got.size()) < 0)
			_exit(1);
	}
}

std::string
stopListener(Listener *l)
{
	kill(l->process, SIGKILL);
	waitpid(l->process, NULL, 0);
	std::string heard;
	char buffer[4096];
	for (ssize_t n; (n = read(l->heard, buffer, sizeof buffer)) > 0;)
		heard.append(buffer, size_t(n));
	close(l->heard);
	return heard;
}

// A display number no server here holds.
int
freeDisplay(int from)
{
	for (int n = from;; n++) {
		std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
		if (access(lock.c_str(), F_OK) != 0 &&
		    access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0)
			return n;
	}
}

// Another user listens where the caller's display would be, by its path,
// by its abstract name alone, and on the loopback; the caller holds a
// cookie for it, exactly or as every display's. The listener gets no
// byte of the cookie, and the run says why in one line.
TEST(Peers, NoCookieReachesAnotherUsersListener)
{
	uid_t user = testUser();
	std::string home = usersFolder(user);
	int n = freeDisplay(600);
	std::string number = std::to_string(n);
	std::string path = "/tmp/.X11-unix/X" + number;
	const struct {
		std::string where, display, err;
	} rows[] = {
		{path, ":" + number, "winseek: display :" + number + ": cannot be "
		    "opened: served by another user (uid 4242), to whom no cookie is "
		    "sent, and connection refused or lost\n"},
		{"@" + path, ":" + number, "winseek: display :" + number + ": cannot "
		    "be opened: " + path + ": No such file or directory, and @" + path +
		    " is served by another user (uid 4242), not by this user or root\n"},
		{"tcp:" + std::to_string(6000 + n), "localhost:" + number,
		    "winseek: display localhost:" + number + ": cannot be opened: "
		    "served by another user (uid 4242), to whom no cookie is sent, and "
		    "connection refused or lost\n"},
	};
	for (const auto &row : rows) {
		for (bool wild : {false, true}) {
			SCOPED_TRACE(row.where + (wild ? ", a wildcard entry" : ", an exact entry"));
			writeFile(home + "/xauth", xauthorityEntry(number, wild), user, 0600);
			Listener l = listenAs(stranger, row.where);
			TimedRun r = runTimed(user, {"DISPLAY=" + row.display,
			    "XAUTHORITY=" + home + "/xauth"}, {"-p", "Backup"});
			std::string heard = stopListener(&l);
			EXPECT_EQ(r.f.status, 2);
			EXPECT_EQ(r.f.out, "");
			EXPECT_EQ(r.f.err, row.err);
			EXPECT_EQ(heard.find(cookie), std::string::npos) << "the cookie went out";
			unlink(path.c_str());
		}
	}
	removeTree(home);
}

// Where only the abstract name beside a display's path can be seen (a
// unit's private /tmp, a container), the caller's own server is reached
// there, named and found alike.
TEST(Peers, TheUsersOwnServerByItsAbstractNameAlone)
{
	uid_t user = testUser();
	XServer own = startXServerAs(user);
	Windows windows = putWindows(own.display, {"N:Abstract window"});
	unlink(("/tmp/.X11-unix/X" + own.display.substr(1)).c_str());
	for (bool named : {true, false}) {
		SCOPED_TRACE(named ? "named by DISPLAY" : "found from an empty environment");
		TimedRun r = runTimed(user, named ? std::vector<std::string>{"DISPLAY=" +
		    own.display} : std::vector<std::string>{}, {"-p", "Abstract"});
		EXPECT_EQ(r.f.out, "==>" + windows.pid + " Abstract window\n");
		EXPECT_EQ(r.f.status, 1);
		EXPECT_EQ(r.f.err, "");
	}
	stopProgram(&windows.fixture);
	stopXServer(&own);
}

// Root's X server, which wants a cookie, holding another user's window;
// the caller's Xauthority named, or found at ~/.Xauthority.
struct RootsServer {
	XServer server;
	Windows windows;
	std::string folder;
};

RootsServer
startRootsServer()
{
	RootsServer s;
	s.folder = usersFolder(0);
	int n = freeDisplay(650);
	writeFile(s.folder + "/auth", xauthorityEntry(std::to_string(n), false), 0, 0600);
	s.server = startXServer({":" + std::to_string(n), "-auth", s.folder + "/auth"});
	sessionEnvironment = {"XAUTHORITY=" + s.folder + "/auth"};
	s.windows = putWindows(s.server.display, {"N:Backup"});
	sessionEnvironment.clear();
	return s;
}

void
stopRootsServer(RootsServer *s)
{
	stopProgram(&s->windows.fixture);
	stopXServer(&s->server);
	removeTree(s->folder);
}

TEST(Peers, RootsServerWhoseCookieTheCallerHolds)
{
	uid_t user = testUser();
	RootsServer root = startRootsServer();
	std::string home = usersFolder(user);
	writeFile(home + "/.Xauthority", xauthorityEntry(root.server.display.substr(1),
	    false), user, 0600);
	TimedRun r = runTimed(user, {"DISPLAY=" + root.server.display, "HOME=" + home},
	    {"-p", "Backup"});
	EXPECT_EQ(r.f.out, "==>" + root.windows.pid + " Backup\n");
	EXPECT_EQ(r.f.status, 1);
	EXPECT_EQ(r.f.err, "");
	stopRootsServer(&root);
	removeTree(home);
}

// An Xauthority file that is a FIFO, a link to one being filled, or
// another user's gives no cookie, neither blocks nor feeds the run, and
// the line says which file and why; root's server then refuses.
TEST(Peers, XauthorityFilesThatAreNotTheCallers)
{
	uid_t user = testUser();
	RootsServer root = startRootsServer();
	std::string home = usersFolder(user), shared = usersFolder(stranger, true);
	ASSERT_EQ(mkfifo((home + "/fifo").c_str(), 0600), 0);
	ASSERT_EQ(chown((home + "/fifo").c_str(), user, user), 0);
	ASSERT_EQ(mkfifo((shared + "/filled").c_str(), 0644), 0);
	ASSERT_EQ(chown((shared + "/filled").c_str(), stranger, stranger), 0);
	writeFile(shared + "/theirs", xauthorityEntry(root.server.display.substr(1),
	    false), stranger, 0644);
	// The other user fills the FIFO with zeros for as long as it is read.
	Running filler = startProgram("/usr/bin/setpriv", asUser(stranger, {"sh",
	    "-c", "exec cat /dev/zero >\"$0\"", shared + "/filled"}), "");
	std::string refused = ", and the server refused: Authorization required, "
	    "but no authorization protocol specified\n";
	const struct {
		const char *what;
		std::string variable, file, why;
	} rows[] = {
		{"a FIFO", "XAUTHORITY=" + home + "/fifo", home + "/fifo",
		    "not a regular file"},
		{"~/.Xauthority linked to a FIFO being filled", "HOME=" + home,
		    home + "/.Xauthority", "not a regular file"},
		{"another user's file", "XAUTHORITY=" + shared + "/theirs",
		    shared + "/theirs", "owned by another user (uid 4242)"},
	};
	ASSERT_EQ(symlink((shared + "/filled").c_str(), (home + "/.Xauthority").c_str()), 0);
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		TimedRun r = runTimed(user, {"DISPLAY=" + root.server.display, row.variable},
		    {"-p", "Backup"});
		EXPECT_LT(r.took, 10.0);
		EXPECT_EQ(r.f.status, 2);
		EXPECT_EQ(r.f.out, "");
		EXPECT_EQ(r.f.err, "winseek: display " + root.server.display +
		    ": cannot be opened: no cookie taken from " + row.file + ": " +
		    row.why + refused);
	}
	stopProgram(&filler, SIGKILL);
	stopRootsServer(&root);
	removeTree(shared);
	removeTree(home);
}

// A link in /tmp/.X11-unix, where fs.protected_symlinks may be off, to a
// socket of the caller's that is no X server: no display, and the search
// finds the caller's one.
TEST(Peers, ALinkInTheX11FolderIsNoDisplay)
{
	uid_t user = testUser();
	std::string home = usersFolder(user);
	XServer own = startXServerAs(user);
	Windows windows = putWindows(own.display, {"N:Real one"});
	Listener decoy = listenAs(user, home + "/decoy");
	std::string link = "/tmp/.X11-unix/X" + std::to_string(freeDisplay(700));
	ASSERT_EQ(symlink((home + "/decoy").c_str(), link.c_str()), 0);
	TimedRun r = runTimed(user, {}, {"-p", "Real"});
	EXPECT_EQ(r.f.out, "==>" + windows.pid + " Real one\n");
	EXPECT_EQ(r.f.status, 1);
	EXPECT_EQ(r.f.err, "");
	EXPECT_EQ(stopListener(&decoy), "");
	unlink(link.c_str());
	stopProgram(&windows.fixture);
	stopXServer(&own);
	removeTree(home);
}

// An X server's refusal, in its own words, with escapes a terminal would
// obey: on winseek's one line, each control character a ?.
TEST(Peers, ARefusalReasonWithEscapesIsOneLine)
{
	uid_t user = testUser();
	std::string number = std::to_string(freeDisplay(750));
	std::string reason = "\x1b]0;owned\x07 \x1b[2J\nline";
	std::string refusal = std::string(1, '\0') + char(reason.size()) +
	    std::string("\x0b\x00\x00\x00", 4) + char((reason.size() + 3) / 4) + '\0' +
	    reason + std::string((4 - reason.size() % 4) % 4, '\0');
	Listener server = listenAs(user, "/tmp/.X11-unix/X" + number, refusal);
	TimedRun r = runTimed(user, {"DISPLAY=:" + number}, {});
	stopListener(&server);
	EXPECT_EQ(r.f.status, 2);
	EXPECT_EQ(r.f.out, "");
	EXPECT_EQ(r.f.err, "winseek: display :" + number + ": cannot be opened: "
	    "the server refused: ?]0;owned? ?[2J?line\n");
	unlink(("/tmp/.X11-unix/X" + number).c_str());
}

// A compositor's socket the caller names, another user's: refused before
// a byte is sent on it.
TEST(Peers, AnotherUsersSwaySocketNamed)
{
	uid_t user = testUser();
	std::string theirs = usersFolder(stranger, true);
	Listener sway = listenAs(stranger, theirs + "/sway.sock");
	TimedRun r = runTimed(user, {"SWAYSOCK=" + theirs + "/sway.sock"}, {"-p", "x"});
	EXPECT_EQ(stopListener(&sway), "");
	EXPECT_EQ(r.f.status, 2);
	EXPECT_EQ(r.f.out, "");
	EXPECT_EQ(r.f.err, "winseek: sway at " + theirs + "/sway.sock: served by "
	    "another user (uid 4242), not by this user or root\n");
	removeTree(theirs);
}

// Another user's X server, named by DISPLAY, started under a name that
// holds a newline and what a stat line would say next: its parent is the
// one the kernel gives, not the caller's compositor the name points to.
TEST(Peers, AProcessNameForgesNoParent)
{
	uid_t user = testUser();
	std::string runtime = usersFolder(user), names = usersFolder(0, true);
	FakeCompositor *sway = startFake(runtime + "/sway-ipc.1.sock", swayHeader,
	    {swayReply(R"({"type":"root","nodes":[{"type":"output",)"
	    R"("current_workspace":"1","nodes":[{"type":"workspace","name":"1",)"
	    R"("nodes":[{"id":1,"type":"con","name":"Editor","pid":41}]}]}]})")},
	    user);
	std::string forged = names + "/x) S " + std::to_string(sway->process) + "\n";
	ASSERT_EQ(symlink("/usr/bin/Xvfb", forged.c_str()), 0);
	std::string number = std::to_string(freeDisplay(800));
	Running xvfb = startProgram("/usr/bin/setpriv", asUser(stranger, {forged,
	    ":" + number, "-displayfd", "1", "-nolisten", "tcp"}), "");
	ASSERT_EQ(waitForLine(xvfb, ""), number);
	Windows windows = putWindows(":" + number, {"N:Theirs"});
	TimedRun r = runTimed(user, {"DISPLAY=:" + number,
	    "XDG_RUNTIME_DIR=" + runtime}, {});
	EXPECT_EQ(r.f.out, windows.pid + " Theirs\n");
	EXPECT_EQ(r.f.status, 0);
	EXPECT_EQ(r.f.err, "");
	stopProgram(&windows.fixture);
	stopProgram(&xvfb);
	stopFake(sway);
	removeTree(names);
	removeTree(runtime);
}

}
