/*
 * Starts X servers and window managers as tests ask for them, and runs winseek and the window
 * fixture against them. Each shared display's name sits in a function-local static, so the first
 * call starts the server and later calls return the same name. Servers, managers and scratch
 * folders go into three lists, which one exit handler works through.
 */
#include "tests/x11_desktop.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <sstream>

const std::string winseekPath = WINSEEK_PATH;
static const std::string fixturePath = X11_FIXTURE_PATH;

static std::vector<XServer> servers;
static std::vector<Running> managers;
static std::vector<std::string> scratchFolders;

static void
stopEverything()
{
	// fluxbox can take its time over SIGTERM, and a window manager keeps
	// nothing the tests need.
	for (Running &manager : managers)
		stopProgram(&manager, SIGKILL);
	for (XServer &server : servers)
		stopXServer(&server);
	for (const std::string &folder : scratchFolders)
		removeTree(folder);
}

static std::string
display(const std::vector<std::string> &serverArguments)
{
	// The list is empty only at the first server, so the handler is registered once. The lists
	// exist by then, and exit runs handlers in reverse order, so they are still intact when it
	// reads them.
	if (servers.empty())
		atexit(stopEverything);
	servers.push_back(startXServer(serverArguments));
	return servers.back().display;
}

const std::string &
bareDisplay()
{
	static const std::string name = display({});
	return name;
}

const std::string &
displayWithoutXRes()
{
	static const std::string name = display({"-extension", "X-Resource"});
	return name;
}

const std::string &
displayWithoutClientList()
{
	// Same arguments as bareDisplay(), but its own static, hence a second server whose windows do
	// not mix with the first's.
	static const std::string name = display({});
	return name;
}

const std::string &
openboxDisplay()
{
	static const std::string name = [] {
		std::string d = display({});
		managers.push_back(startOpenbox(d));
		return d;
	}();
	return name;
}

static void
writeFile(const std::string &path, const std::string &text)
{
	FILE *f = fopen(path.c_str(), "w");
	// A failed ASSERT returns from this function only: the caller carries on without the file.
	ASSERT_NE(f, nullptr) << path;
	fputs(text.c_str(), f);
	fclose(f);
}

const std::string &
fluxboxDisplay()
{
	static const std::string name = [] {
		std::string d = display({});
		// fluxbox writes its settings to $HOME on first start: a home of
		// the tests' own keeps them out of the user's.
		char home[] = "/tmp/winseek-fluxbox-XXXXXX";
		if (mkdtemp(home) == NULL)
			abort();
		scratchFolders.push_back(home);
		// fluxbox sets its wallpaper through fbsetbg, which puts up a
		// window to complain where it finds no setter: a quiet one here.
		std::string bin = std::string(home) + "/bin";
		mkdir(bin.c_str(), 0700);
		writeFile(bin + "/fbsetbg", "#!/bin/sh\n");
		// fopen creates the file without execute permission, and a PATH search would pass it over.
		chmod((bin + "/fbsetbg").c_str(), 0700);
		const char *path = getenv("PATH");
		managers.push_back(startProgram("/usr/bin/env",
		    {"env", std::string("HOME=") + home,
		    "PATH=" + bin + ":" + (path != NULL ? path : "/usr/bin:/bin"),
		    "fluxbox"}, d));
		Finished wait = runProgram(fixturePath,
		    {"x11_fixture", "--await-manager"}, d, 60);
		EXPECT_EQ(wait.status, 0) << "fluxbox did not start: " << wait.err;
		return d;
	}();
	return name;
}

XServer
startDisposableServer()
{
	return startXServer({});
}

Windows
putWindows(const std::string &display, std::vector<std::string> specs)
{
	specs.insert(specs.begin(), "x11_fixture");
	Windows w;
	w.fixture = startProgram(fixturePath, specs, display);
	stopWhenTheTestEnds(w.fixture);
	std::istringstream ids(waitForLine(w.fixture, "windows", 120));
	std::string id;
	// The first read takes the word "windows" and drops it: "windows 41 42" leaves 41 and 42.
	for (ids >> id; ids >> id;)
		w.ids.push_back(id);
	std::string ready = waitForLine(w.fixture, "ready ", 120);
	EXPECT_FALSE(ready.empty()) << "the fixture did not put up its windows";
	w.pid = ready.size() > 6 ? ready.substr(6) : "?";
	return w;
}

Finished
runWinseek(const std::string &display, std::vector<std::string> args)
{
	args.insert(args.begin(), "winseek");
	return runProgram(winseekPath, args, display);
}

uid_t
testUser()
{
	std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
	// Uids run from 30000 to 49999: a hash ending in 45678 gives 35678. Must be called inside a
	// running test, and tests of the same name in two suites share a uid.
	return uid_t(30000 + std::hash<std::string>()(name) % 20000);
}

std::string
usersFolder(uid_t user, bool open)
{
	char name[] = "/tmp/winseek-user-XXXXXX";
	EXPECT_NE(mkdtemp(name), nullptr);
	EXPECT_EQ(chown(name, user, user), 0);
	EXPECT_EQ(chmod(name, open ? 0755 : 0700), 0);
	return name;
}

Finished
runAsUser(uid_t user, const std::vector<std::string> &environment,
    const std::vector<std::string> &args, double timeout)
{
	// env -i also drops DISPLAY, so the caller must pass it in environment. Later settings win, so
	// a HOME given there replaces this one.
	std::vector<std::string> command = {"env", "-i", "HOME=/nonexistent",
	    "PATH=/usr/bin:/bin"};
	command.insert(command.end(), environment.begin(), environment.end());
	command.push_back(reachable(winseekPath));
	command.insert(command.end(), args.begin(), args.end());
	return runProgram("/usr/bin/setpriv", asUser(user, command), "", timeout);
}
