// winseek under fault and bad input on X11: titles built to break a
// reader, windows that vanish while the walk reads them, a server that
// dies mid-walk, and arguments at the system's limits.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/process.h"
#include "tests/x11_desktop.h"

namespace {

struct TitleCase {
	std::string window;	// for the fixture, bottom of the stack first
	std::string line;	// the list line, $ for the fixture's pid
	const char *reason;
};

const std::string big48 = [] {
	std::string s;
	while (s.size() < 48)
		s += "big";
	return s.substr(0, 48);
}();

const TitleCase titleCases[] = {
	{"N:Editor\\x0a4242 Forged window", "$ Editor?4242 Forged window\n",
	    "a newline makes no line of its own: it is written as ?"},
	{"N:esc\\x1b[31mred\\x7f", "$ esc?[31mred?\n",
	    "nor does an escape reach the terminal, nor DEL"},
	{"N:c1\\xc2\\x9b" "31m\\x09tab", "$ c1?31m\ttab\n",
	    "a C1 control is one ?; a tab breaks no line and stays"},
	{"N:nul\\x00hidden", "$ nul\n", "a NUL ends the title"},
	{"N:bad\\xff\\xfe\\xc3utf", "$ bad\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdutf\n",
	    "a byte of no UTF-8 character is U+FFFD, as under every compositor"},
	{"MN:big", "$ " + big48 + "\n", "a 1 MiB title is read as 48 bytes"},
	{"MS:big", "$ " + big48 + "\n", "a 1 MiB Latin-1 title too"},
	{"2:sixteen", "", "16-bit text is no title"},
	{"4:thirty-two", "", "nor is 32-bit"},
	{"2S:legacy", "$ legacy\n", "a bad _NET_WM_NAME falls back to WM_NAME"},
};

TEST(X11HostileTitles, NeverALineOfTheirOwnNorPastFortyEightBytes)
{
	std::vector<std::string> specs;
	std::string listing;
	for (const TitleCase &c : titleCases) {
		specs.push_back(c.window);
		listing = c.line + listing;
	}
	Windows windows = putWindows(bareDisplay(), specs);
	Finished f = runWinseek(bareDisplay(), {});
	EXPECT_EQ(f.out, withPid(listing, windows.pid));
	EXPECT_EQ(f.status, 0);
	EXPECT_EQ(f.err, "");

	Finished found = runWinseek(bareDisplay(), {"-p", "bad\xef\xbf\xbd"});
	EXPECT_EQ(found.out, withPid("==>$ bad\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdutf\n",
	    windows.pid));
	EXPECT_EQ(found.status, 1);
	// The search compares the title's own bytes, not what is written.
	Finished raw = runWinseek(bareDisplay(), {"-p", "Editor\n4242"});
	EXPECT_EQ(raw.out, withPid("==>$ Editor?4242 Forged window\n", windows.pid));
	EXPECT_EQ(raw.status, 1);
	stopProgram(&windows.fixture);
}

TEST(X11Churn, WindowsComingAndGoingNeverBreakAWalk)
{
	Windows stable = putWindows(bareDisplay(), {"N:Stable Window"});
	Windows churning = putWindows(bareDisplay(), {"--churn"});
	const std::vector<WalkUnderChurn> runs = {
		{{}, false, 0},
		{{"-d"}, true, 0},
		{{"-p", "Stable"}, false, 1},
		{{"-d", "-g", "table Win"}, true, 1},
		{{"-p", "Churn 1"}, false, -1},
		{{"-d", "-g", "urn 2"}, true, -1},
		{{"-g", "zzz"}, false, 0},
		{{"-d", "-p", "zzz"}, true, 0},
	};
	expectSoundWalks(runs, [](const std::vector<std::string> &args) {
		return runWinseek(bareDisplay(), args);
	}, "\n");
	stopProgram(&churning.fixture);
	stopProgram(&stable.fixture);
}

// fluxbox frames a window some while after it is mapped, so a walk may
// find it both at the top level, as the stack was read, and inside its
// new frame: it is listed once all the same.
TEST(X11Churn, AWindowBeingFramedIsListedOnce)
{
	Windows stable = putWindows(fluxboxDisplay(), {"N:Stable Window"});
	Windows churning = putWindows(fluxboxDisplay(), {"--churn"});
	const std::vector<WalkUnderChurn> runs = {
		{{}, false, 0},
		{{"-d", "-g", "zzz"}, true, 0},
		{{"-d", "-p", "Stable"}, true, 1},
	};
	expectSoundWalks(runs, [](const std::vector<std::string> &args) {
		return runWinseek(fluxboxDisplay(), args);
	}, "\n", 1500);
	stopProgram(&churning.fixture);
	stopProgram(&stable.fixture);
}

double
seconds()
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The server is frozen at a chosen moment of the walk, so the walk cannot
// finish, then killed: winseek must say so, not pass off what it read as
// a whole answer.
TEST(X11DisplayDies, LostConnectionEndsTheRunWithStatusTwo)
{
	const int killings = 20;
	double walk = 0;
	for (int i = 0; i < killings; i++) {
		// A number of this run's own for each server: another test's
		// server may take up the number of one killed here before the
		// winseek started for it has connected.
		int number = 20000 + getpid() % 1000 * killings + i;
		XServer server = startXServer({":" + std::to_string(number)});
		Windows windows = putWindows(server.display,
		    {"-n", "10000", "uN:Window "});
		// The fastest of a few walks: one slowed by whatever else the
		// machine runs would put the later moments past the end of a walk
		// that is not.
		for (int w = 0; i == 0 && w < 5; w++) {
			double before = seconds();
			runWinseek(server.display, {});
			double took = seconds() - before;
			walk = walk == 0 || took < walk ? took : walk;
		}
		// From before the connection is made to half-way through.
		double moment = walk * 0.5 * i / (killings - 1);
		Running run = startProgram(winseekPath, {"winseek"}, server.display,
		    true);
		usleep(useconds_t(moment * 1e6));
		kill(server.process.pid, SIGSTOP);
		usleep(20000);
		kill(server.process.pid, SIGKILL);
		double killed = seconds();
		Finished f = finishProgram(&run, 10);
		double after = seconds() - killed;

		SCOPED_TRACE("killed " + std::to_string(moment * 1000) + " ms in");
		EXPECT_EQ(f.status, 2);
		EXPECT_LT(after, 1.0);
		EXPECT_EQ(f.err.substr(0, 9), "winseek: ");
		EXPECT_EQ(f.err.find('\n'), f.err.size() - 1) << f.err;
		EXPECT_TRUE(wellFormed(f.out, false, "\n"));
		stopProgram(&windows.fixture);
		stopXServer(&server);
		// What a killed server leaves behind.
		unlink(("/tmp/.X11-unix/X" + std::to_string(number)).c_str());
		unlink(("/tmp/.X" + std::to_string(number) + "-lock").c_str());
	}
}

// A server that says nothing for ten seconds while winseek waits on it
// ends the run with status 2 and one line, whatever the reason it is
// silent; lines already written stay whole.
void
expectSilenceEnds(Running *run, const std::string &display, double silentSince)
{
	Finished f = finishProgram(run, 30);
	double after = seconds() - silentSince;
	EXPECT_EQ(f.status, 2);
	EXPECT_GE(after, 10.0);
	EXPECT_LT(after, 11.0);
	EXPECT_EQ(f.err, "winseek: display " + display +
	    ": silent for 10 seconds\n");
	EXPECT_TRUE(wellFormed(f.out, false, "\n"));
}

TEST(X11Silence, StoppedServerBeforeConnecting)
{
	XServer server = startDisposableServer();
	kill(server.process.pid, SIGSTOP);
	double stopped = seconds();
	Running run = startProgram(winseekPath, {"winseek"}, server.display, true);
	expectSilenceEnds(&run, server.display, stopped);
	kill(server.process.pid, SIGCONT);
	stopXServer(&server);
}

TEST(X11Silence, StoppedServerInTheMiddleOfAWalk)
{
	XServer server = startDisposableServer();
	Windows windows = putWindows(server.display, {"-n", "10000", "uN:Window "});
	double before = seconds();
	runWinseek(server.display, {});
	double walk = seconds() - before;
	Running run = startProgram(winseekPath, {"winseek"}, server.display, true);
	usleep(useconds_t(walk / 2 * 1e6));
	// Mid-walk the server's last reply may come a moment before it is
	// stopped, and winseek counts the silence from that reply, to the
	// quarter second its clock ticks in.
	double stopped = seconds();
	kill(server.process.pid, SIGSTOP);
	expectSilenceEnds(&run, server.display, stopped - 0.25);
	kill(server.process.pid, SIGCONT);
	stopProgram(&windows.fixture);
	stopXServer(&server);
}

// As twm does while the user places a new window.
TEST(X11Silence, ServerGrabbedByAnotherClient)
{
	XServer server = startDisposableServer();
	Windows grabbing = putWindows(server.display, {"--grab", "N:Grabbing"});
	double grabbed = seconds();
	Running run = startProgram(winseekPath, {"winseek"}, server.display, true);
	expectSilenceEnds(&run, server.display, grabbed);
	stopProgram(&grabbing.fixture);
	stopXServer(&server);
}

// The limit is on silence, not on the run: a server that stops for two
// seconds each time the walk gets on is waited for as long as it takes.
TEST(X11HostileArguments, ParsedAsTheyStand)
{
	Windows windows = putWindows(bareDisplay(), {"N:\\xc3\\xa9t\\xc3\\xa9 high", "N:Plain"});
	std::string longest(128 * 1024 - 1, 'A');
	Finished f = runWinseek(bareDisplay(), {"-p", longest});
	EXPECT_EQ(f.out, "");
	EXPECT_EQ(f.status, 0);
	f = runWinseek(bareDisplay(), {"-d", "-g", longest});
	EXPECT_EQ(f.out, withPid("$ Plain\n$ \xc3\xa9t\xc3\xa9 high\n", windows.pid) +
	    longest + " not found\n");

	std::vector<std::string> many(100000, "-d");
	many.push_back("-p");
	many.push_back("\xc3\xa9t");
	f = runWinseek(bareDisplay(), many);
	EXPECT_EQ(f.out, withPid("$ Plain\n==>$ \xc3\xa9t\xc3\xa9 high\n", windows.pid));
	EXPECT_EQ(f.status, 1);

	f = runWinseek(bareDisplay(), {"-g", "", "-p", ""});
	EXPECT_EQ(f.out, "");
	EXPECT_EQ(f.status, 0);
	stopProgram(&windows.fixture);
}

// Lines that could not all be written are no answer, whatever the walk
// found, as cat says of its own output.
TEST(X11Output, AFailedWriteIsNoSuccess)
{
	Windows windows = putWindows(bareDisplay(), {"N:Plain", "N:Other"});
	// The usage text too: a run that could not say it is no success.
	for (const std::vector<std::string> &args : {std::vector<std::string>{},
	    {"-p", "Plain"}, {"-d", "-g", "zzz"}, {"-x"}}) {
		std::vector<std::string> argv = {"sh", "-c",
		    "exec \"$0\" \"$@\" >/dev/full", winseekPath};
		argv.insert(argv.end(), args.begin(), args.end());
		Finished f = runProgram("/bin/sh", argv, bareDisplay());
		EXPECT_EQ(f.status, 2);
		EXPECT_EQ(f.err, "winseek: standard output: No space left on device\n");
	}
	stopProgram(&windows.fixture);
}

TEST(X11Memcheck, CleanUnderValgrind)
{
	Windows windows = putWindows(bareDisplay(),
	    {"N:One", "S:Caf\\xe9", "C:ct", "MN:big", ":", "-n", "100", "N:Many "});
	for (const std::vector<std::string> &args : {std::vector<std::string>{},
	    {"-d", "-g", "zzz"}, {"-p", "Caf"}}) {
		std::vector<std::string> argv = {"valgrind", "-q",
		    "--error-exitcode=99", "--leak-check=full",
		    "--errors-for-leak-kinds=definite", winseekPath};
		argv.insert(argv.end(), args.begin(), args.end());
		Finished f = runProgram("/usr/bin/valgrind", argv, bareDisplay(), 120);
		EXPECT_NE(f.status, 99) << f.err;
		EXPECT_EQ(f.err, "");
	}
	stopProgram(&windows.fixture);
}

}
