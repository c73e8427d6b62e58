// winseek as users run it: the built program against real X servers, with
// no window manager and under a reparenting one.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/process.h"
#include "tests/x11_desktop.h"

namespace {

const std::string long60(60, 'x');

// Bottom of the stacking order first, as the fixture creates them.
const std::vector<std::string> titledDesktop = {
	"N:Bottom Window",
	"S:Caf\\xe9 Latin",
	"uN:Unmapped",
	"oN:Override",
	"L:Only",
	"NL:Both",
	"C:ct \\x1b%G\\xe2\\x82\\xac\\x1b%@ euro",
	"U:utf8 \\xe2\\x82\\xac",
	":",
	"N:" + long60,
	"2:sixteen bits",
	"4:thirty-two bits",
	"N:Top Window",
};

const std::string titledListing =
    "$ Top Window\n"
    "$ " + long60.substr(0, 48) + "\n"
    "$ utf8 \xe2\x82\xac\n"
    "$ ct \xe2\x82\xac euro\n"
    "$ Both\n"
    "$ legacy Only\n"
    "$ Override\n"
    "$ Unmapped\n"
    "$ Caf\xc3\xa9 Latin\n"
    "$ Bottom Window\n";

struct SearchCase {
	std::vector<std::string> args;
	std::string output;
	int status;
	const char *reason;
};

const SearchCase searchCases[] = {
	{{}, titledListing, 0, "every titled window, top first, with its owner"},
	{{"-d"}, titledListing + "Bottom Window not found\n", 0,
	    "debug listing closes with the last title read"},
	{{"-p", "Top"}, "==>$ Top Window\n", 1, "prefix rule"},
	{{"-g", "Latin"}, "==>$ Caf\xc3\xa9 Latin\n", 1, "scan rule, UTF-8 title"},
	{{"-p", "Caf\xc3\xa9"}, "==>$ Caf\xc3\xa9 Latin\n", 1,
	    "names compare with the UTF-8 bytes written"},
	{{"-p", "Nothing"}, "", 0, "no match, no output"},
	{{"-p", ""}, "==>$ Top Window\n", 1, "an empty prefix takes the topmost"},
	{{"-g", ""}, "", 0, "an empty scan name passes nothing"},
	{{"-d", "-p", "Override"},
	    "$ Top Window\n$ " + long60.substr(0, 48) + "\n$ utf8 \xe2\x82\xac\n"
	    "$ ct \xe2\x82\xac euro\n$ Both\n$ legacy Only\n==>$ Override\n",
	    1, "debug lists the windows above the match"},
	{{"-d", "-g", "zzz"}, titledListing + "zzz not found\n", 0,
	    "debug search closes with the sought name"},
	{{"-p", long60.substr(0, 48)}, "==>$ " + long60.substr(0, 48) + "\n", 1,
	    "the 48 bytes read pass"},
	{{"-p", long60.substr(0, 49)}, "", 0, "a 49-byte name never passes"},
	{{"-p", "sixteen"}, "", 0, "a title that is not 8-bit text is no title"},
};

TEST(X11NoWindowManager, ListsAndSearchesByTable)
{
	Windows windows = putWindows(bareDisplay(), titledDesktop);
	for (const SearchCase &c : searchCases) {
		SCOPED_TRACE(c.reason);
		Finished f = runWinseek(bareDisplay(), c.args);
		EXPECT_EQ(f.out, withPid(c.output, windows.pid));
		EXPECT_EQ(f.status, c.status);
		EXPECT_EQ(f.err, "");
	}
	stopProgram(&windows.fixture);
}

TEST(X11NoWindowManager, EmptyDesktop)
{
	Finished f = runWinseek(bareDisplay(), {"-d"});
	EXPECT_EQ(f.out, " not found\n");
	EXPECT_EQ(f.status, 0);
	EXPECT_EQ(f.err, "");
}

TEST(X11NoWindowManager, OwnerFromWmPidWithoutXResource)
{
	Windows windows = putWindows(displayWithoutXRes(),
	    {"PN:Says its pid", "N:Says nothing"});
	Finished f = runWinseek(displayWithoutXRes(), {});
	EXPECT_EQ(f.out, withPid("0 Says nothing\n$ Says its pid\n", windows.pid));
	EXPECT_EQ(f.status, 0);
	stopProgram(&windows.fixture);
}

TEST(X11NoWindowManager, IcccmFramesWithoutAClientList)
{
	Windows windows = putWindows(displayWithoutClientList(),
	    {"FN:Framed Client", "N:Plain Top", "FS:Framed Latin"});
	Finished f = runWinseek(displayWithoutClientList(), {});
	EXPECT_EQ(f.out, withPid("$ Framed Latin\n$ Plain Top\n$ Framed Client\n",
	    windows.pid));
	f = runWinseek(displayWithoutClientList(), {"-p", "Framed C"});
	EXPECT_EQ(f.out, withPid("==>$ Framed Client\n", windows.pid));
	EXPECT_EQ(f.status, 1);
	stopProgram(&windows.fixture);
}

TEST(X11NoWindowManager, ServerKnowsOwnersOfSeveralClients)
{
	Windows first = putWindows(bareDisplay(), {"N:First client"});
	Windows second = putWindows(bareDisplay(), {"N:Second client"});
	Finished f = runWinseek(bareDisplay(), {});
	EXPECT_EQ(f.out, second.pid + " Second client\n" + first.pid +
	    " First client\n");
	stopProgram(&second.fixture);
	stopProgram(&first.fixture);
}

// Under openbox every client sits in a frame; winseek reports the clients.
// Openbox has windows of its own, so only the fixture's lines are compared.
std::string
linesOwnedBy(const std::string &output, const std::string &pid)
{
	std::string kept;
	for (const std::string &line : linesOf(output)) {
		if (line.compare(0, pid.size() + 1, pid + " ") == 0 ||
		    line.compare(0, pid.size() + 4, "==>" + pid + " ") == 0)
			kept += line;
	}
	return kept;
}

TEST(X11Openbox, ReportsClientsInsideFrames)
{
	Windows windows = putWindows(openboxDisplay(),
	    {"N:First Managed", "S:Second Managed", "uN:Never Mapped",
	    "N:Third Managed"});
	Finished list = runWinseek(openboxDisplay(), {});
	// Openbox stacks its frames as it likes against windows it does not
	// manage, so the unmapped window is looked for apart.
	std::string lines = linesOwnedBy(list.out, windows.pid);
	std::string unmapped = withPid("$ Never Mapped\n", windows.pid);
	size_t at = lines.find(unmapped);
	ASSERT_NE(at, std::string::npos) << list.out;
	lines.erase(at, unmapped.size());
	EXPECT_EQ(lines, withPid(
	    "$ Third Managed\n$ Second Managed\n$ First Managed\n", windows.pid));
	EXPECT_EQ(list.status, 0);
	EXPECT_EQ(list.err, "");

	Finished search = runWinseek(openboxDisplay(), {"-g", "Second"});
	EXPECT_EQ(search.out, withPid("==>$ Second Managed\n", windows.pid));
	EXPECT_EQ(search.status, 1);
	stopProgram(&windows.fixture);
}

// A window manager's own client sits in a titled frame that its client
// list does not place: the frame stands for the client marked inside it
// wherever a manager makes itself known. Where none does, a titled window
// is taken as it is, and nothing is looked for.
TEST(X11Frames, ATitledFrameStandsForTheClientMarkedInside)
{
	struct Case {
		const std::string &display;
		std::vector<std::string> windows;
		std::string framed;	// the line of the framed window
		const char *reason;
	} cases[] = {
		{openboxDisplay(), {"TN:Panel Inside", "N:Managed"},
		    "$ Panel Inside\n", "beside openbox's client list"},
		{displayWithoutClientList(), {"--manager", "TN:Panel Inside", "N:Managed"},
		    "$ Panel Inside\n", "a manager without a client list"},
		{displayWithoutClientList(), {"TN:Panel Inside", "N:Managed"},
		    "$ Frame\n", "no manager at all"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.reason);
		Windows windows = putWindows(c.display, c.windows);
		// Openbox stacks its frames as it likes against the windows it
		// does not manage: the lines are compared in any order.
		auto sortedLines = [](const std::string &text) {
			std::vector<std::string> lines = linesOf(text);
			std::sort(lines.begin(), lines.end());
			return lines;
		};
		Finished f = runWinseek(c.display, {});
		EXPECT_EQ(sortedLines(linesOwnedBy(f.out, windows.pid)),
		    sortedLines(withPid("$ Managed\n" + c.framed, windows.pid)));
		EXPECT_EQ(f.status, 0);
		f = runWinseek(c.display, {"-p", c.framed.substr(2, 5)});
		EXPECT_EQ(f.out, withPid("==>" + c.framed, windows.pid));
		EXPECT_EQ(f.status, 1);
		stopProgram(&windows.fixture);
	}
}

// Titles and owners are read in batches, each sent before the last one's
// replies are read; every way of finding a title or an owner must hold
// from one batch to the next, whatever is still on its way.
TEST(X11Batches, EveryWayOfReadingHoldsAcrossBatches)
{
	struct Case {
		const std::string &display;
		const char *flags;
		const char *reason;
	} cases[] = {
		{bareDisplay(), "gN", "titles and owners from the server"},
		{displayWithoutXRes(), "gPN", "every owner from _NET_WM_PID"},
		{displayWithoutClientList(), "gFN", "every client found inside its frame"},
		{openboxDisplay(), "gN", "every client found from its frame"},
	};
	const int count = 300;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.reason);
		Windows windows = putWindows(c.display,
		    {"-n", std::to_string(count), std::string(c.flags) + ":Window "});
		std::string expected;
		for (int n = count - 1; n >= 0; n--)
			expected += "$ Window " + std::to_string(n) + "\n";
		Finished f = runWinseek(c.display, {});
		EXPECT_EQ(linesOwnedBy(f.out, windows.pid), withPid(expected, windows.pid));
		EXPECT_EQ(f.status, 0);
		f = runWinseek(c.display, {"-p", "Window 7"});
		EXPECT_EQ(f.out, withPid("==>$ Window 79\n", windows.pid));
		stopProgram(&windows.fixture);
	}
}

std::string
unusedDisplay()
{
	struct stat st;
	for (int n = 4000;; n++) {
		std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
		std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
		if (stat(lock.c_str(), &st) != 0 && stat(socket.c_str(), &st) != 0)
			return ":" + std::to_string(n);
	}
}

TEST(X11NoDisplay, SaysSoOnStandardErrorWithStatusTwo)
{
	std::string nowhere = unusedDisplay();
	struct Case {
		std::string display;
		std::string err;
	} cases[] = {
		{"", "winseek: desktop session: root looks for no one's session: name "
		    "one, as DISPLAY=:0, or WAYLAND_DISPLAY=wayland-0 with its "
		    "compositor's SWAYSOCK, HYPRLAND_INSTANCE_SIGNATURE, NIRI_SOCKET, "
		    "WAYFIRE_SOCKET, or XDG_CURRENT_DESKTOP\n"},
		{nowhere, "winseek: display " + nowhere + ": cannot be opened: "
		    "/tmp/.X11-unix/X" + nowhere.substr(1) + ": No such file or "
		    "directory\n"},
		{"not a display", "winseek: display not a display: cannot be "
		    "opened: invalid display name\n"},
	};
	for (const Case &c : cases) {
		for (const std::vector<std::string> &args :
		    {std::vector<std::string>{}, {"-p", "x"}, {"-d", "-g", "x"}}) {
			Finished f = runWinseek(c.display, args);
			EXPECT_EQ(f.status, 2);
			EXPECT_EQ(f.out, "");
			EXPECT_EQ(f.err, c.err);
		}
	}
}

TEST(Usage, AnyOtherArgumentGetsTheUsageAndStatusZero)
{
	const std::string usage =
	    "usage:./odd/name [-d] [-p|g winName]\n"
	    "-p to looking for a specified window Name\n"
	    "-g to looking for a window Name matching with winName\n"
	    "-d for debug mode\n";
	const std::vector<std::string> unrecognised[] = {
		{"-x"}, {"-D"}, {"/p"}, {"-dp"}, {"Viewer"}, {"-p", "a", "extra"},
		{"--help"}, {""},
	};
	for (const std::vector<std::string> &args : unrecognised) {
		std::vector<std::string> argv = {"./odd/name"};
		argv.insert(argv.end(), args.begin(), args.end());
		// No display is needed to answer with the usage.
		Finished f = runProgram(winseekPath, argv, "");
		EXPECT_EQ(f.out, usage) << args[0];
		EXPECT_EQ(f.status, 0);
		EXPECT_EQ(f.err, "");
	}
}

}
