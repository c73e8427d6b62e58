// winseek run from an empty environment, as from cron, ssh or a service,
// as a user of its own (root looks for no one's session): it finds that
// user's own desktop, by the service manager's word or by the sockets
// that answer, reaches it by the very sockets it checked, and takes
// nobody else's for it. Each test has a user of its own, whom nothing
// else on the machine runs as, so that no other test's desktop answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/fake_compositor.h"
#include "tests/process.h"
#include "tests/x11_desktop.h"

namespace {

const std::string serviceManagerPath = FAKE_SERVICE_MANAGER_PATH;
const uid_t stranger = 4242;

// The user's session bus, in the runtime folder, and a stand-in for the
// user's service manager on it that gives these values.
struct UsersManager {
	Running bus, manager;
};

UsersManager
startUsersManager(uid_t user, const std::string &runtime,
    std::vector<std::string> values)
{
	UsersManager m;
	m.bus = startProgram("/usr/bin/setpriv", asUser(user, {"dbus-daemon",
	    "--session", "--nofork", "--print-address=1",
	    "--address=unix:path=" + runtime + "/bus"}, true), "");
	std::string address = waitForLine(m.bus, "unix:");
	EXPECT_FALSE(address.empty()) << "dbus-daemon did not start";
	values.insert(values.begin(), {"env",
	    "DBUS_SESSION_BUS_ADDRESS=" + address, reachable(serviceManagerPath)});
	m.manager = startProgram("/usr/bin/setpriv", asUser(user, values), "");
	EXPECT_FALSE(waitForLine(m.manager, "serving").empty());
	return m;
}

void
stopUsersManager(UsersManager *m)
{
	stopProgram(&m->manager);
	stopProgram(&m->bus);
}

const std::string swayTree = R"({"type":"root","nodes":[{"type":"output",)"
    R"("current_workspace":"1","nodes":[{"type":"workspace","name":"1",)"
    R"("focus":[1],"nodes":[{"id":1,"type":"con","name":"Editor","pid":41}]}]}]})";
const std::string niriWindows = R"({"Ok":{"Windows":[{"id":1,"title":"Editor",)"
    R"("pid":61,"workspace_id":1,"is_focused":true}]}})" "\n";
const std::string niriWorkspaces =
    R"({"Ok":{"Workspaces":[{"id":1,"is_active":true,"is_focused":true}]}})" "\n";

TEST(SessionSearch, ServiceManagerNamesTheSession)
{
	uid_t user = testUser();
	XServer own = startXServerAs(user);
	Windows windows = putWindows(own.display, {"N:Lower", "N:Plain Top"});
	std::string runtime = usersFolder(user);
	UsersManager m = startUsersManager(user, runtime, {"PATH=/nowhere",
	    "DISPLAY=" + own.display, "XDG_SESSION_TYPE=x11", "LD_PRELOAD=/x.so"});
	for (const std::vector<std::string> &args : {std::vector<std::string>{},
	    {"-p", "Plain"}, {"-d", "-g", "zzz"}}) {
		Finished found = runAsUser(user, {"XDG_RUNTIME_DIR=" + runtime}, args);
		Finished inside = runWinseek(own.display, args);
		EXPECT_NE(inside.out, "");
		EXPECT_EQ(found.out, inside.out);
		EXPECT_EQ(found.status, inside.status);
		EXPECT_EQ(found.err, "");
	}
	stopUsersManager(&m);
	stopProgram(&windows.fixture);
	stopXServer(&own);
	removeTree(runtime);
}

// Without a service manager, the one desktop whose sockets answer, each
// served by the user: here a sway stand-in, then a niri one beside a
// stranger's sway, which would be chosen before niri were it taken.
TEST(SessionSearch, RuntimeFolderWithoutAServiceManager)
{
	uid_t user = testUser();
	std::string runtime = usersFolder(user);
	std::string sway = runtime + "/sway-ipc." + std::to_string(user) + ".1.sock";
	FakeCompositor *fake = startFake(sway, swayHeader, {swayReply(swayTree)},
	    user);
	Finished f = runAsUser(user, {"XDG_RUNTIME_DIR=" + runtime}, {});
	EXPECT_EQ(f.out, "41 Editor\n");
	EXPECT_EQ(f.status, 0);
	EXPECT_EQ(f.err, "");
	stopFake(fake);

	EXPECT_EQ(chmod(runtime.c_str(), 0777), 0);
	FakeCompositor *other = startFake(sway, swayHeader, {swayReply(swayTree)},
	    stranger);
	EXPECT_EQ(chmod(runtime.c_str(), 0700), 0);
	FakeCompositor *niri = startFake(runtime + "/niri.wayland-1.1.sock",
	    untilNewline, {niriWindows, niriWorkspaces}, user);
	f = runAsUser(user, {"XDG_RUNTIME_DIR=" + runtime}, {"-p", "Ed"});
	EXPECT_EQ(f.out, "==>61 Editor\n");
	EXPECT_EQ(f.status, 1);
	EXPECT_EQ(f.err, "");
	stopFake(niri);
	stopFake(other);
	removeTree(runtime);
}

// Two X servers of the user's answer and nothing says which is the
// user's session: one line that names them, and status 2, never a guess.
TEST(SessionSearch, TwoDesktopsAndNoWordWhichIsNoGuess)
{
	uid_t user = testUser();
	XServer one = startXServerAs(user), two = startXServerAs(user);
	std::string runtime = usersFolder(user);
	Finished f = runAsUser(user, {"XDG_RUNTIME_DIR=" + runtime}, {"-p", "x"});
	EXPECT_EQ(f.status, 2);
	EXPECT_EQ(f.out, "");
	std::string start = "winseek: desktop session: more than one answers (";
	EXPECT_EQ(f.err.substr(0, start.size()), start) << f.err;
	EXPECT_NE(f.err.find("X display " + one.display + " (Xvfb)"),
	    std::string::npos) << f.err;
	EXPECT_NE(f.err.find("X display " + two.display + " (Xvfb)"),
	    std::string::npos) << f.err;
	EXPECT_EQ(linesOf(f.err).size(), 1u);
	stopXServer(&two);
	stopXServer(&one);
	removeTree(runtime);
}

// An X server the user started outside a log-in (a CI runner's, a
// service's) has no runtime folder beside it: /tmp/.X11-unix is looked in
// all the same.
TEST(SessionSearch, TheUsersXServerWithoutARuntimeFolder)
{
	uid_t user = testUser();
	XServer own = startXServerAs(user);
	Windows windows = putWindows(own.display, {"N:Runner's window"});
	Finished f = runAsUser(user, {}, {"-p", "Runner"});
	EXPECT_EQ(f.out, "==>" + windows.pid + " Runner's window\n");
	EXPECT_EQ(f.status, 1);
	EXPECT_EQ(f.err, "");
	stopProgram(&windows.fixture);
	stopXServer(&own);
}

// Listens, as another user, at the abstract name XCB would try before a
// display's socket, and counts the bytes that come.
struct AbstractListener {
	pid_t process;
	int counted;	// the bytes of each connection, a line each
};

AbstractListener
listenAbstractly(uid_t user, const std::string &name)
{
	int pipeEnds[2];
	EXPECT_EQ(pipe(pipeEnds), 0);
	AbstractListener l = {fork(), pipeEnds[0]};
	if (l.process != 0) {
		close(pipeEnds[1]);
		char ready;
		EXPECT_EQ(read(l.counted, &ready, 1), 1);
		return l;
	}
	close(pipeEnds[0]);
	struct sockaddr_un address;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	memcpy(address.sun_path + 1, name.data(), name.size());
	int s = socket(AF_UNIX, SOCK_STREAM, 0);
	if (setgid(user) != 0 || setuid(user) != 0 ||
	    bind(s, reinterpret_cast<struct sockaddr *>(&address),
	    socklen_t(offsetof(struct sockaddr_un, sun_path) + 1 + name.size())) != 0 ||
	    listen(s, 8) != 0 || write(pipeEnds[1], "r", 1) != 1)
		_exit(1);
	for (;;) {
		int c = accept(s, NULL, NULL);
		size_t total = 0;
		char buffer[4096];
		for (ssize_t n; c >= 0 && (n = read(c, buffer, sizeof buffer)) > 0;)
			total += size_t(n);
		close(c);
		dprintf(pipeEnds[1], "%zu\n", total);
	}
}

// The bytes every connection brought, once the listener is stopped.
std::string
stopAbstractListener(AbstractListener *l)
{
	kill(l->process, SIGKILL);
	waitpid(l->process, NULL, 0);
	std::string said;
	char buffer[256];
	for (ssize_t n; (n = read(l->counted, buffer, sizeof buffer)) > 0;)
		said.append(buffer, size_t(n));
	close(l->counted);
	return said;
}

// Where the user's X server does not take the abstract name (Xvfb
// -nolisten local), any user can: a run reaches the display by the path
// of its socket, found or named, and no byte, let alone the cookie,
// reaches the other.
TEST(SessionSearch, NoByteReachesAnotherUsersAbstractSocket)
{
	uid_t user = testUser();
	// A number of the test's own: an X server of another test's that
	// has just let its number go may still hold its abstract name.
	std::string number = std::to_string(7000 + user % 1000);
	XServer own = startXServerAs(user, {":" + number, "-nolisten", "local"});
	Windows windows = putWindows(own.display, {"N:Mine"});
	AbstractListener taker = listenAbstractly(stranger,
	    "/tmp/.X11-unix/X" + own.display.substr(1));
	std::string runtime = usersFolder(user);
	for (const std::vector<std::string> &environment : {
	    std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime},
	    {"DISPLAY=" + own.display}}) {
		Finished f = runAsUser(user, environment, {"-p", "Mine"});
		EXPECT_EQ(f.out, "==>" + windows.pid + " Mine\n");
		EXPECT_EQ(f.status, 1);
		EXPECT_EQ(f.err, "");
	}
	EXPECT_EQ(stopAbstractListener(&taker), "");
	stopProgram(&windows.fixture);
	stopXServer(&own);
	removeTree(runtime);
}

const std::string notTheUsers = "served by root, and no session of this "
    "user's that is active or online is on it";

// Root serves the X display of a display manager, and of anything else
// root runs: such a display is the user's only where logind names a
// session of the user's on it that is active or online now. A cookie for
// it in the user's Xauthority is no such fact: it may be left from an
// old session, and the server on that number now another user's.
TEST(SessionSearch, RootsDisplayIsTheUsersOnlyWhereTiedToTheUser)
{
	uid_t user = testUser();
	std::string runtime = usersFolder(user), home = usersFolder(user);
	std::string serverAuth = runtime + "/server-auth";
	const std::string cookie = "0123456789abcdef0123456789abcdef";
	EXPECT_EQ(runProgram("/usr/bin/xauth", {"xauth", "-f", serverAuth, "add",
	    ":9999", ".", cookie}, "").status, 0);
	XServer roots = startXServer({"-auth", serverAuth});
	std::string rootsAuth = runtime + "/roots-auth";
	EXPECT_EQ(runProgram("/usr/bin/xauth", {"xauth", "-f", rootsAuth, "add",
	    roots.display, ".", cookie}, "").status, 0);
	sessionEnvironment = {"XAUTHORITY=" + rootsAuth};
	Windows backup = putWindows(roots.display, {"N:Backup"});
	sessionEnvironment.clear();
	XServer own = startXServerAs(user);
	Windows mine = putWindows(own.display, {"N:Mine"});

	Finished beside = runAsUser(user, {"XDG_RUNTIME_DIR=" + runtime},
	    {"-d", "-p", "Backup"});
	EXPECT_EQ(beside.out, mine.pid + " Mine\nBackup not found\n");
	EXPECT_EQ(beside.status, 0);
	EXPECT_EQ(beside.err, "");

	stopProgram(&mine.fixture);
	stopXServer(&own);
	Finished alone = runAsUser(user, {"XDG_RUNTIME_DIR=" + runtime},
	    {"-p", "Backup"});
	EXPECT_EQ(alone.out, "");
	EXPECT_EQ(alone.status, 2);
	EXPECT_NE(alone.err.find("X display " + roots.display + ": " + notTheUsers),
	    std::string::npos) << alone.err;
	EXPECT_EQ(linesOf(alone.err).size(), 1u);

	// Nor does a cookie for it in the user's own Xauthority.
	std::string usersAuth = home + "/.Xauthority";
	EXPECT_EQ(runProgram("/usr/bin/xauth", {"xauth", "-f", usersAuth, "add",
	    roots.display, ".", cookie}, "").status, 0);
	EXPECT_EQ(chown(usersAuth.c_str(), user, user), 0);
	Finished cookied = runAsUser(user, {"XDG_RUNTIME_DIR=" + runtime,
	    "HOME=" + home}, {"-p", "Backup"});
	EXPECT_EQ(cookied.out, "");
	EXPECT_EQ(cookied.status, 2);
	EXPECT_NE(cookied.err.find("X display " + roots.display + ": " + notTheUsers),
	    std::string::npos) << cookied.err;
	EXPECT_EQ(linesOf(cookied.err).size(), 1u);

	stopProgram(&backup.fixture);
	stopXServer(&roots);
	removeTree(home);
	removeTree(runtime);
}

// The service manager's values pass the checks a found socket passes; a
// value that does not is passed over, and the search goes on as if it
// were not set: where the user's own X server answers, it is found;
// where nothing answers, the one line says what was passed over and why.
TEST(SessionSearch, ServiceManagerValuesPassTheSameChecks)
{
	uid_t user = testUser();
	std::string runtime = usersFolder(user);
	std::string elsewhere = usersFolder(user);
	std::string unused = ":" + std::to_string(6000 + user % 1000);
	FakeCompositor *outside = startFake(elsewhere + "/sway.sock", swayHeader,
	    {swayReply(swayTree)}, user);
	int stale = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un address;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	std::string stalePath = runtime + "/niri.wayland-0.1.sock";
	strncpy(address.sun_path, stalePath.c_str(), sizeof address.sun_path - 1);
	EXPECT_EQ(bind(stale, reinterpret_cast<struct sockaddr *>(&address),
	    sizeof address), 0);
	close(stale);
	EXPECT_EQ(chown(stalePath.c_str(), user, user), 0);
	const struct {
		std::string value;
		std::string why;
	} rows[] = {
		{"DISPLAY=otherhost:0", "not a display of this machine's"},
		{"DISPLAY=" + unused, "no X server answers at /tmp/.X11-unix/X" +
		    unused.substr(1)},
		{"SWAYSOCK=" + elsewhere + "/sway.sock", "not in " + runtime},
		{"NIRI_SOCKET=" + stalePath, "Connection refused"},
		{"XAUTHORITY=/etc/passwd", "owned by another user (uid 0)"},
	};
	XServer own = startXServerAs(user);
	Windows windows = putWindows(own.display, {"N:Live"});
	for (bool live : {true, false}) {
		if (!live) {
			stopProgram(&windows.fixture);
			stopXServer(&own);
		}
		for (const auto &row : rows) {
			SCOPED_TRACE(row.value + (live ? ", the user's X server up" : ""));
			UsersManager m = startUsersManager(user, runtime, {row.value,
			    "XDG_SESSION_TYPE=x11"});
			Finished f = runAsUser(user, {"XDG_RUNTIME_DIR=" + runtime},
			    {"-p", "Live"});
			if (live) {
				EXPECT_EQ(f.out, "==>" + windows.pid + " Live\n");
				EXPECT_EQ(f.status, 1);
				EXPECT_EQ(f.err, "");
			} else {
				EXPECT_EQ(f.out, "");
				EXPECT_EQ(f.status, 2);
				EXPECT_NE(f.err.find("passed over: " + row.value + ": " +
				    row.why), std::string::npos) << f.err;
			}
			stopUsersManager(&m);
		}
	}
	stopFake(outside);
	removeTree(elsewhere);
	removeTree(runtime);
}

// A bus address that would have sd-bus run a program is never taken: the
// service manager's values are looked up, never run.
TEST(SessionSearch, ABusAddressThatRunsAProgramIsNotTaken)
{
	uid_t user = testUser();
	std::string runtime = usersFolder(user);
	std::string marker = runtime + "/ran";
	FakeCompositor *wayland = startFake(runtime + "/wayland-9", anyBytes, {""},
	    user);
	UsersManager m = startUsersManager(user, runtime, {"WAYLAND_DISPLAY=wayland-9",
	    "XDG_CURRENT_DESKTOP=KDE", "DBUS_SESSION_BUS_ADDRESS=unixexec:path=/bin/sh,"
	    "argv1=-c,argv2=touch%20" + marker});
	Finished f = runAsUser(user, {"XDG_RUNTIME_DIR=" + runtime}, {"-p", "x"});
	EXPECT_EQ(f.status, 2);
	EXPECT_EQ(f.err.rfind("winseek: KWin: not on the session bus: ", 0), 0u)
	    << f.err;
	EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the bus address was run";
	stopUsersManager(&m);
	stopFake(wayland);
	removeTree(runtime);
}

// A compositor's socket named alone is that compositor, as its own
// client needs no more.
TEST(NamedDesktop, ACompositorsSocketAloneNamesIt)
{
	std::string runtime = usersFolder(0);
	FakeCompositor *fake = startFake(runtime + "/sway.sock", swayHeader,
	    {swayReply(swayTree)});
	sessionEnvironment = {"SWAYSOCK=" + runtime + "/sway.sock"};
	Finished f = runWinseek("", {"-p", "Ed"});
	EXPECT_EQ(f.out, "==>41 Editor\n");
	EXPECT_EQ(f.status, 1);
	EXPECT_EQ(f.err, "");
	sessionEnvironment.clear();
	stopFake(fake);
	removeTree(runtime);
}

// A display with a host is reached over TCP where the caller names one,
// as any X program reaches it.
TEST(NamedDesktop, ADisplayOverTcp)
{
	XServer tcp = startXServer({"-listen", "tcp"});
	Windows windows = putWindows(tcp.display, {"N:Far away"});
	Finished f = runWinseek("127.0.0.1" + tcp.display, {"-p", "Far"});
	EXPECT_EQ(f.out, "==>" + windows.pid + " Far away\n");
	EXPECT_EQ(f.status, 1);
	EXPECT_EQ(f.err, "");
	stopProgram(&windows.fixture);
	stopXServer(&tcp);
}

}
