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
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/mount.h>

#include "tests/fake_compositor.h"
#include "tests/process.h"
#include "tests/sanitizers.h"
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
	} else if (where.compare(0, 5, "tcp6:") == 0 ||
	    where.compare(0, 11, "tcp-mapped:") == 0) {
		// The IPv6 wildcard alone, or the loopback's IPv4 address
		// mapped into IPv6, on a socket that takes IPv4 too.
		bool mapped = where[3] == '-';
		s = socket(AF_INET6, SOCK_STREAM, 0);
		struct sockaddr_in6 a;
		memset(&a, 0, sizeof a);
		a.sin6_family = AF_INET6;
		a.sin6_port = htons(uint16_t(atoi(where.c_str() + where.find(':') + 1)));
		if (mapped)
			inet_pton(AF_INET6, "::ffff:127.0.0.1", &a.sin6_addr);
		int only = mapped ? 0 : 1, on = 1;
		setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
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
// socket of the caller's that is no X server; or a hard link to one, as
// another user may make to a socket open to all on the same file system:
// no display, and the search finds the caller's one.
TEST(Peers, ALinkInTheX11FolderIsNoDisplay)
{
	uid_t user = testUser();
	std::string home = usersFolder(user);
	XServer own = startXServerAs(user);
	Windows windows = putWindows(own.display, {"N:Real one"});
	const struct {
		const char *what;
		std::string decoy;
		bool hard;
	} rows[] = {
		{"a link", home + "/decoy", false},
		{"a hard link", "/tmp/.X11-unix/decoy", true},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Listener decoy = listenAs(user, row.decoy);
		std::string link = "/tmp/.X11-unix/X" + std::to_string(freeDisplay(700));
		int linked;
		if (row.hard)
			linked = ::link(row.decoy.c_str(), link.c_str());
		else
			linked = symlink(row.decoy.c_str(), link.c_str());
		EXPECT_EQ(linked, 0) << strerror(errno);
		TimedRun r = runTimed(user, {}, {"-p", "Real"});
		EXPECT_EQ(r.f.out, "==>" + windows.pid + " Real one\n");
		EXPECT_EQ(r.f.status, 1);
		EXPECT_EQ(r.f.err, "");
		EXPECT_EQ(stopListener(&decoy), "");
		unlink(link.c_str());
		unlink(row.decoy.c_str());
	}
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


// Root's IPv6 wildcard, IPv6 alone, beside another user's listener on the
// loopback's IPv4 address mapped into IPv6, on the same port: the kernel
// lets both bind, and only the other user's can take what comes to the
// mapped address. Whichever comes first in /proc/net/tcp6, the cookie goes
// only where the connection itself is served by the caller or root; so
// several numbers, as the tables' order varies with the port.
TEST(Peers, NoCookieToAMappedListenerBesideRootsIPv6Wildcard)
{
	uid_t user = testUser();
	std::string home = usersFolder(user);
	for (int n = 660; n < 666; n++) {
		std::string number = std::to_string(n), port = std::to_string(6000 + n);
		SCOPED_TRACE("display " + number);
		writeFile(home + "/xauth", xauthorityEntry(number, true), user, 0600);
		Listener roots = listenAs(0, "tcp6:" + port);
		Listener theirs = listenAs(stranger, "tcp-mapped:" + port);
		TimedRun r = runTimed(user, {"DISPLAY=::ffff:127.0.0.1:" + number,
		    "XAUTHORITY=" + home + "/xauth"}, {"-p", "Backup"});
		std::string heard = stopListener(&theirs);
		stopListener(&roots);
		EXPECT_EQ(heard.find(cookie), std::string::npos) << "the cookie went out";
		EXPECT_EQ(r.f.status, 2);
		EXPECT_EQ(r.f.out, "");
		EXPECT_EQ(r.f.err, "winseek: display ::ffff:127.0.0.1:" + number +
		    ": cannot be opened: served by another user (uid 4242), to whom no "
		    "cookie is sent, and connection refused or lost\n");
	}
	removeTree(home);
}

// This namespace's own resolver configuration, in place of the machine's
// while it lives.
struct Resolver {
	std::string folder;
	int silent = -1;	// a name server that hears and never answers
};

Resolver
useResolver(const std::string &nsswitch, const std::string &resolvConf,
    const std::string &hosts = "127.0.0.1 localhost\n")
{
	Resolver r;
	r.folder = usersFolder(0, true);
	writeFile(r.folder + "/nsswitch.conf", nsswitch, 0, 0644);
	writeFile(r.folder + "/resolv.conf", resolvConf, 0, 0644);
	writeFile(r.folder + "/hosts", hosts, 0, 0644);
	EXPECT_EQ(mount((r.folder + "/nsswitch.conf").c_str(), "/etc/nsswitch.conf",
	    NULL, MS_BIND, NULL), 0);
	EXPECT_EQ(mount((r.folder + "/resolv.conf").c_str(), "/etc/resolv.conf",
	    NULL, MS_BIND, NULL), 0);
	EXPECT_EQ(mount((r.folder + "/hosts").c_str(), "/etc/hosts", NULL, MS_BIND,
	    NULL), 0);
	r.silent = socket(AF_INET, SOCK_DGRAM, 0);
	struct sockaddr_in a;
	memset(&a, 0, sizeof a);
	a.sin_family = AF_INET;
	a.sin_port = htons(53);
	inet_pton(AF_INET, "127.0.0.53", &a.sin_addr);
	EXPECT_EQ(bind(r.silent, reinterpret_cast<struct sockaddr *>(&a), sizeof a), 0);
	return r;
}

void
stopResolver(Resolver *r)
{
	umount("/etc/nsswitch.conf");
	umount("/etc/resolv.conf");
	umount("/etc/hosts");
	close(r->silent);
	removeTree(r->folder);
}

// A DISPLAY whose host cannot be looked up: the line names the host and
// says why in the resolver's words; and where the name server never
// answers and resolv.conf would have the lookup wait minutes, the run
// waits no longer than for any other peer.
TEST(Peers, ADisplaysHostThatCannotBeLookedUp)
{
	uid_t user = testUser();
	const struct {
		const char *what;
		std::string nsswitch, why;
		double longest;
	} rows[] = {
		{"no such host", "hosts: files\n", "Name or service not known", 5},
		{"a name server that never answers", "hosts: dns\n",
		    "its name lookup was silent for 10 seconds", 11},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Resolver resolver = useResolver(row.nsswitch,
		    "nameserver 127.0.0.53\noptions timeout:30 attempts:5\n");
		TimedRun r = runTimed(user, {"DISPLAY=nowhere.invalid:0"}, {"-p", "x"});
		stopResolver(&resolver);
		EXPECT_LT(r.took, row.longest);
		EXPECT_EQ(r.f.status, 2);
		EXPECT_EQ(r.f.out, "");
		EXPECT_EQ(r.f.err, "winseek: display nowhere.invalid:0: cannot be "
		    "opened: nowhere.invalid:6000: " + row.why + "\n");
	}
}

// localhost is [::1] and 127.0.0.1: another user listens on the first,
// the caller's server on the second. The caller's is the one reached, and
// the other user's hears no cookie.
TEST(Peers, LocalhostIsTheCallersWhereAnotherUserListensFirst)
{
	uid_t user = testUser();
	std::string home = usersFolder(user);
	int n = freeDisplay(670);
	std::string number = std::to_string(n), port = std::to_string(6000 + n);
	writeFile(home + "/xauth", xauthorityEntry(number, true), user, 0600);
	Resolver resolver = useResolver("hosts: files\n", "",
	    "::1 localhost\n127.0.0.1 localhost\n");
	std::string reason = "the caller's own";
	std::string refusal = std::string(1, '\0') + char(reason.size()) +
	    std::string("\x0b\x00\x00\x00", 4) + char((reason.size() + 3) / 4) + '\0' +
	    reason + std::string((4 - reason.size() % 4) % 4, '\0');
	Listener theirs = listenAs(stranger, "tcp6:" + port);
	Listener own = listenAs(user, "tcp:" + port, refusal);
	TimedRun r = runTimed(user, {"DISPLAY=localhost:" + number,
	    "XAUTHORITY=" + home + "/xauth"}, {"-p", "Backup"});
	std::string heard = stopListener(&theirs);
	std::string ownHeard = stopListener(&own);
	stopResolver(&resolver);
	EXPECT_EQ(heard, "");
	EXPECT_NE(ownHeard.find(cookie), std::string::npos) << "the cookie did not go";
	EXPECT_EQ(r.f.status, 2);
	EXPECT_EQ(r.f.out, "");
	EXPECT_EQ(r.f.err, "winseek: display localhost:" + number + ": cannot be "
	    "opened: the server refused: the caller's own\n");
	removeTree(home);
}

// A title of raw bytes that are C1 controls, not UTF-8, as another user's
// X server shared with the caller may hold: no byte of no character, and
// no control, reaches the terminal.
TEST(Peers, ATitleOfRawC1BytesReachesNoTerminal)
{
	uid_t user = testUser();
	// Numbers of the test's own, above those X servers and compositors
	// take for themselves, which they look for in /tmp beside the tests'.
	XServer theirs = startXServerAs(stranger,
	    {":" + std::to_string(freeDisplay(720))});
	Windows windows = putWindows(theirs.display,
	    {"N:\\x9b" "2J\\x9b" "31m\\x9d" "0;owned\\x07 Backup"});
	TimedRun r = runTimed(user, {"DISPLAY=" + theirs.display}, {});
	EXPECT_EQ(r.f.out, windows.pid + " \xef\xbf\xbd" "2J\xef\xbf\xbd" "31m"
	    "\xef\xbf\xbd" "0;owned? Backup\n");
	EXPECT_EQ(r.f.status, 0);
	EXPECT_EQ(r.f.err, "");
	stopProgram(&windows.fixture);
	stopXServer(&theirs);
}

// Root's X server, which any local client may use (xhost +local:, as
// guides for containers put it), serving another user's session; the
// caller's ~/.Xauthority still names the number from an old session of
// its own. A stale entry ties nothing: from an empty environment, the
// other user's window is never the caller's.
TEST(Peers, RootsDisplayWithAStaleCookieIsNotTheCallers)
{
	uid_t user = testUser();
	std::string home = usersFolder(user);
	int n = freeDisplay(680);
	XServer roots = startXServer({":" + std::to_string(n)});
	Windows windows = putWindows(roots.display, {"N:Backup"});
	writeFile(home + "/.Xauthority", xauthorityEntry(std::to_string(n), false),
	    user, 0600);
	TimedRun r = runTimed(user, {"HOME=" + home}, {"-p", "Backup"});
	EXPECT_EQ(r.f.out, "");
	EXPECT_EQ(r.f.status, 2);
	EXPECT_EQ(r.f.err, "winseek: desktop session: none found: the environment "
	    "names none, no service manager answers at /run/user/" +
	    std::to_string(user) + "/bus, and no desktop of this user's answers in "
	    "/run/user/" + std::to_string(user) + " or /tmp/.X11-unix; passed over: "
	    "X display :" + std::to_string(n) + ": served by root, and no session of "
	    "this user's that is active or online is on it: name one, as "
	    "DISPLAY=:0, or WAYLAND_DISPLAY=wayland-0 with its compositor's "
	    "SWAYSOCK, HYPRLAND_INSTANCE_SIGNATURE, NIRI_SOCKET, WAYFIRE_SOCKET, "
	    "or XDG_CURRENT_DESKTOP\n");
	stopProgram(&windows.fixture);
	stopXServer(&roots);
	removeTree(home);
}

// Another user's X server, which lets clients in without a cookie (as
// xhost +si:localuser does), through a proxy of theirs that swells or
// stalls what it sends. Whatever it sends, the run holds only so much,
// takes only so long, and ends with status 2 and one line naming it.
struct CostlyServer {
	const char *change;
	int fromDisplay;	// the first number its server may take
	// After "winseek: display :N: "; "" where the words are those of
	// whichever allocation met the cap first, XCB's or the run's own.
	std::string why;
	double longest;		// seconds
	long mostKib;		// the run's peak, as the kernel counts it
	bool memory;		// a bound in memory, which the sanitizers own
	const char *reason;
};

void
expectRunBounded(const CostlyServer &row)
{
	SCOPED_TRACE(row.reason);
#ifdef WINSEEK_ASAN
	if (row.memory)
		GTEST_SKIP() << "AddressSanitizer's allocator, not the run, owns memory here";
#endif
	uid_t user = testUser();
	XServer theirs = startXServerAs(stranger,
	    {":" + std::to_string(freeDisplay(row.fromDisplay))});
	Windows windows = putWindows(theirs.display, {"-n", "60", "N:Window "});
	Running proxy = startProgram("/usr/bin/setpriv", asUser(stranger,
	    {reachable(X11_PROXY_PATH), theirs.display, row.change}), "");
	std::string display = waitForLine(proxy, "display ").substr(8);
	ASSERT_FALSE(display.empty()) << "the proxy did not start";
	double before = seconds();
	Finished f = runAsUser(user, {"DISPLAY=" + display}, {"-p", "Backup"},
	    row.longest + 15);
	double took = seconds() - before;
	stopProgram(&proxy);
	EXPECT_LT(took, row.longest);
	EXPECT_LT(f.peakKib, row.mostKib);
	EXPECT_EQ(f.status, 2);
	EXPECT_EQ(f.out, "");
	if (!row.why.empty()) {
		EXPECT_EQ(f.err, "winseek: display " + display + ": " + row.why + "\n");
	}
	std::string named = "winseek: display " + display + ": ";
	EXPECT_EQ(f.err.compare(0, named.size(), named), 0) << f.err;
	EXPECT_EQ(linesOf(f.err).size(), 1u) << f.err;
	stopProgram(&windows.fixture);
	stopXServer(&theirs);
}

TEST(Peers, AnotherUsersServerSwellsTheRunOnlySoFar)
{
	const CostlyServer rows[] = {
		{"huge", 740, "", 5, 200 << 10, true,
		    "a first reply that claims 1.5 GiB, and sends it: past the cap, "
		    "XCB cannot take it"},
		{"flood", 740, "", 12, 1300 << 10, true,
		    "3 GiB of events and no reply: XCB's queue grows to the cap, and "
		    "the silence limit ends the run"},
	};
	for (const CostlyServer &row : rows)
		expectRunBounded(row);
}

TEST(Peers, AnotherUsersServerThatNeverFinishesMeetsTheRunsLimit)
{
	expectRunBounded({"slow-each", 760, "not done within the run's limit of 30 "
	    "seconds", 32, 200 << 10, false, "each answer two seconds after the "
	    "last, 60 windows to walk"});
}

// A reply within the size a reply may have, every byte of it legal JSON,
// whose parse would hold more than the run may: on the caller's own
// socket, and on another user's that root names. The run ends with the
// line that names the peer, never by a signal.
TEST(Peers, AReplyPastTheCapOnceParsedEndsWithItsLine)
{
#ifdef WINSEEK_ASAN
	GTEST_SKIP() << "AddressSanitizer's allocator, not the run, owns memory here";
#endif
	uid_t user = testUser();
	std::string zeros = "[";
	for (size_t i = 0; i < (63u << 20) / 2; i++)
		zeros += "0,";
	zeros += "0]";
	const struct {
		uid_t caller, owner;
		const char *what;
	} rows[] = {
		{user, user, "the caller's own socket"},
		{0, stranger, "another user's socket, named by root"},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		std::string folder = usersFolder(row.owner, row.owner != row.caller);
		std::string path = folder + "/sway.sock";
		FakeCompositor *sway = startFake(path, swayHeader, {swayReply(zeros)},
		    row.owner);
		Finished f = runAsUser(row.caller, {"SWAYSOCK=" + path}, {"-p", "x"}, 60);
		stopFake(sway);
		EXPECT_EQ(f.status, 2);
		EXPECT_EQ(f.out, "");
		EXPECT_EQ(f.err, "winseek: sway: out of memory (the run takes at most "
		    "1024 MiB more than it started with)\n");
		EXPECT_LT(f.peakKib, 1300 << 10);
		removeTree(folder);
	}
}

// The caller hands the run SIGALRM blocked, or ignored, as some
// supervisors and runtimes leave it: an X server that takes the
// connection and never answers still ends the run by the silence limit.
TEST(Peers, AnXServerThatNeverAnswersWhateverTheSignalMask)
{
	uid_t user = testUser();
	XServer theirs = startXServerAs(stranger,
	    {":" + std::to_string(freeDisplay(770))});
	XServer own = startXServerAs(user, {":" + std::to_string(freeDisplay(780))});
	Windows grabbing = putWindows(own.display, {"--grab", "N:Grabbing"});
	kill(theirs.process.pid, SIGSTOP);
	const struct {
		const char *what;
		std::string display;
		bool ignored;
	} rows[] = {
		{"another user's server, stopped; SIGALRM blocked", theirs.display, false},
		{"the caller's own, grabbed; SIGALRM blocked", own.display, false},
		{"the caller's own, grabbed; SIGALRM ignored", own.display, true},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		sigset_t alarm, before;
		sigemptyset(&alarm);
		sigaddset(&alarm, SIGALRM);
		struct sigaction ignore, was;
		memset(&ignore, 0, sizeof ignore);
		ignore.sa_handler = SIG_IGN;
		if (row.ignored)
			sigaction(SIGALRM, &ignore, &was);
		else
			sigprocmask(SIG_BLOCK, &alarm, &before);
		TimedRun r = runTimed(user, {"DISPLAY=" + row.display}, {"-p", "x"});
		if (row.ignored)
			sigaction(SIGALRM, &was, NULL);
		else
			sigprocmask(SIG_SETMASK, &before, NULL);
		EXPECT_LT(r.took, 11.0);
		EXPECT_EQ(r.f.status, 2);
		EXPECT_EQ(r.f.out, "");
		EXPECT_EQ(r.f.err, "winseek: display " + row.display +
		    ": silent for 10 seconds\n");
	}
	kill(theirs.process.pid, SIGCONT);
	stopProgram(&grabbing.fixture);
	stopXServer(&own);
	stopXServer(&theirs);
}

// Another user keeps a socket of theirs at a display's path, among
// thousands of stale ones that slow the search's reading of the folder,
// and the moment the folder is opened, renames over it a link to a
// socket of the caller's that is no X server. The search finds the
// caller's one display, whenever the link comes.
TEST(Peers, ALinkSwappedInDuringTheSearchIsNoDisplay)
{
	uid_t user = testUser();
	std::string home = usersFolder(user);
	XServer own = startXServerAs(user, {":" + std::to_string(freeDisplay(790))});
	Windows windows = putWindows(own.display, {"N:Real one"});
	Listener decoy = listenAs(user, home + "/decoy");
	std::string folder = "/tmp/.X11-unix";
	std::string target = folder + "/X" + std::to_string(freeDisplay(795));
	std::string link = folder + "/.swapped";
	for (int run = 0; run < 3; run++) {
		SCOPED_TRACE("run " + std::to_string(run));
		int ends[2];
		ASSERT_EQ(pipe(ends), 0);
		pid_t swapper = fork();
		if (swapper == 0) {
			close(ends[0]);
			if (setgid(stranger) != 0 || setuid(stranger) != 0)
				_exit(1);
			int s = socket(AF_UNIX, SOCK_STREAM, 0);
			struct sockaddr_un a;
			memset(&a, 0, sizeof a);
			a.sun_family = AF_UNIX;
			memcpy(a.sun_path, target.data(), target.size());
			if (bind(s, reinterpret_cast<struct sockaddr *>(&a), sizeof a) != 0 ||
			    listen(s, 8) != 0)
				_exit(1);
			for (int n = 10000; run == 0 && n < 30000; n++) {
				int stale = socket(AF_UNIX, SOCK_STREAM, 0);
				std::string path = folder + "/X" + std::to_string(n);
				memset(a.sun_path, 0, sizeof a.sun_path);
				memcpy(a.sun_path, path.data(), path.size());
				if (bind(stale, reinterpret_cast<struct sockaddr *>(&a), sizeof a) != 0)
					_exit(1);
				close(stale);
			}
			if (symlink((home + "/decoy").c_str(), link.c_str()) != 0)
				_exit(1);
			int watch = inotify_init1(IN_CLOEXEC);
			if (inotify_add_watch(watch, folder.c_str(), IN_OPEN) < 0 ||
			    write(ends[1], "r", 1) != 1)
				_exit(1);
			char event[4096];
			if (read(watch, event, sizeof event) <= 0 ||
			    rename(link.c_str(), target.c_str()) != 0)
				_exit(1);
			pause();
			_exit(0);
		}
		close(ends[1]);
		char ready;
		ASSERT_EQ(read(ends[0], &ready, 1), 1) << "the swapper did not start";
		close(ends[0]);
		TimedRun r = runTimed(user, {}, {"-p", "Real"});
		kill(swapper, SIGKILL);
		waitpid(swapper, NULL, 0);
		unlink(target.c_str());
		unlink(link.c_str());
		EXPECT_EQ(r.f.out, "==>" + windows.pid + " Real one\n");
		EXPECT_EQ(r.f.status, 1);
		EXPECT_EQ(r.f.err, "");
	}
	for (int n = 10000; n < 30000; n++)
		unlink((folder + "/X" + std::to_string(n)).c_str());
	EXPECT_EQ(stopListener(&decoy), "");
	stopProgram(&windows.fixture);
	stopXServer(&own);
	removeTree(home);
}

// The caller's own display, 300 ms away, and a reader that takes 35
// seconds, more than the run's limit, before it reads a listing larger
// than a pipe holds: the time the run spent blocked on its own output is
// no display's, and the listing comes out whole.
TEST(Peers, AReaderThatPausesIsChargedToNoPeer)
{
	uid_t user = testUser();
	XServer own = startXServerAs(user, {":" + std::to_string(freeDisplay(798))});
	Windows windows = putWindows(own.display, {"-n", "6000", "uN:Window "});
	Running proxy = startProgram("/usr/bin/setpriv", asUser(user,
	    {reachable(X11_PROXY_PATH), own.display, "lag"}), "");
	std::string display = waitForLine(proxy, "display ").substr(8);
	ASSERT_FALSE(display.empty()) << "the proxy did not start";
	Running run = startProgram("/usr/bin/setpriv", asUser(user, {"env", "-i",
	    "HOME=/nonexistent", "PATH=/usr/bin:/bin", "DISPLAY=" + display,
	    reachable(winseekPath)}), "", true);
	sleep(35);
	Finished f = finishProgram(&run, 30);
	stopProgram(&proxy);
	EXPECT_EQ(f.status, 0);
	EXPECT_EQ(f.err, "");
	EXPECT_EQ(linesOf(f.out).size(), 6000u);
	EXPECT_EQ(linesOf(f.out).front(), windows.pid + " Window 5999\n");
	stopProgram(&windows.fixture);
	stopXServer(&own);
}

}
