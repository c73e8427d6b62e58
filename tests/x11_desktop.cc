#include "tests/x11_desktop.h"

#include <gtest/gtest.h>

#include <stdlib.h>

const std::string winseekPath = WINSEEK_PATH;
static const std::string fixturePath = X11_FIXTURE_PATH;

static std::vector<XServer> servers;
static std::vector<Running> managers;

static void
stopEverything()
{
	for (Running &manager : managers)
		stopProgram(&manager);
	for (XServer &server : servers)
		stopXServer(&server);
}

static std::string
display(const std::vector<std::string> &serverArguments)
{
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
