// winseek in the sessions of real compositors, run headless: sway, whose
// IPC tells every window's owner, and weston, which tells none, each with
// Wayland windows of the fixture's own and X11 ones through XWayland.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compositor_desktop.h"
#include "tests/process.h"
#include "tests/x11_desktop.h"

namespace {

void
swayCommand(const std::string &command)
{
	Finished f = runInSession(sway(), {"swaymsg", command});
	EXPECT_EQ(f.status, 0) << command << ": " << f.out << f.err;
}

void
focusInTurn(const std::vector<std::string> &titles)
{
	for (const std::string &title : titles)
		swayCommand("[title=\"^" + title + "$\"] focus");
}

// $W stands for the Wayland fixture's pid, $X for the X11 fixture's, $C
// for the compositor's.
std::string
withPids(const std::string &text, const WaylandWindows &wayland,
    const Windows &x11, const Compositor &compositor)
{
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		char next = i + 1 < text.size() && text[i] == '$' ? text[i + 1] : 0;
		if (next == 'W' || next == 'X' || next == 'C') {
			out += next == 'W' ? wayland.pid : next == 'X' ? x11.pid :
			    std::to_string(compositor.process.pid);
			i++;
		} else {
			out += text[i];
		}
	}
	return out;
}

TEST(Sway, EveryWindowWithItsOwnerAndEveryRule)
{
	sessionEnvironment = sway().session;
	WaylandWindows wayland = putWaylandWindows(sway(), {"Editor", "Report Viewer"});
	// One X11 window names its pid, the other leaves it to be found.
	Windows x11 = putWindows(sway().display, {"NP:Terminal", "N:Clock"});
	focusInTurn({"Clock", "Terminal", "Report Viewer", "Editor"});
	const std::string all = "$W Editor\n$W Report Viewer\n$X Terminal\n$X Clock\n";
	struct {
		std::vector<std::string> args;
		std::string out;
		int status;
		const char *reason;
	} cases[] = {
		{{}, all, 0, "every window, the focused first"},
		{{"-p", "Term"}, "==>$X Terminal\n", 1, "an X11 window by prefix"},
		{{"-g", "Viewer"}, "==>$W Report Viewer\n", 1, "a Wayland window by scan"},
		{{"-d", "-p", "Clock"}, "$W Editor\n$W Report Viewer\n$X Terminal\n"
		    "==>$X Clock\n", 1, "the walk shown up to the hit"},
		{{"-d", "-g", "Absent"}, all + "Absent not found\n", 0,
		    "sway shows every window: a miss is certain"},
		{{"-p", "Absent"}, "", 0, "a quiet miss"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.reason);
		Finished f = runWinseek(sway().display, c.args);
		EXPECT_EQ(f.out, withPids(c.out, wayland, x11, sway()));
		EXPECT_EQ(f.status, c.status);
		EXPECT_EQ(f.err, "");
	}
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

// Floating windows above the tiled ones of their workspace, the last
// raised first; tiled ones by most recent focus; hidden workspaces last.
TEST(Sway, TopIsWhatAPersonSeesOnTop)
{
	sessionEnvironment = sway().session;
	WaylandWindows wayland = putWaylandWindows(sway(), {"One", "Two", "Three"});
	Windows x11 = putWindows(sway().display, {"N:Xterm"});
	struct {
		std::string command;
		std::string order;
	} steps[] = {
		{"[title=\"^Xterm$\"] focus", "Xterm Three Two One"},
		{"[title=\"^One$\"] focus", "One Xterm Three Two"},
		{"[title=\"^Two$\"] focus", "Two One Xterm Three"},
		{"[title=\"^Three$\"] floating enable", "Three Two One Xterm"},
		{"[title=\"^Xterm$\"] focus", "Three Xterm Two One"},
		{"[title=\"^One$\"] floating enable", "One Three Xterm Two"},
		{"[title=\"^Three$\"] focus", "Three One Xterm Two"},
		{"[title=\"^Xterm$\"] move container to workspace 2", "Three One Two Xterm"},
		{"workspace 2", "Xterm Three One Two"},
	};
	for (const auto &step : steps) {
		SCOPED_TRACE(step.command);
		swayCommand(step.command);
		Finished f = runWinseek(sway().display, {});
		std::string titles;
		for (const std::string &line : linesOf(f.out))
			titles += (titles.empty() ? "" : " ") +
			    line.substr(line.find(' ') + 1, line.size() - line.find(' ') - 2);
		EXPECT_EQ(titles, step.order);
		EXPECT_EQ(f.status, 0);
	}
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

TEST(Sway, WindowsOpeningAndClosingDuringTheWalk)
{
	sessionEnvironment = sway().session;
	WaylandWindows stable = putWaylandWindows(sway(), {"Editor"});
	WaylandWindows wayland = putWaylandWindows(sway(), {"--churn"});
	Windows x11 = putWindows(sway().display, {"--paced-churn", "N:Terminal"});
	expectSoundWalks({{{}, false, 0}, {{"-p", "Editor"}, false, 1},
	    {{"-d", "-g", "Absent"}, true, 0}},
	    [](const std::vector<std::string> &args) {
		return runWinseek(sway().display, args);
	    }, "\n", 300);
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
	stopProgram(&stable.fixture);
}

// weston tells no client who owns its windows: the X11 ones are listed,
// its own window manager's among them, and a search that misses cannot
// say the window is not up.
TEST(Weston, OnlyX11WindowsAndAnHonestStatus)
{
	sessionEnvironment = weston().session;
	WaylandWindows wayland = putWaylandWindows(weston(), {"Editor"});
	Windows x11 = putWindows(weston().display, {"NP:Terminal"});
	const std::string line = "winseek: only X11 windows can be seen: this "
	    "Wayland compositor does not tell other programs who owns its windows\n";
	struct {
		std::vector<std::string> args;
		std::string out;
		int status;
	} cases[] = {
		{{}, "$X Terminal\n$C Weston WM\n", 0},
		{{"-p", "Term"}, "==>$X Terminal\n", 1},
		{{"-p", "Editor"}, "", 2},
		{{"-d", "-g", "Editor"}, "$X Terminal\n$C Weston WM\nEditor not found\n", 2},
	};
	for (const auto &c : cases) {
		Finished f = runWinseek(weston().display, c.args);
		EXPECT_EQ(f.out, withPids(c.out, wayland, x11, weston()));
		EXPECT_EQ(f.status, c.status);
		EXPECT_EQ(f.err, line);
	}
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

}
