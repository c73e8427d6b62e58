// winseek in the sessions of real compositors, run headless: sway, whose
// IPC tells every window's owner; KWin, which runs winseek's script; GNOME
// Shell, with winseek's extension and without; and weston, which tells
// none; each with Wayland windows of the fixture's own and X11 ones
// through XWayland.
#include <gtest/gtest.h>

#include <ctype.h>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "tests/compositor_desktop.h"
#include "tests/process.h"
#include "tests/x11_desktop.h"

namespace {

// A generation's root may lack a compositor: its tests are skipped, saying
// so.
#define NEEDS_COMPOSITOR(program) \
	if (!desktopHas(program)) \
		GTEST_SKIP() << (program) << " is not in " << desktopRoot()

void
swayCommand(const std::string &command)
{
	Finished f = runInSession(sway(), {"swaymsg", command});
	EXPECT_EQ(f.status, 0) << command << ": " << f.out << f.err;
}

// An X11 window reaches sway some time after the X server says it is
// managed: once XWayland has drawn it, which for the first window of a
// session on a loaded machine may take seconds.
void
focusInTurn(const std::vector<std::string> &titles)
{
	for (const std::string &title : titles) {
		std::vector<std::string> focus = {"swaymsg",
		    "[title=\"^" + title + "$\"] focus"};
		for (int tries = 0; tries < 400 &&
		    runInSession(sway(), focus).status != 0; tries++)
			usleep(50000);
		swayCommand(focus[1]);
	}
}

// The same wait for X11 windows sway has no title for: by their X11 ids.
void
awaitSwayViews(const Windows &x11)
{
	for (const std::string &id : x11.ids) {
		std::vector<std::string> probe = {"swaymsg", "[id=" + id + "] nop"};
		for (int tries = 0; tries < 400 &&
		    runInSession(sway(), probe).status != 0; tries++)
			usleep(50000);
		swayCommand(probe[1]);
	}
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
			    std::to_string(compositor.pid);
			i++;
		} else {
			out += text[i];
		}
	}
	return out;
}

std::string
titlesOf(const std::string &out)
{
	std::string titles;
	for (const std::string &line : linesOf(out))
		titles += (titles.empty() ? "" : " ") +
		    line.substr(line.find(' ') + 1, line.size() - line.find(' ') - 2);
	return titles;
}

// Windows of both kinds open and close while winseek walks: Wayland ones
// as fast as the compositor takes them, X11 ones as fast as it manages
// them.
void
walkUnderChurn(const Compositor &compositor, int walks,
    const std::function<bool(const std::string &)> &seenInPart = nullptr)
{
	enterSession(compositor);
	WaylandWindows stable = putWaylandWindows(compositor, {"Editor"});
	WaylandWindows wayland = putWaylandWindows(compositor, {"--churn"});
	Windows x11 = putWindows(compositor.display, {"--paced-churn", "N:Terminal"});
	expectSoundWalks({{{}, false, 0}, {{"-p", "Editor"}, false, 1},
	    {{"-d", "-g", "Absent"}, true, 0}},
	    [&](const std::vector<std::string> &args) {
		return runWinseek(compositor.display, args);
	    }, "\n", walks, seenInPart);
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
	stopProgram(&stable.fixture);
}

struct RuleCase {
	std::vector<std::string> args;
	std::string out;	// $W, $X and $C stand for pids, as in withPids
	int status;
	const char *reason;
};

void
expectRules(const Compositor &compositor, const std::vector<RuleCase> &cases,
    const WaylandWindows &wayland, const Windows &x11)
{
	for (const RuleCase &c : cases) {
		SCOPED_TRACE(c.reason);
		Finished f = runWinseek(compositor.display, c.args);
		EXPECT_EQ(f.out, withPids(c.out, wayland, x11, compositor));
		EXPECT_EQ(f.status, c.status);
		EXPECT_EQ(f.err, "");
	}
}

// After each step is taken, the walk lists the titles in this order.
struct OrderStep {
	std::string step;
	std::string order;
};

void
expectOrders(const Compositor &compositor, const std::vector<OrderStep> &steps,
    void (*take)(const std::string &step))
{
	for (const OrderStep &s : steps) {
		SCOPED_TRACE(s.step);
		take(s.step);
		Finished f = runWinseek(compositor.display, {});
		EXPECT_EQ(titlesOf(f.out), s.order);
		EXPECT_EQ(f.status, 0);
	}
}

// Two Wayland windows and two X11 ones, focused last to first: Editor,
// Report Viewer, Terminal (which names its pid) and Clock (which leaves it
// to XWayland). The compositor shows every window, so a miss is certain.
void
expectEveryRule(const Compositor &compositor, const WaylandWindows &wayland,
    const Windows &x11, const Windows &clock)
{
	const std::string all = "$W Editor\n$W Report Viewer\n$X Terminal\n" +
	    clock.pid + " Clock\n";
	expectRules(compositor, {
		{{}, all, 0, "every window, the focused first"},
		{{"-p", "Term"}, "==>$X Terminal\n", 1, "an X11 window by prefix"},
		{{"-g", "Viewer"}, "==>$W Report Viewer\n", 1, "a Wayland window by scan"},
		{{"-d", "-p", "Clock"}, "$W Editor\n$W Report Viewer\n$X Terminal\n"
		    "==>" + clock.pid + " Clock\n", 1, "the walk shown up to the hit"},
		{{"-d", "-g", "Absent"}, all + "Absent not found\n", 0,
		    "every window is seen: a miss is certain"},
		{{"-p", "Absent"}, "", 0, "a quiet miss"},
	}, wayland, x11);
}

// winseek from cron, as the compositor's own user, with nothing in the
// environment but what is given.
Finished
runFromCron(const Compositor &compositor, const std::vector<std::string> &given,
    const std::vector<std::string> &args)
{
	std::vector<std::string> outer = sessionEnvironment;
	uid_t outerUser = sessionUser;
	sessionEnvironment.clear();
	sessionUser = 0;
	std::vector<std::string> command = {"env", "-i", "HOME=/nonexistent",
	    "PATH=/usr/bin:/bin"};
	command.insert(command.end(), given.begin(), given.end());
	command.push_back(reachable(winseekPath));
	command.insert(command.end(), args.begin(), args.end());
	Finished f = runProgram("/usr/bin/setpriv", asUser(compositor.user, command),
	    "");
	sessionEnvironment = outer;
	sessionUser = outerUser;
	return f;
}

// From cron, as the compositor's own user (root looks for no one's
// session), with nothing in the environment but the runtime folder: the
// desktop is found by the service manager's word, where one is given, and
// by its sockets alone; and the run answers as one inside the session.
void
expectFoundFromAnEmptyEnvironment(const Compositor &compositor,
    const std::vector<std::vector<std::string> > &runs)
{
	const std::string manager = FAKE_SERVICE_MANAGER_PATH;
	std::vector<std::string> session = compositor.session;
	session.push_back("DISPLAY=" + compositor.display);
	session.insert(session.begin(), reachable(manager));
	for (bool byManager : {true, false}) {
		SCOPED_TRACE(byManager ? "by the service manager's word" :
		    "by its sockets alone");
		Running serving;
		if (byManager) {
			serving = startProgram("/usr/bin/env", [&] {
				std::vector<std::string> argv = {"env"};
				argv.insert(argv.end(), session.begin(), session.end());
				return argv;
			}(), "");
			ASSERT_FALSE(waitForLine(serving, "serving").empty());
		}
		for (const std::vector<std::string> &args : runs) {
			Finished inside = runWinseek(compositor.display, args);
			Finished found = runFromCron(compositor,
			    {"XDG_RUNTIME_DIR=" + compositor.runtimeFolder}, args);
			EXPECT_NE(inside.out, "");
			EXPECT_EQ(found.out, inside.out);
			EXPECT_EQ(found.status, inside.status);
			EXPECT_EQ(found.err, inside.err);
		}
		if (byManager)
			stopProgram(&serving);
	}
}

// From cron, with nothing but the runtime folder: the run answers as one
// inside the session does, the compositor found by its sockets alone.
void
expectFoundBySocketsAlone(const Compositor &compositor)
{
	for (const std::vector<std::string> &args : {std::vector<std::string>{},
	    {"-p", "Clock"}, {"-d", "-g", "Absent"}}) {
		Finished inside = runWinseek(compositor.display, args);
		Finished found = runFromCron(compositor,
		    {"XDG_RUNTIME_DIR=" + compositor.runtimeFolder}, args);
		EXPECT_NE(inside.out, "");
		EXPECT_EQ(found.out, inside.out);
		EXPECT_EQ(found.status, inside.status);
		EXPECT_EQ(found.err, inside.err);
	}
}

// DISPLAY alone, as every guide has a crontab set it, names a Wayland
// desktop's XWayland: winseek finds the compositor that serves it and
// reads the whole desktop, Wayland windows and all.
TEST(Sway, ItsXWaylandNamedAloneIsTheWholeDesktop)
{
	NEEDS_COMPOSITOR("sway");
	enterSession(sway());
	WaylandWindows wayland = putWaylandWindows(sway(), {"Wayland editor"});
	Windows x11 = putWindows(sway().display, {"N:Clock"});
	focusInTurn({"Clock", "Wayland editor"});
	Finished inside = runWinseek(sway().display, {});
	for (const std::vector<std::string> &given : {
	    std::vector<std::string>{"DISPLAY=" + sway().display,
	    "XDG_RUNTIME_DIR=" + sway().runtimeFolder},
	    {"DISPLAY=" + sway().display, "XDG_RUNTIME_DIR=" + sway().runtimeFolder,
	    "XDG_SESSION_TYPE=x11"}}) {
		bool alone = given.size() == 2;
		SCOPED_TRACE(alone ? "DISPLAY alone" : "XDG_SESSION_TYPE=x11 too");
		Finished listed = runFromCron(sway(), given, {});
		Finished found = runFromCron(sway(), given, {"-p", "Wayland"});
		if (alone) {
			EXPECT_EQ(listed.out, inside.out);
			EXPECT_EQ(found.out, "==>" + wayland.pid + " Wayland editor\n");
			EXPECT_EQ(found.status, 1);
			EXPECT_EQ(found.err, "");
		} else {
			// As documented: that X display alone.
			EXPECT_EQ(listed.out.find("Wayland editor"), std::string::npos);
			EXPECT_EQ(found.status, 0);
		}
	}
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

// Floating windows above the tiled ones of their workspace, the last
// raised first; tiled ones by most recent focus; hidden workspaces last.
TEST(Sway, TopIsWhatAPersonSeesOnTop)
{
	NEEDS_COMPOSITOR("sway");
	enterSession(sway());
	WaylandWindows wayland = putWaylandWindows(sway(), {"One", "Two", "Three"});
	Windows x11 = putWindows(sway().display, {"N:Xterm"});
	expectOrders(sway(), {
		{"[title=\"^Xterm$\"] focus", "Xterm Three Two One"},
		{"[title=\"^One$\"] focus", "One Xterm Three Two"},
		{"[title=\"^Two$\"] focus", "Two One Xterm Three"},
		{"[title=\"^Three$\"] floating enable", "Three Two One Xterm"},
		{"[title=\"^Xterm$\"] focus", "Three Xterm Two One"},
		{"[title=\"^One$\"] floating enable", "One Three Xterm Two"},
		{"[title=\"^Three$\"] focus", "Three One Xterm Two"},
		{"[title=\"^Xterm$\"] move container to workspace 2", "Three One Two Xterm"},
		{"workspace 2", "Xterm Three One Two"},
	}, swayCommand);
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

// An X11 program that titles its window in compound text alone, as xterm
// does with a title outside Latin-1: neither sway nor KWin reads that
// title, XWayland does. Here "Привет мир" in ISO 8859-5, and no
// _NET_WM_PID.
const std::string compoundTextOnly =
    "C:\\x1b-L\\xbf\\xe0\\xd8\\xd2\\xd5\\xe2 \\xdc\\xd8\\xe0";
const std::string privetMir = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "
    "\xd0\xbc\xd0\xb8\xd1\x80";
// And one that titles it in Latin-1 alone, as xterm, xmessage and Motif
// programs do with a title Latin-1 holds: sway passes those bytes on as
// they are, XWayland reads them as Latin-1.
const std::string latin1Only = "S:Gr\\xfc\\xdf" "e fa\\xe7" "ade dr\\xfc" "ben";
const std::string grusse = "Gr\xc3\xbc\xc3\x9f" "e fa\xc3\xa7" "ade dr\xc3\xbc" "ben";

void
expectTitlesOnlyXWaylandReads(const Compositor &compositor,
    void (*awaitShown)(const Windows &) = nullptr)
{
	enterSession(compositor);
	WaylandWindows wayland = putWaylandWindows(compositor, {"Editor"});
	Windows x11 = putWindows(compositor.display, {compoundTextOnly});
	Windows latin1 = putWindows(compositor.display, {latin1Only});
	if (awaitShown != nullptr) {
		awaitShown(x11);
		awaitShown(latin1);
	}
	expectRules(compositor, {
		{{"-p", privetMir.substr(0, 12)}, "==>$X " + privetMir + "\n", 1,
		    "compound text, by prefix"},
		{{"-g", privetMir.substr(13)}, "==>$X " + privetMir + "\n", 1,
		    "compound text, by scan"},
	}, wayland, x11);
	expectRules(compositor, {
		{{"-p", grusse.substr(0, 7)}, "==>$X " + grusse + "\n", 1,
		    "Latin-1, by prefix, in UTF-8"},
	}, wayland, latin1);
	stopProgram(&wayland.fixture);
	stopProgram(&latin1.fixture);
	stopProgram(&x11.fixture);
}

TEST(Sway, TitlesOnlyXWaylandReads)
{
	NEEDS_COMPOSITOR("sway");
	expectTitlesOnlyXWaylandReads(sway(), awaitSwayViews);
}

const std::string onlyX11Line = "winseek: this Wayland compositor: only X11 "
    "windows can be seen: it does not tell other programs who owns its "
    "windows\n";

// A compositor that tells no client who owns its windows: the X11 ones
// are listed, its window manager's (wm, "$C TITLE\n") among them, and a
// search that misses cannot say the window is not up.
void
expectOnlyX11Windows(const Compositor &compositor, const std::string &wm,
    bool wmOnTop)
{
	enterSession(compositor);
	WaylandWindows wayland = putWaylandWindows(compositor, {"Editor"});
	Windows x11 = putWindows(compositor.display, {"NP:Terminal"});
	std::string all = wmOnTop ? wm + "$X Terminal\n" : "$X Terminal\n" + wm;
	RuleCase cases[] = {
		{{}, all, 0, "the X11 windows"},
		{{"-p", "Term"}, "==>$X Terminal\n", 1, "an X11 window found"},
		{{"-p", "Editor"}, "", 2, "a miss is not certain"},
		{{"-d", "-g", "Editor"}, all + "Editor not found\n", 2,
		    "the walk shown, and the miss not certain"},
	};
	for (const RuleCase &c : cases) {
		SCOPED_TRACE(c.reason);
		Finished f = runWinseek(compositor.display, c.args);
		EXPECT_EQ(f.out, withPids(c.out, wayland, x11, compositor));
		EXPECT_EQ(f.status, c.status);
		EXPECT_EQ(f.err, "winseek: this Wayland compositor: only X11 windows "
		    "can be seen: it does not tell other programs who owns its "
		    "windows\n");
	}
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

TEST(Weston, OnlyX11WindowsAndAnHonestStatus)
{
	NEEDS_COMPOSITOR("weston");
	expectOnlyX11Windows(weston(), "$C Weston WM\n", false);
}

// One question to wayfire's IPC, as any client asks it: the reply.
std::string
askWayfire(const std::string &method, const std::string &data)
{
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_un address;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	const std::string &path = wayfire().wayfireSocket;
	memcpy(address.sun_path, path.data(), std::min(path.size(),
	    sizeof address.sun_path - 1));
	std::string json = "{\"method\":\"" + method + "\",\"data\":" + data + "}";
	uint32_t n = uint32_t(json.size());
	std::string message(reinterpret_cast<char *>(&n), 4);
	message += json;
	std::string reply;
	if (connect(fd, reinterpret_cast<struct sockaddr *>(&address),
	    sizeof address) == 0 && write(fd, message.data(), message.size()) ==
	    ssize_t(message.size()) && read(fd, &n, 4) == 4) {
		reply.resize(n);
		for (size_t got = 0; got < n;) {
			ssize_t r = read(fd, &reply[got], n - got);
			if (r <= 0)
				break;
			got += size_t(r);
		}
	}
	close(fd);
	return reply;
}

// Focuses each view in turn, by its title, as a person's clicks do.
void
wayfireFocusInTurn(const std::vector<std::string> &titles)
{
	for (const std::string &title : titles) {
		std::string views = askWayfire("window-rules/list-views", "{}");
		size_t at = views.find("\"title\":\"" + title + "\"");
		ASSERT_NE(at, std::string::npos) << title << " is not among " << views;
		size_t id = views.rfind("{\"id\":", at);
		ASSERT_NE(id, std::string::npos);
		std::string number = views.substr(id + 6, views.find(',', id) - id - 6);
		EXPECT_NE(askWayfire("window-rules/focus-view", "{\"id\":" + number + "}")
		    .find("ok"), std::string::npos) << "focus " << title;
	}
}

// Waits until wayfire lists a view of that title.
void
awaitWayfireView(const std::string &title)
{
	for (int tries = 0; tries < 200; tries++) {
		if (askWayfire("window-rules/list-views", "{}").find("\"title\":\"" +
		    title + "\"") != std::string::npos)
			return;
		usleep(50000);
	}
	ADD_FAILURE() << "wayfire never listed " << title;
}

// wayfire lists an X11 title in compound text as "nil", and stops
// listing anything while a title is Latin-1, whose bytes its JSON cannot
// hold: the first is named by XWayland, found among its clients by its
// owner and place; with the second up, only XWayland's windows are seen,
// and a miss is no answer.
TEST(Wayfire, TitlesOnlyXWaylandReads)
{
	NEEDS_COMPOSITOR("wayfire");
	enterSession(wayfire());
	WaylandWindows wayland = putWaylandWindows(wayfire(), {"--shown", "Editor"});
	Windows x11 = putWindows(wayfire().display, {compoundTextOnly});
	awaitWayfireView("nil");
	awaitWayfireView("Editor");
	expectRules(wayfire(), {
		{{"-p", privetMir.substr(0, 12)}, "==>$X " + privetMir + "\n", 1,
		    "compound text, by prefix"},
		{{"-g", privetMir.substr(13)}, "==>$X " + privetMir + "\n", 1,
		    "compound text, by scan"},
		{{"-p", "Editor"}, "==>$W Editor\n", 1, "the Wayland window beside it"},
	}, wayland, x11);
	Windows latin1 = putWindows(wayfire().display, {latin1Only});
	for (int tries = 0; tries < 200 &&
	    !askWayfire("window-rules/list-views", "{}").empty(); tries++)
		usleep(50000);
	const std::string onlyX11 = "winseek: wayfire: only X11 windows can be "
	    "seen: its IPC answered list-views with no bytes at all, as it does "
	    "while a window's title is not UTF-8\n";
	struct {
		std::vector<std::string> args;
		std::string out;
		int status;
	} cases[] = {
		{{"-p", grusse.substr(0, 7)}, "==>" + latin1.pid + " " + grusse + "\n", 1},
		{{"-p", "Editor"}, "", 2},
	};
	for (const auto &c : cases) {
		Finished f = runWinseek(wayfire().display, c.args);
		EXPECT_EQ(f.out, c.out);
		EXPECT_EQ(f.status, c.status);
		EXPECT_EQ(f.err, onlyX11);
	}
	stopProgram(&latin1.fixture);
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

// wayfire writes a reply without waiting, and ends the connection where
// the socket's buffer is full: a list of views larger than the buffer
// (some 200 KiB) reaches no client whole. The run then says so, and a
// miss is status 2; never a part of the list as if it were the whole.
TEST(Wayfire, ListLargerThanItsSocketTakesIsSaidSo)
{
	NEEDS_COMPOSITOR("wayfire");
	enterSession(wayfire());
	std::vector<std::string> titles;
	for (int i = 0; i < 800; i++)
		titles.push_back("A window among eight hundred, number " +
		    std::to_string(i));
	WaylandWindows many = putWaylandWindows(wayfire(), titles);
	const std::string cut = "winseek: wayfire at " + wayfire().wayfireSocket +
	    ": the reply is cut short\n";
	for (const std::vector<std::string> &args : {std::vector<std::string>{},
	    {"-p", "Absent"}}) {
		Finished f = runWinseek(wayfire().display, args);
		if (f.status == 2) {
			EXPECT_EQ(f.out, "");
			EXPECT_EQ(f.err, cut);
		} else if (args.empty()) {
			EXPECT_EQ(f.status, 0) << f.err;
			EXPECT_EQ(linesOf(f.out).size(), titles.size());
		} else {
			EXPECT_EQ(f.status, 0) << f.err;
			EXPECT_EQ(f.out, "");
		}
	}
}

// One dispatch through hyprctl, in Lua, as Hyprland's configuration is
// written since 0.55: whether Hyprland took it.
bool
hyprlandTakes(const std::string &call)
{
	Finished f = runInSession(hyprland(), {"hyprctl", "dispatch", call});
	return f.status == 0 && f.out.compare(0, 2, "ok") == 0;
}

void
hyprlandCommand(const std::string &call)
{
	Finished f = runInSession(hyprland(), {"hyprctl", "dispatch", call});
	EXPECT_EQ(f.out.compare(0, 2, "ok"), 0) << call << ": " << f.out << f.err;
}

// A window by its whole title.
std::string
hyprlandWindow(const std::string &title)
{
	return "window = \"title:^" + title + "$\"";
}

// A window reaches Hyprland some time after its program maps it: under
// emulation, seconds after.
void
hyprlandFocusInTurn(const std::vector<std::string> &titles)
{
	for (const std::string &title : titles) {
		std::string focus = "hl.dsp.focus({" + hyprlandWindow(title) + "})";
		for (int tries = 0; tries < 600 && !hyprlandTakes(focus); tries++)
			usleep(100000);
		hyprlandCommand(focus);
	}
}

// What Hyprland itself says of its titled windows, as hyprctl prints
// them: "PID TITLE\n" for each, sorted.
std::string
hyprlandsAccount()
{
	std::vector<std::string> windows;
	std::string title;
	for (const std::string &line :
	    linesOf(runInSession(hyprland(), {"hyprctl", "clients"}).out)) {
		if (line.compare(0, 8, "\ttitle: ") == 0)
			title = line.substr(8);
		else if (line.compare(0, 6, "\tpid: ") == 0 && title != "\n")
			windows.push_back(line.substr(6, line.size() - 7) + " " + title);
	}
	std::sort(windows.begin(), windows.end());
	std::string account;
	for (const std::string &w : windows)
		account += w;
	return account;
}

std::string
sortedLines(const std::string &out)
{
	std::vector<std::string> lines = linesOf(out);
	std::sort(lines.begin(), lines.end());
	std::string sorted;
	for (const std::string &line : lines)
		sorted += line;
	return sorted;
}

// Floating windows above the tiled ones of their workspace, the last
// raised first; tiled ones by focus history; hidden workspaces last.
TEST(Hyprland, TopIsWhatAPersonSeesOnTop)
{
	NEEDS_COMPOSITOR("Hyprland");
	enterSession(hyprland());
	WaylandWindows wayland = putWaylandWindows(hyprland(), {"One", "Two",
	    "Three"});
	Windows x11 = putWindows(hyprland().display, {"N:Xterm"});
	hyprlandFocusInTurn({"Three", "Xterm"});
	auto focus = [](const char *title) {
		return "hl.dsp.focus({" + hyprlandWindow(title) + "})";
	};
	auto floating = [](const char *title) {
		return "hl.dsp.window.float({" + hyprlandWindow(title) +
		    ", action = \"enable\"})";
	};
	expectOrders(hyprland(), {
		{focus("Xterm"), "Xterm Three Two One"},
		{focus("One"), "One Xterm Three Two"},
		{focus("Two"), "Two One Xterm Three"},
		{floating("Three"), "Three Two One Xterm"},
		{focus("Xterm"), "Three Xterm Two One"},
		{floating("One"), "One Three Xterm Two"},
		// A focus by the dispatcher raises no window, a click does.
		{focus("Three"), "One Three Xterm Two"},
		{"hl.dsp.window.bring_to_top()", "Three One Xterm Two"},
		{"hl.dsp.window.move({" + hyprlandWindow("Xterm") +
		    ", workspace = \"2\", follow = false})", "Three One Two Xterm"},
		{"hl.dsp.focus({workspace = \"2\"})", "Xterm Three One Two"},
	}, hyprlandCommand);
	EXPECT_EQ(sortedLines(runWinseek(hyprland().display, {}).out),
	    hyprlandsAccount()) << "as hyprctl tells it";
	hyprlandCommand("hl.dsp.focus({workspace = \"1\"})");
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

// Titles as Hyprland holds them: cut at 48 bytes on a character's
// boundary; an X11 title in Latin-1 passed on as its bytes, so written
// with U+FFFD for each outside ASCII; one in compound text alone, which
// Hyprland does not read, untitled and so not listed.
TEST(Hyprland, TitlesAsHyprlandHasThem)
{
	NEEDS_COMPOSITOR("Hyprland");
	enterSession(hyprland());
	std::string zhe;
	for (int i = 0; i < 30; i++)
		zhe += "\xd0\xb6";
	std::string longX11 = std::string(47, 'a') + "\xc3\xa9";
	WaylandWindows wayland = putWaylandWindows(hyprland(), {zhe});
	Windows x11 = putWindows(hyprland().display, {"N:" + longX11});
	Windows latin1 = putWindows(hyprland().display, {latin1Only});
	Windows compound = putWindows(hyprland().display, {compoundTextOnly});
	// Every one, once Hyprland has them all, the one it holds untitled
	// among them.
	auto mapped = [] {
		std::string clients = runInSession(hyprland(), {"hyprctl", "clients"}).out;
		size_t n = 0;
		for (size_t at = 0; (at = clients.find("\tpid: ", at)) != std::string::npos; at++)
			n++;
		return n;
	};
	for (int tries = 0; tries < 600 && mapped() < 4; tries++)
		usleep(100000);
	expectRules(hyprland(), {
		{{"-g", "\xd0\xb6"}, "==>$W " + zhe.substr(0, 48) + "\n", 1,
		    "a Wayland title of 60 bytes, cut to 48"},
		{{"-p", "aaa"}, "==>$X " + std::string(47, 'a') + "\n", 1,
		    "an X11 title cut before a character that would pass 48 bytes"},
		{{"-p", grusse.substr(0, 7)}, "==>" + latin1.pid + " " + grusse + "\n", 1,
		    "Latin-1, which Hyprland passes on as its bytes, as XWayland reads it"},
		{{"-g", privetMir.substr(0, 12)}, "==>" + compound.pid + " " +
		    privetMir + "\n", 1,
		    "compound text, which Hyprland holds as empty, as XWayland reads it"},
	}, wayland, x11);
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
	stopProgram(&latin1.fixture);
	stopProgram(&compound.fixture);
}

// The title a compositor's JSON list gives the window of pid, where one
// of its entries, each an object with "pid" and "title", is that window.
std::string
titleInList(const std::string &json, const std::string &pid)
{
	rapidjson::Document list;
	list.Parse(json.c_str());
	if (!list.IsArray())
		return "";
	for (const rapidjson::Value &entry : list.GetArray()) {
		if (entry.IsObject() && entry.HasMember("pid") &&
		    entry["pid"].IsInt() && std::to_string(entry["pid"].GetInt()) == pid &&
		    entry.HasMember("title") && entry["title"].IsString())
			return entry["title"].GetString();
	}
	return "";
}

// Whether the compositor's JSON list has a window of pid.
bool
pidInList(const std::string &json, const std::string &pid)
{
	rapidjson::Document list;
	list.Parse(json.c_str());
	if (!list.IsArray())
		return false;
	for (const rapidjson::Value &entry : list.GetArray()) {
		if (entry.IsObject() && entry.HasMember("pid") &&
		    entry["pid"].IsInt() && std::to_string(entry["pid"].GetInt()) == pid)
			return true;
	}
	return false;
}

bool
hyprlandKnows(const std::string &pid)
{
	return pidInList(runInSession(hyprland(), {"hyprctl", "-j", "clients"}).out,
	    pid);
}

bool
wayfireKnows(const std::string &pid)
{
	return pidInList(askWayfire("window-rules/list-views", "{}"), pid);
}

std::string
hyprlandsTitle(const std::string &pid)
{
	return titleInList(runInSession(hyprland(), {"hyprctl", "-j", "clients"}).out,
	    pid);
}

std::string
wayfiresTitle(const std::string &pid)
{
	return titleInList(askWayfire("window-rules/list-views", "{}"), pid);
}

// Focuses the window of pid, as a click on it does.
void
hyprlandFocusPid(const std::string &pid)
{
	hyprlandCommand("hl.dsp.focus({window = \"pid:" + pid + "\"})");
}

void
wayfireFocusPid(const std::string &pid)
{
	rapidjson::Document views;
	views.Parse(askWayfire("window-rules/list-views", "{}").c_str());
	ASSERT_TRUE(views.IsArray());
	for (const rapidjson::Value &v : views.GetArray()) {
		if (v.IsObject() && v.HasMember("pid") && v["pid"].IsInt() &&
		    std::to_string(v["pid"].GetInt()) == pid && v.HasMember("id") &&
		    v["id"].IsInt()) {
			EXPECT_NE(askWayfire("window-rules/focus-view", "{\"id\":" +
			    std::to_string(v["id"].GetInt()) + "}").find("ok"),
			    std::string::npos) << "focus " << pid;
			return;
		}
	}
	ADD_FAILURE() << "wayfire lists no view of " << pid;
}

// Under Hyprland the walk lists what Hyprland itself tells.
void
asHyprctlTellsIt(const Compositor &compositor)
{
	EXPECT_EQ(sortedLines(runWinseek(compositor.display, {}).out),
	    hyprlandsAccount()) << "as hyprctl tells it";
}

void
topFollowsWayfiresFocus(const Compositor &compositor)
{
	wayfireFocusInTurn({"Terminal"});
	Finished f = runWinseek(compositor.display, {});
	EXPECT_EQ(titlesOf(f.out), "Terminal Editor Report Viewer Clock")
	    << "top follows the focus";
}

// The compositors that tell each window's owner on a socket of their own,
// each run through the same tests: its windows put up and focused as a
// person would, every rule, the run from cron, and windows that come and
// go during the walk. What is a desktop's alone stays in its own tests.
struct CompositorRow {
	const char *name;	// as the tests are named: Real/Compositors.X/name
	const char *program;
	const Compositor &(*compositor)();
	// Where the compositor lists a window before it shows it, its
	// Wayland windows are put up once drawn.
	bool shownFirst;
	void (*focusInTurn)(const std::vector<std::string> &titles);
	void (*alsoCheck)(const Compositor &compositor);	// or NULL
	int walks;	// under churn
	// For the programs people run there, where the tests run them: the
	// title the compositor has for a pid's window, and a click on it.
	std::string (*titleOf)(const std::string &pid);	// or NULL
	void (*focusPid)(const std::string &pid);
	bool (*knowsPid)(const std::string &pid);
	// Whether it stops listing anything while an X11 title is Latin-1.
	bool latin1StopsItsList;
};

const CompositorRow compositorRows[] = {
	{"Sway", "sway", sway, false, focusInTurn, NULL, 300, NULL, NULL, NULL,
	    false},
	{"Wayfire", "wayfire", wayfire, true, wayfireFocusInTurn,
	    topFollowsWayfiresFocus, 300, wayfiresTitle, wayfireFocusPid, wayfireKnows,
	    true},
	// Emulated, in its VM: fewer walks in the same time.
	{"Hyprland", "Hyprland", hyprland, false, hyprlandFocusInTurn,
	    asHyprctlTellsIt, 100, hyprlandsTitle, hyprlandFocusPid, hyprlandKnows,
	    false},
};

struct Compositors : testing::TestWithParam<CompositorRow> {};

void
PrintTo(const CompositorRow &row, std::ostream *out)
{
	*out << row.name;
}

std::vector<std::string>
waylandTitles(const CompositorRow &row, std::vector<std::string> titles)
{
	if (row.shownFirst)
		titles.insert(titles.begin(), "--shown");
	return titles;
}

TEST_P(Compositors, EveryWindowWithItsOwnerAndEveryRule)
{
	const CompositorRow &row = GetParam();
	NEEDS_COMPOSITOR(row.program);
	const Compositor &c = row.compositor();
	enterSession(c);
	WaylandWindows wayland = putWaylandWindows(c, waylandTitles(row,
	    {"Editor", "Report Viewer"}));
	// One X11 window names its pid, the other leaves it to be found, as
	// only XWayland knows its owner. Each is a program's own: sway 1.12
	// never takes on the second of two windows one X11 client maps
	// together.
	Windows x11 = putWindows(c.display, {"NP:Terminal"});
	Windows clock = putWindows(c.display, {"N:Clock"});
	row.focusInTurn({"Clock", "Terminal", "Report Viewer", "Editor"});
	expectEveryRule(c, wayland, x11, clock);
	if (row.alsoCheck != NULL)
		row.alsoCheck(c);
}

// From cron, as the compositor's own user, with nothing but its runtime
// folder: the compositor and its XWayland found by their sockets alone.
TEST_P(Compositors, FoundFromAnEmptyEnvironment)
{
	const CompositorRow &row = GetParam();
	NEEDS_COMPOSITOR(row.program);
	const Compositor &c = row.compositor();
	enterSession(c);
	WaylandWindows wayland = putWaylandWindows(c, waylandTitles(row, {"Editor"}));
	Windows x11 = putWindows(c.display, {"N:Clock"});
	row.focusInTurn({"Clock", "Editor"});
	expectFoundBySocketsAlone(c);
}

TEST_P(Compositors, WindowsOpeningAndClosingDuringTheWalk)
{
	const CompositorRow &row = GetParam();
	NEEDS_COMPOSITOR(row.program);
	walkUnderChurn(row.compositor(), row.walks);
}

// A program people run, as they start it. Its title is the one it sets,
// as winseek lists it before the cut; or, where empty, the one the
// compositor gives its window, which holds what it shows (a browser's or
// an editor's, which they make of the page or file).
struct RealProgram {
	const char *what;
	std::vector<std::string> command;
	std::string title;
	const char *shows;	// where title is empty
};

// A window of GTK's, through PyGObject: its title the first argument.
std::vector<std::string>
gtkWindow(int version, const std::string &title)
{
	std::string script = "import sys, gi\n"
	    "gi.require_version('Gtk', '" + std::to_string(version) + ".0')\n"
	    "from gi.repository import Gtk, GLib\n"
	    "w = Gtk.Window(title=sys.argv[1])\n";
	script += version == 3 ? "w.connect('destroy', Gtk.main_quit)\n"
	    "w.show_all()\nGtk.main()\n" : "w.present()\n"
	    "GLib.MainLoop().run()\n";
	return {"python3", "-c", script, title};
}

// The programs people run on such a desktop, each in its own toolkit, and
// xterms whose titles X holds in each of its encodings: every one listed
// once, with the pid it was started as and its title cut at 48 bytes,
// found by -p, in the order the compositor stacks them as focus moves.
TEST_P(Compositors, ProgramsPeopleRun)
{
	const CompositorRow &row = GetParam();
	NEEDS_COMPOSITOR(row.program);
	for (const char *program : {"foot", "xterm", "python3", "featherpad",
	    "firefox-esr"})
		NEEDS_COMPOSITOR(program);
	if (row.titleOf == NULL)
		GTEST_SKIP() << "programs are run under " << row.name << " nowhere";
	const Compositor &c = row.compositor();
	enterSession(c);
	std::string page = c.runtimeFolder + "/page.html";
	std::string profile = c.runtimeFolder + "/firefox";
	FILE *f = fopen(page.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fputs("<title>A page of its own</title>Hello\n", f);
	fclose(f);
	mkdir(profile.c_str(), 0700);
	ASSERT_EQ(chown(profile.c_str(), c.user, c.user), 0);
	const RealProgram programs[] = {
		{"foot", {"foot", "--title=foot, a Wayland terminal", "sleep",
		    "1000000"}, "foot, a Wayland terminal", ""},
		{"GTK 3", gtkWindow(3, "GTK 3, a title that runs well past the "
		    "48 bytes of a line"), "GTK 3, a title that runs well past the "
		    "48 bytes of a line", ""},
		{"GTK 4", gtkWindow(4, "GTK 4 window: Grüße"), "GTK 4 window: Grüße", ""},
		{"Qt 6", {"env", "QT_QPA_PLATFORM=wayland", "featherpad", page}, "",
		    "page.html"},
		{"firefox", {"firefox-esr", "--new-instance", "--profile", profile,
		    "file://" + page}, "", "A page of its own"},
		{"xterm, UTF-8 by escape", {"env", "LC_ALL=C.UTF-8", "xterm", "-xrm",
		    "XTerm*utf8Title: true", "-e",
		    "sh", "-c", "printf '\\033]2;%s\\007' 'xterm, UTF-8 by escape: "
		    "Grüße'; exec sleep 1000000"}, "xterm, UTF-8 by escape: Grüße", ""},
		{"xterm, compound text", {"env", "LC_ALL=ru_RU.KOI8-R", "xterm", "-T",
		    "xterm in KOI8-R: \xf0\xd2\xc9\xd7\xc5\xd4", "-e", "sleep",
		    "1000000"}, "xterm in KOI8-R: Привет", ""},
	};
	const RealProgram latin1 = {"xterm, Latin-1", {"env", "LC_ALL=de_DE",
	    "xterm", "-T", "xterm in Latin-1: Gr\xfc\xdf" "e", "-e", "sleep",
	    "1000000"}, "xterm in Latin-1: Grüße", ""};
	std::vector<RealProgram> run(std::begin(programs), std::end(programs));
	if (!row.latin1StopsItsList)
		run.push_back(latin1);
	std::vector<std::string> pids;
	for (const RealProgram &p : run)
		pids.push_back(std::to_string(startInSession(c, p.command).pid));
	// Each is up once the walk lists its pid, and a browser's or an
	// editor's title shows its page: under emulation, that may take a
	// minute.
	auto listed = [&](const std::string &out, const std::string &pid) {
		int n = 0;
		for (const std::string &line : linesOf(out))
			n += line.compare(0, pid.size() + 1, pid + " ") == 0;
		return n;
	};
	for (int tries = 0; tries < 600; tries++) {
		std::string out = runWinseek(c.display, {}).out;
		bool all = true;
		for (size_t i = 0; i < pids.size() && all; i++)
			all = listed(out, pids[i]) > 0 && (!run[i].title.empty() ||
			    row.titleOf(pids[i]).find(run[i].shows) != std::string::npos);
		if (all)
			break;
		usleep(500000);
	}
	// A program whose window the compositor itself never listed never
	// came up (under emulation, now and then, one does not): there is
	// nothing of winseek's to check then.
	for (size_t i = 0; i < pids.size(); i++) {
		if (row.knowsPid(pids[i]))
			continue;
		GTEST_SKIP() << run[i].what << " put up no window " << row.name <<
		    " lists";
	}
	// Focused in turn, the last first: the walk lists them the other way.
	for (const std::string &pid : pids)
		row.focusPid(pid);
	Finished walk = runWinseek(c.display, {});
	EXPECT_EQ(walk.status, 0);
	EXPECT_EQ(walk.err, "");
	std::vector<std::string> order;
	for (const std::string &line : linesOf(walk.out)) {
		std::string pid = line.substr(0, line.find(' '));
		if (std::find(pids.begin(), pids.end(), pid) != pids.end())
			order.push_back(pid);
	}
	EXPECT_EQ(order, std::vector<std::string>(pids.rbegin(), pids.rend()))
	    << walk.out;
	for (size_t i = 0; i < pids.size(); i++) {
		const RealProgram &p = run[i];
		SCOPED_TRACE(p.what);
		std::string title = p.title.empty() ? row.titleOf(pids[i]) : p.title;
		ASSERT_NE(title.find(p.title.empty() ? p.shows : p.title),
		    std::string::npos) << row.name << "'s title for it: " << title;
		std::string line = pids[i] + " " + cutAt48(title) + "\n";
		EXPECT_EQ(listed(walk.out, pids[i]), 1) << walk.out;
		EXPECT_NE(walk.out.find(line), std::string::npos) << walk.out;
		Finished hit = runWinseek(c.display, {"-p", cutAt48(title)});
		EXPECT_EQ(hit.status, 1);
		EXPECT_EQ(hit.out, "==>" + line);
	}
	if (!row.latin1StopsItsList)
		return;
	// While the Latin-1 title is up, the compositor lists nothing: the
	// X11 windows are listed from XWayland, one line says so, and a miss
	// is no answer.
	std::string xterm = std::to_string(startInSession(c, latin1.command).pid);
	std::string latin1Line = xterm + " " + latin1.title + "\n";
	Finished seen;
	for (int tries = 0; tries < 100; tries++) {
		seen = runWinseek(c.display, {});
		if (seen.out.find(latin1Line) != std::string::npos)
			break;
		usleep(200000);
	}
	EXPECT_NE(seen.out.find(latin1Line), std::string::npos) << seen.out;
	EXPECT_EQ(seen.out.find(pids[0] + " "), std::string::npos)
	    << "a Wayland window, which only the compositor can tell";
	EXPECT_NE(seen.err.find("only X11 windows can be seen"), std::string::npos)
	    << seen.err;
	EXPECT_EQ(runWinseek(c.display, {"-p", programs[0].title}).status, 2)
	    << "the foot window is up, but cannot be seen";
}

INSTANTIATE_TEST_SUITE_P(Real, Compositors, testing::ValuesIn(compositorRows),
    [](const testing::TestParamInfo<CompositorRow> &info) {
	return std::string(info.param.name);
    });

// wlroots' window manager's window is on top under labwc; its XWayland
// starts when the first X11 program comes.
TEST(Labwc, OnlyX11WindowsAndAnHonestStatus)
{
	NEEDS_COMPOSITOR("labwc");
	expectOnlyX11Windows(labwc(), "$C wlroots wm\n", true);
}

// Loads a script of the test's own into KWin, as another program would;
// run, if asked, by start, which runs every loaded script not yet
// running.
void
loadInKWin(const std::string &name, const std::string &text, bool run)
{
	std::string file = kwin().runtimeFolder + "/" + name + ".js";
	FILE *f = fopen(file.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fputs(text.c_str(), f);
	fclose(f);
	const std::vector<std::string> send = {"dbus-send", "--session",
	    "--print-reply", "--dest=org.kde.KWin", "/Scripting"};
	std::vector<std::string> load = send;
	load.insert(load.end(), {"org.kde.kwin.Scripting.loadScript",
	    "string:" + file, "string:" + name});
	Finished loaded = runInSession(kwin(), load);
	ASSERT_NE(loaded.out.find("int32 "), std::string::npos) << loaded.out << loaded.err;
	if (run) {
		std::vector<std::string> start = send;
		start.push_back("org.kde.kwin.Scripting.start");
		EXPECT_EQ(runInSession(kwin(), start).status, 0);
	}
}

void
unloadInKWin(const std::string &name)
{
	Finished f = runInSession(kwin(), {"dbus-send", "--session", "--print-reply",
	    "--dest=org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.unloadScript",
	    "string:" + name});
	EXPECT_EQ(f.status, 0) << f.err;
}

// Raises a window as a person's click would: KWin activates it, by a
// script of the test's own, in Plasma 6's words or 5's.
void
activateInKWin(const std::string &title)
{
	loadInKWin("activate", "var ws = workspace.windowList ? "
	    "workspace.windowList() : workspace.clientList();\n"
	    "ws.forEach(function (w) {\n"
	    "\tif (w.caption !== \"" + title + "\")\n\t\treturn;\n"
	    "\tif (workspace.windowList)\n\t\tworkspace.activeWindow = w;\n"
	    "\telse\n\t\tworkspace.activeClient = w;\n});\n", true);
	// KWin reads a script's file on a thread of its own and runs it once
	// read, after start has answered: unloaded before then, it never runs.
	for (int tries = 0; tries < 100; tries++) {
		std::string titles = titlesOf(runWinseek(kwin().display, {}).out);
		if ((titles + " ").compare(0, title.size() + 1, title + " ") == 0)
			break;
		usleep(50000);
	}
	unloadInKWin("activate");
}

// No script of winseek's is left behind: each run unloads its own and
// removes its file.
std::vector<std::string>
scriptFilesLeft(const Compositor &compositor)
{
	std::vector<std::string> files;
	DIR *folder = opendir((compositor.runtimeFolder + "/winseek").c_str());
	for (struct dirent *e; folder != NULL && (e = readdir(folder)) != NULL;) {
		if (e->d_name[0] != '.')
			files.push_back(e->d_name);
	}
	if (folder != NULL)
		closedir(folder);
	return files;
}

TEST(KWin, EveryWindowWithItsOwnerAndEveryRule)
{
	NEEDS_COMPOSITOR("kwin_wayland");
	enterSession(kwin());
	WaylandWindows wayland = putWaylandWindows(kwin(), {"Editor", "Report Viewer"});
	// KWin gives no pid for an X11 window that names none: XWayland does.
	Windows x11 = putWindows(kwin().display, {"NP:Terminal", "N:Clock"});
	for (const char *title : {"Clock", "Terminal", "Report Viewer", "Editor"})
		activateInKWin(title);
	const std::string all = "$W Editor\n$W Report Viewer\n$X Terminal\n$X Clock\n";
	expectRules(kwin(), {
		{{}, all, 0, "every window, the last activated first"},
		{{"-p", "Clock"}, "==>$X Clock\n", 1, "an X11 window without _NET_WM_PID"},
		{{"-g", "Viewer"}, "==>$W Report Viewer\n", 1, "a Wayland window by scan"},
		{{"-d", "-p", "Term"}, "$W Editor\n$W Report Viewer\n==>$X Terminal\n", 1,
		    "the walk shown up to the hit"},
		{{"-d", "-g", "Absent"}, all + "Absent not found\n", 0,
		    "KWin shows every window: a miss is certain"},
	}, wayland, x11);
	EXPECT_EQ(scriptFilesLeft(kwin()), std::vector<std::string>());
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

// Plasma as startplasma starts it, through kwin_wayland_wrapper, whose
// process serves the sockets.
TEST(KWin, FoundFromAnEmptyEnvironment)
{
	NEEDS_COMPOSITOR("kwin_wayland_wrapper");
	const Compositor &plasma = kwinThroughItsWrapper();
	enterSession(plasma);
	WaylandWindows wayland = putWaylandWindows(plasma, {"Editor"});
	Windows x11 = putWindows(plasma.display, {"NP:Clock"});
	expectFoundFromAnEmptyEnvironment(plasma, {{}, {"-p", "Clock"},
	    {"-d", "-g", "Absent"}});
	EXPECT_EQ(scriptFilesLeft(plasma), std::vector<std::string>());
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

TEST(KWin, TopFollowsActivation)
{
	NEEDS_COMPOSITOR("kwin_wayland");
	enterSession(kwin());
	WaylandWindows wayland = putWaylandWindows(kwin(), {"One", "Two"});
	Windows x11 = putWindows(kwin().display, {"N:Xterm"});
	activateInKWin("Two");
	activateInKWin("Xterm");
	expectOrders(kwin(), {
		{"One", "One Xterm Two"},
		{"Two", "Two One Xterm"},
		{"Xterm", "Xterm Two One"},
		{"One", "One Xterm Two"},
	}, activateInKWin);
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

TEST(KWin, TitlesOnlyXWaylandReads)
{
	NEEDS_COMPOSITOR("kwin_wayland");
	expectTitlesOnlyXWaylandReads(kwin());
}

// The scripts KWin holds, by the paths of their objects: Plasma 5.27
// puts each at /<id>, Plasma 6 at /Scripting/Script<id>.
std::string
scriptsInKWin()
{
	std::string nodes;
	for (const char *path : {"/", "/Scripting"}) {
		Finished f = runInSession(kwin(), {"dbus-send", "--session",
		    "--print-reply", "--dest=org.kde.KWin", path,
		    "org.freedesktop.DBus.Introspectable.Introspect"});
		for (size_t at = f.out.find("<node name=\""); at != std::string::npos;
		    at = f.out.find("<node name=\"", at + 1)) {
			std::string name = f.out.substr(at + 12,
			    f.out.find('"', at + 12) - at - 12);
			if (name.compare(0, 6, "Script") == 0)
				name = name.substr(6);
			if (!name.empty() && isdigit((unsigned char)name[0]))
				nodes += name + " ";
		}
	}
	return nodes;
}

// KWin deletes an unloaded script later, in its event loop: the scripts
// it holds once that has run, or what it still holds after five seconds.
std::string
scriptsInKWinOnceSettled(const std::string &expected)
{
	std::string scripts = scriptsInKWin();
	for (int tries = 0; tries < 50 && scripts != expected; tries++) {
		usleep(100000);
		scripts = scriptsInKWin();
	}
	return scripts;
}

// A run that KWin did not answer keeps its script's file, the record of
// an unload KWin may not have taken: the next run unloads those scripts
// again and removes the files.
void
expectNextRunRemovesLeftovers(size_t leftovers, const std::string &before)
{
	EXPECT_EQ(scriptFilesLeft(kwin()).size(), leftovers);
	Finished next = runWinseek(kwin().display, {"-p", ""});
	EXPECT_NE(next.status, 2) << next.err;
	EXPECT_EQ(scriptsInKWinOnceSettled(before), before);
	EXPECT_EQ(scriptFilesLeft(kwin()), std::vector<std::string>());
}

// KWin stopped while it holds winseek's load: a run stopped by a signal
// then, or one that gives up at the limit, sends the unload after the
// load, and KWin, once it goes on, takes both in turn and keeps no script.
TEST(KWin, StoppedDuringTheLoadKeepsNoScript)
{
	NEEDS_COMPOSITOR("kwin_wayland");
	enterSession(kwin());
	std::string before = scriptsInKWin();
	for (bool interrupted : {true, false}) {
		SCOPED_TRACE(interrupted ? "interrupted" : "at the limit");
		kill(kwin().pid, SIGSTOP);
		Running run = startProgram(winseekPath, {"winseek"}, kwin().display, true);
		Finished f;
		if (interrupted) {
			usleep(1000000);
			kill(run.pid, SIGINT);
			f = finishProgram(&run, 5);
			EXPECT_EQ(f.status, 128 + SIGINT);
			EXPECT_EQ(f.err, "");
		} else {
			f = finishProgram(&run, 15);
			EXPECT_EQ(f.status, 2);
			EXPECT_EQ(f.err, "winseek: KWin: the script would not load: "
			    "silent for 10 seconds\n");
		}
		EXPECT_EQ(f.out, "");
		kill(kwin().pid, SIGCONT);
		EXPECT_EQ(scriptsInKWinOnceSettled(before), before);
		expectNextRunRemovesLeftovers(1, before);
	}
}

// KWin waits on its XWayland: with XWayland stopped, KWin stops answering
// too, and a run ends within the limit, or at once by a signal, and
// leaves no script once both go on. (A display that stops while winseek
// itself reads it is shown against the stand-in.)
TEST(KWin, XWaylandStoppedEndsWithinTheLimit)
{
	NEEDS_COMPOSITOR("kwin_wayland");
	enterSession(kwin());
	std::string before = scriptsInKWin();
	Windows x11 = putWindows(kwin().display, {"N:Clock"});
	std::string lock = "/tmp/.X" + kwin().display.substr(1) + "-lock";
	FILE *f = fopen(lock.c_str(), "r");
	ASSERT_NE(f, nullptr) << lock;
	int xwayland = 0;
	EXPECT_EQ(fscanf(f, "%d", &xwayland), 1);
	fclose(f);
	kill(xwayland, SIGSTOP);
	// Until KWin has run into its stopped XWayland, it may still answer.
	for (int tries = 0; tries < 60; tries++) {
		Finished ask = runInSession(kwin(), {"dbus-send", "--session",
		    "--print-reply", "--reply-timeout=1000", "--dest=org.kde.KWin",
		    "/Scripting", "org.kde.kwin.Scripting.isScriptLoaded", "string:none"});
		if (ask.status != 0)
			break;
		ASSERT_LT(tries, 59) << "KWin never waited on its stopped XWayland";
	}
	Finished silent = runWinseek(kwin().display, {"-p", "Clock"});
	EXPECT_EQ(silent.status, 2);
	EXPECT_EQ(silent.out, "");
	EXPECT_EQ(silent.err, "winseek: KWin: the script would not load: silent "
	    "for 10 seconds\n");
	Running run = startProgram(winseekPath, {"winseek"}, kwin().display, true);
	usleep(1000000);
	kill(run.pid, SIGTERM);
	Finished stopped = finishProgram(&run, 5);
	EXPECT_EQ(stopped.status, 128 + SIGTERM);
	kill(xwayland, SIGCONT);
	EXPECT_EQ(scriptsInKWinOnceSettled(before), before);
	expectNextRunRemovesLeftovers(2, before);
	stopProgram(&x11.fixture);
}

// KWin numbers a script by how many it holds. Once another program has
// loaded two and unloaded the older, the next script gets the id the
// newer one still holds, and no object of its own.
TEST(KWin, IdHeldByAnotherScript)
{
	NEEDS_COMPOSITOR("kwin_wayland");
	enterSession(kwin());
	WaylandWindows wayland = putWaylandWindows(kwin(), {"Editor"});
	loadInKWin("other-older", "// waits to be run\n", false);
	loadInKWin("other-newer", "// waits to be run\n", false);
	unloadInKWin("other-older");
	expectRules(kwin(), {
		{{"-p", "Editor"}, "==>$W Editor\n", 1, "winseek's script runs"},
		{{"-p", "Absent"}, "", 0, "and again"},
	}, wayland, Windows());
	unloadInKWin("other-newer");
	EXPECT_EQ(scriptFilesLeft(kwin()), std::vector<std::string>());
	stopProgram(&wayland.fixture);
}

// Runs of winseek at once, as two cron jobs and a person might run it,
// never break each other.
TEST(KWin, RunsAtOnceChurn)
{
	NEEDS_COMPOSITOR("kwin_wayland");
	enterSession(kwin());
	WaylandWindows wayland = putWaylandWindows(kwin(), {"Editor"});
	std::vector<Running> loops;
	for (int i = 0; i < 3; i++)
		loops.push_back(startProgram("/bin/sh", {"sh", "-c",
		    "for i in $(seq 150); do out=$(\"$0\" -p Editor 2>&1); "
		    "s=$?; [ $s -eq 1 ] && [ \"$out\" = \"==>$1 Editor\" ] || "
		    "echo \"run $i: status $s: $out\"; done", reachable(winseekPath),
		    wayland.pid}, kwin().display, true));
	for (Running &loop : loops) {
		Finished f = finishProgram(&loop, 300);
		EXPECT_EQ(f.out, "");
		EXPECT_EQ(f.status, 0);
	}
	EXPECT_EQ(scriptFilesLeft(kwin()), std::vector<std::string>());
	stopProgram(&wayland.fixture);
}

// Plasma 6 before 6.7 names no X11 window to its scripts: while X11
// windows come and go, its list and XWayland's stacking list seldom agree,
// and the X11 windows that could not be told apart are said to be so.
bool
x11WindowsNotToldApart(const std::string &err)
{
	const std::string start = "winseek: KWin: ";
	const std::string end = " not told apart from the others: the "
	    "compositor's list and XWayland's did not agree on them\n";
	if (err.compare(0, start.size(), start) != 0 || err.size() < start.size() +
	    end.size() || err.compare(err.size() - end.size(), end.size(), end) != 0)
		return false;
	std::string counted = err.substr(start.size(),
	    err.size() - start.size() - end.size());
	size_t digits = counted.find_first_not_of("0123456789");
	return digits > 0 && digits != std::string::npos &&
	    (counted.substr(digits) == " X11 window" ||
	    counted.substr(digits) == " X11 windows");
}

// Three X11 programs that name no owner raise their windows in turn,
// sixty times a second in all, while winseek lists them: on Plasma 6
// before 6.7 KWin's list and XWayland's are read at different moments of
// a stack that never holds still. A window is given its own program's
// pid, or 0 with the view said to be partial; never another's, and 0
// seldom.
TEST(KWin, X11WindowsRaisedWhileReadChurn)
{
	NEEDS_COMPOSITOR("kwin_wayland");
	enterSession(kwin());
	std::vector<Windows> programs;
	std::map<std::string, std::string> ownerOf;
	for (int p = 1; p <= 3; p++) {
		std::string one = "Program " + std::to_string(p) + " one";
		std::string two = "Program " + std::to_string(p) + " two";
		programs.push_back(putWindows(kwin().display,
		    {"--restack", "N:" + one, "N:" + two}));
		ownerOf[one] = ownerOf[two] = programs.back().pid;
	}
	const int runs = 300;
	std::map<std::string, int> unowned;
	for (int run = 0; run < runs; run++) {
		Finished f = runWinseek(kwin().display, {});
		SCOPED_TRACE("run " + std::to_string(run) + ": " + f.out + f.err);
		ASSERT_EQ(f.status, 0);
		bool partial = !f.err.empty();
		if (partial) {
			ASSERT_TRUE(x11WindowsNotToldApart(f.err));
		}
		size_t listed = 0;
		for (const std::string &line : linesOf(f.out)) {
			size_t space = line.find(' ');
			std::string pid = line.substr(0, space);
			auto owner = ownerOf.find(line.substr(space + 1,
			    line.size() - space - 2));
			if (owner == ownerOf.end())
				continue;
			listed++;
			if (pid == "0") {
				unowned[owner->first]++;
				ASSERT_TRUE(partial) << "pid 0 said of a whole view";
			} else {
				ASSERT_EQ(pid, owner->second) << "another program's pid";
			}
		}
		ASSERT_EQ(listed, ownerOf.size()) << "every window, every run";
	}
	for (const auto &owner : ownerOf)
		EXPECT_LT(unowned[owner.first] * 100, runs) << owner.first <<
		    " listed with pid 0 in " << unowned[owner.first] << " runs";
	EXPECT_EQ(scriptFilesLeft(kwin()), std::vector<std::string>());
	for (Windows &program : programs)
		stopProgram(&program.fixture);
}

TEST(KWin, WindowsOpeningAndClosingDuringTheWalk)
{
	NEEDS_COMPOSITOR("kwin_wayland");
	walkUnderChurn(kwin(), 200, x11WindowsNotToldApart);
	EXPECT_EQ(scriptFilesLeft(kwin()), std::vector<std::string>());
}

// GNOME Shell lists a window before it shows it, and may show it a frame
// later, raising it then: each Wayland window is put up once the shell
// has drawn it (--shown), so that the next one comes after it.
TEST(GnomeShell, EveryWindowWithItsOwnerAndEveryRule)
{
	NEEDS_COMPOSITOR("gnome-shell");
	enterSession(gnomeShell());
	enableGnomeExtension(gnomeShell(), true);
	// The shell raises each window it maps: the last one opened is on top.
	Windows x11 = putWindows(gnomeShell().display, {"NP:Terminal", "N:Clock"});
	WaylandWindows wayland = putWaylandWindows(gnomeShell(), {"--shown", "Report Viewer"});
	WaylandWindows editor = putWaylandWindows(gnomeShell(), {"--shown", "Editor"});
	Finished listed = runWinseek(gnomeShell().display, {});
	std::vector<std::string> lines = linesOf(listed.out);
	ASSERT_EQ(lines.size(), 4u) << listed.out;
	EXPECT_EQ(lines[0], editor.pid + " Editor\n");
	EXPECT_EQ(lines[1], wayland.pid + " Report Viewer\n");
	std::sort(lines.begin() + 2, lines.end());
	EXPECT_EQ(lines[2], x11.pid + " Clock\n") << "no _NET_WM_PID: the shell knows";
	EXPECT_EQ(lines[3], x11.pid + " Terminal\n");
	expectRules(gnomeShell(), {
		{{"-p", "Clock"}, "==>$X Clock\n", 1, "an X11 window without _NET_WM_PID"},
		{{"-g", "Viewer"}, "==>$W Report Viewer\n", 1, "a Wayland window by scan"},
		{{"-d", "-p", "Rep"}, editor.pid + " Editor\n==>$W Report Viewer\n", 1,
		    "the walk shown up to the hit"},
		{{"-d", "-g", "Absent"}, listed.out + "Absent not found\n", 0,
		    "the extension shows every window: a miss is certain"},
	}, wayland, x11);
	stopProgram(&editor.fixture);
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

TEST(GnomeShell, FoundFromAnEmptyEnvironment)
{
	NEEDS_COMPOSITOR("gnome-shell");
	enterSession(gnomeShell());
	enableGnomeExtension(gnomeShell(), true);
	Windows x11 = putWindows(gnomeShell().display, {"NP:Terminal"});
	WaylandWindows wayland = putWaylandWindows(gnomeShell(), {"--shown", "Editor"});
	expectFoundFromAnEmptyEnvironment(gnomeShell(), {{}, {"-p", "Term"},
	    {"-d", "-g", "Absent"}});
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

// The shell activates and raises each window it maps, and the one beneath
// comes back on top when it closes.
TEST(GnomeShell, TopFollowsActivation)
{
	NEEDS_COMPOSITOR("gnome-shell");
	enterSession(gnomeShell());
	enableGnomeExtension(gnomeShell(), true);
	WaylandWindows one = putWaylandWindows(gnomeShell(), {"--shown", "One"});
	EXPECT_EQ(titlesOf(runWinseek(gnomeShell().display, {}).out), "One");
	Windows two = putWindows(gnomeShell().display, {"N:Two"});
	EXPECT_EQ(titlesOf(runWinseek(gnomeShell().display, {}).out), "Two One");
	WaylandWindows three = putWaylandWindows(gnomeShell(), {"--shown", "Three"});
	EXPECT_EQ(titlesOf(runWinseek(gnomeShell().display, {}).out), "Three Two One");
	stopProgram(&three.fixture);
	Finished f;
	for (int tries = 0; tries < 100; tries++) {
		f = runWinseek(gnomeShell().display, {});
		if (titlesOf(f.out) != "Three Two One")
			break;
		usleep(50000);
	}
	EXPECT_EQ(titlesOf(f.out), "Two One");
	stopProgram(&two.fixture);
	stopProgram(&one.fixture);
}

// The screen locked as GNOME locks it when a person steps away: Lock
// answers once the lock screen is up. Opened again without a password,
// as the screensaver's own interface allows the session.
void
lockGnomeShell(bool locked)
{
	std::vector<std::string> call = {"gdbus", "call", "--session", "--dest",
	    "org.gnome.Shell.ScreenShield", "--object-path",
	    "/org/gnome/ScreenSaver", "--method"};
	std::vector<std::string> take = call, active = call;
	take.push_back(locked ? "org.gnome.ScreenSaver.Lock" :
	    "org.gnome.ScreenSaver.SetActive");
	if (!locked)
		take.push_back("false");
	active.push_back("org.gnome.ScreenSaver.GetActive");
	Finished f = runInSession(gnomeShell(), take);
	ASSERT_EQ(f.status, 0) << f.err;
	const std::string want = locked ? "(true,)\n" : "(false,)\n";
	for (int tries = 0; tries < 200 &&
	    runInSession(gnomeShell(), active).out != want; tries++)
		usleep(50000);
	ASSERT_EQ(runInSession(gnomeShell(), active).out, want);
}

// Scripts that ask while the screen is locked, a cron job or a watcher,
// get the answer they get while it is open: locking hides no window.
TEST(GnomeShell, LockedScreenHidesNoWindow)
{
	NEEDS_COMPOSITOR("gnome-shell");
	enterSession(gnomeShell());
	enableGnomeExtension(gnomeShell(), true);
	// The shell raises a Wayland window it maps over an X11 one.
	Windows x11 = putWindows(gnomeShell().display, {"NP:Terminal"});
	WaylandWindows wayland = putWaylandWindows(gnomeShell(), {"--shown", "Editor"});
	lockGnomeShell(true);
	expectRules(gnomeShell(), {
		{{}, "$W Editor\n$X Terminal\n", 0, "the lock screen is no window"},
		{{"-p", "Editor"}, "==>$W Editor\n", 1, "a Wayland window while locked"},
		{{"-p", "Absent"}, "", 0, "every window still seen: a miss is certain"},
	}, wayland, x11);
	lockGnomeShell(false);
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

// The extension as a user installs it by hand: the zip made for the
// shell's GNOME put in place by gnome-extensions install, the shell
// started after, as a log-in starts it, and the extension enabled.
TEST(GnomeShell, ExtensionInstalledFromItsZip)
{
	NEEDS_COMPOSITOR("gnome-shell");
	const Compositor &shell = gnomeShellWithExtensionFromZip();
	enterSession(shell);
	enableGnomeExtension(shell, true);
	WaylandWindows wayland = putWaylandWindows(shell, {"--shown", "Editor"});
	Windows x11 = putWindows(shell.display, {"NP:Terminal"});
	expectRules(shell, {
		{{"-p", "Editor"}, "==>$W Editor\n", 1, "a Wayland window, through the extension"},
		{{"-p", "Term"}, "==>$X Terminal\n", 1, "an X11 window"},
		{{"-p", "Absent"}, "", 0, "every window seen: a miss is certain"},
	}, wayland, x11);
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

// Without the extension GNOME shows winseek only the X11 windows.
TEST(GnomeShell, WithoutTheExtensionOnlyX11Windows)
{
	NEEDS_COMPOSITOR("gnome-shell");
	enterSession(gnomeShell());
	enableGnomeExtension(gnomeShell(), false);
	WaylandWindows wayland = putWaylandWindows(gnomeShell(), {"--shown", "Editor"});
	Windows x11 = putWindows(gnomeShell().display, {"NP:Terminal"});
	const std::string line = "winseek: GNOME Shell: only X11 windows can be "
	    "seen: it shows its windows only to winseek's extension, which is "
	    "installed but not enabled (gnome-extensions enable winseek@winseek)\n";
	struct {
		std::vector<std::string> args;
		std::string out;
		int status;
	} cases[] = {
		{{"-p", "Term"}, "==>$X Terminal\n", 1},
		{{"-p", "Editor"}, "", 2},
	};
	for (const auto &c : cases) {
		Finished f = runWinseek(gnomeShell().display, c.args);
		EXPECT_EQ(f.out, withPids(c.out, wayland, x11, gnomeShell()));
		EXPECT_EQ(f.status, c.status);
		EXPECT_EQ(f.err, line);
	}
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

// An extension whose metadata does not list the running shell: GNOME
// Shell keeps it out, enabled or not, and says so; the line names the
// shell's version and what would help, and a miss is status 2.
TEST(GnomeShell, AnExtensionOutOfDateIsSaidSo)
{
	NEEDS_COMPOSITOR("gnome-shell");
	const Compositor &shell = gnomeShellWithOutdatedExtension();
	enterSession(shell);
	Finished enabled = runInSession(shell, {"gdbus", "call", "--session",
	    "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
	    "--method", "org.gnome.Shell.Extensions.EnableExtension",
	    "winseek@winseek"});
	EXPECT_EQ(enabled.status, 0) << enabled.err;
	Finished asked = runInSession(shell, {"gdbus", "call", "--session",
	    "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
	    "--method", "org.freedesktop.DBus.Properties.Get",
	    "org.gnome.Shell.Extensions", "ShellVersion"});
	std::string version = asked.out.substr(asked.out.find('\'') + 1);
	version = version.substr(0, version.find('\''));
	ASSERT_FALSE(version.empty()) << asked.out << asked.err;
	WaylandWindows wayland = putWaylandWindows(shell, {"--shown", "Editor"});
	Windows x11 = putWindows(shell.display, {"NP:Terminal"});
	Finished f = runWinseek(shell.display, {"-p", "Editor"});
	EXPECT_EQ(f.out, "");
	EXPECT_EQ(f.status, 2);
	EXPECT_EQ(f.err, "winseek: GNOME Shell: only X11 windows can be seen: it "
	    "shows its windows only to winseek's extension, which is out of date "
	    "for GNOME Shell " + version + ": its metadata does not list " +
	    version.substr(0, version.find('.')) + " (a winseek whose extension "
	    "lists it is needed: a newer release, or one built from a newer "
	    "source)\n");
	stopProgram(&wayland.fixture);
	stopProgram(&x11.fixture);
}

}
