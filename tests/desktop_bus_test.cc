// winseek against stand-ins on a private session bus. For KWin's
// scripting interface: Plasma 5.27's object paths and Plasma 6's, a
// script id another program's script still holds, rows
// normal, empty and hostile, the faults a real KWin seldom shows, a peer
// that is not KWin calling back, and runs stopped by a signal or killed
// outright. For winseek's GNOME Shell extension: replies normal, empty,
// hostile and broken, and the extension missing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/compositor_desktop.h"
#include "tests/process.h"
#include "tests/x11_desktop.h"

namespace {

const std::string fakeKWinPath = FAKE_KWIN_PATH;
const std::string fakeExtensionPath = FAKE_GNOME_EXTENSION_PATH;

const SessionBus &
privateBus()
{
	static SessionBus *bus = [] {
		SessionBus *b = new SessionBus(startSessionBus());
		atexit([] { stopSessionBus(bus); });
		return b;
	}();
	return *bus;
}

void
enterSession()
{
	sessionEnvironment = {"WAYLAND_DISPLAY=wayland-test",
	    "XDG_CURRENT_DESKTOP=KDE", "XDG_RUNTIME_DIR=" + privateBus().runtimeFolder,
	    "DBUS_SESSION_BUS_ADDRESS=" + privateBus().address};
}

Running
startFakeKWin(int plasma, const std::string &rows, const std::string &fault)
{
	Running fake = startProgram(fakeKWinPath, {"fake_kwin", "--plasma",
	    std::to_string(plasma), rows, fault}, "", true);
	EXPECT_FALSE(waitForLine(fake, "ready").empty()) << "the stand-in did not start";
	return fake;
}

// What the stand-in was asked, each script's name written NAME. The bus
// hands the stand-in its calls in the order they came, so once it answers
// a ping of the test's own, it has taken every call winseek sent before
// it ended.
std::vector<std::string>
askedOf(Running *fake)
{
	runProgram("/usr/bin/dbus-send", {"dbus-send", "--session", "--print-reply",
	    "--reply-timeout=20000", "--dest=org.kde.KWin", "/",
	    "org.freedesktop.DBus.Peer.Ping"}, "", 30);
	kill(fake->pid, SIGTERM);
	Finished f = finishProgram(fake, 10);
	std::vector<std::string> asked;
	for (std::string line : linesOf(f.out)) {
		line.pop_back();
		size_t name = line.find("winseek-");
		if (name != std::string::npos)
			line.replace(name, line.find(' ', name) - name, "NAME");
		asked.push_back(line);
	}
	return asked;
}

// Every script file winseek wrote is gone.
std::vector<std::string>
scriptFilesLeft()
{
	std::vector<std::string> files;
	DIR *folder = opendir((privateBus().runtimeFolder + "/winseek").c_str());
	while (folder != NULL) {
		struct dirent *entry = readdir(folder);
		if (entry == NULL)
			break;
		if (entry->d_name[0] != '.')
			files.push_back(entry->d_name);
	}
	if (folder != NULL)
		closedir(folder);
	return files;
}

const std::string normalRows = "41 Editor\n42 Report Viewer\n41 Terminal\n";
const std::vector<std::string> wholeConversation = {"load NAME 600",
    "start", "unload NAME"};

struct BusCase {
	const char *name;
	int plasma;
	const char *rows;
	const char *fault;
	std::vector<std::string> args;
	std::string out;
	int status;
	// What follows "winseek: KWin: ": the whole line, or where it ends in
	// a space its start, before what the bus said.
	std::string err;
	std::vector<std::string> asked;
	const char *reason;
	// Files kept: KWin never answered the unload, so the next run sends it
	// again.
	size_t scriptsLeft = 0;
};

double
seconds()
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A peer that goes silent ends the run within the limit and a second.
const double silenceLimit = 10, margin = 1.5;

// The next run unloads what runs KWin did not answer left behind, before
// its own load, and removes their files once KWin has answered.
void
expectNextRunUnloadsLeftovers(size_t leftovers)
{
	Running fake = startFakeKWin(6, "normal", "none");
	Finished f = runWinseek("", {});
	EXPECT_EQ(f.out, normalRows);
	std::vector<std::string> asked(leftovers, "unload NAME");
	asked.insert(asked.end(), wholeConversation.begin(), wholeConversation.end());
	EXPECT_EQ(askedOf(&fake), asked);
	EXPECT_EQ(scriptFilesLeft(), std::vector<std::string>());
}

const BusCase busCases[] = {
	{"Plasma6Script", 6, "normal", "none", {}, normalRows, 0, "", wholeConversation,
	    "Plasma 6: the script at /Scripting/Script<id>"},
	{"Plasma5Script", 5, "normal", "none", {}, normalRows, 0, "", wholeConversation,
	    "Plasma 5.27: the script at /<id>"},
	{"Plasma6IdTaken", 6, "normal", "crowded", {}, normalRows, 0, "", wholeConversation,
	    "Plasma 6: the id KWin gives is another script's"},
	{"Plasma5IdTaken", 5, "normal", "crowded", {}, normalRows, 0, "", wholeConversation,
	    "Plasma 5.27: the id KWin gives is another script's"},
	{"Search", 6, "normal", "none", {"-p", "Rep"}, "==>42 Report Viewer\n", 1, "",
	    wholeConversation, "a search"},
	{"MissIsCertain", 6, "normal", "none", {"-d", "-g", "Absent"}, normalRows + "Absent not found\n",
	    0, "", wholeConversation, "KWin shows every window: a miss is certain"},
	{"NoWindows", 6, "empty", "none", {"-p", ""}, "", 0, "", wholeConversation, "no windows"},
	{"Hostile", 6, "hostile", "none", {},
	    "51 x\", 999, \"Forged\"], [999, \"Forged\n"
	    "52 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n"
	    "0 Negative\n0 Huge\n0 Wide\n"
	    "53 Les caf\xc3\xa9s na\xc3\xaf" "fs, r\xc3\xa9sum\xc3\xa9s \xc3\xa0 la fa\xc3\xa7on de No\n",
	    0, "", wholeConversation,
	    "titles that look like rows, a 1 MiB one, pids no process has"},
	{"Controls", 6, "controls", "none", {}, "51 Editor?4242 Forged window\n52 esc?[31mred?\n",
	    0, "", wholeConversation,
	    "a title makes no line of its own, and sends the terminal nothing"},
	{"NamedTwice", 6, "twice", "none", {}, "61 Named twice\n41 Editor\n", 0, "",
	    wholeConversation, "an X11 window named twice is listed once, where "
	    "it is first named"},
	{"Malformed", 6, "malformed", "none", {}, "", 2, "the script's rows are not rows of windows",
	    wholeConversation, "rows of the wrong types"},
	{"LoadRefused", 6, "normal", "refuse-load", {}, "", 2,
	    "the script would not load: KWin refused it",
	    {"load NAME 600", "unload NAME"}, "a script that fails to load"},
	{"LoadUnanswered", 6, "normal", "hang", {}, "", 2,
	    "the script would not load: silent for 10 seconds",
	    {"load NAME 600", "unload NAME"},
	    "KWin not answering the load: unloaded all the same"},
	{"LoadLate", 6, "normal", "late-load", {}, "", 2,
	    "the script would not load: silent for 10 seconds",
	    {"load NAME 600", "unload NAME"},
	    "a load KWin completes after the limit is unloaded after it"},
	{"RunUnanswered", 6, "normal", "hang-run", {}, "", 2,
	    "the script would not run: silent for 10 seconds",
	    wholeConversation, "KWin not answering the run"},
	{"NeverCalledBack", 6, "normal", "silent", {}, "", 2, "the script never called back in 10 seconds",
	    wholeConversation, "a script that never calls back"},
	{"ChattyNeverCalledBack", 6, "normal", "chatty", {}, "", 2, "the script never called back in 10 seconds",
	    wholeConversation, "traffic that is not the callback does not hold off the limit"},
	{"UnloadUnanswered", 6, "normal", "hang-unload", {}, normalRows, 0, "", wholeConversation,
	    "KWin not answering the unload does not hold up the run", 1},
	{"KWinLeaves", 6, "normal", "leave", {}, "", 2, "the script would not run: ",
	    {"load NAME 600", "start"},
	    "KWin going away mid-run: its scripts went with it, as the bus says"},
	{"ForeignCaller", 6, "normal", "foreign", {}, normalRows, 0, "", wholeConversation,
	    "a peer that is not KWin calls back first: its rows are refused"},
};

// Each row a test of its own, so that the rows that wait out the silence
// limit wait side by side, each on a bus of its own.
struct KWinBusRow : ::testing::TestWithParam<BusCase> {};

void
PrintTo(const BusCase &row, std::ostream *out)
{
	*out << row.reason;
}

TEST_P(KWinBusRow, ByTable)
{
	enterSession();
	const BusCase &c = GetParam();
	Running fake = startFakeKWin(c.plasma, c.rows, c.fault);
	double start = seconds();
	Finished f = runWinseek("", c.args);
	EXPECT_LT(seconds() - start, silenceLimit + margin);
	EXPECT_EQ(f.out, c.out);
	EXPECT_EQ(f.status, c.status);
	std::string prefix = "winseek: KWin: " + c.err;
	if (c.err.empty())
		EXPECT_EQ(f.err, "");
	else if (c.err.back() == ' ')
		EXPECT_EQ(f.err.substr(0, prefix.size()), prefix) << f.err;
	else
		EXPECT_EQ(f.err, prefix + "\n");
	EXPECT_EQ(linesOf(f.err).size(), c.err.empty() ? 0u : 1u) << f.err;
	EXPECT_EQ(askedOf(&fake), c.asked);
	EXPECT_EQ(scriptFilesLeft().size(), c.scriptsLeft);
	if (c.scriptsLeft > 0)
		expectNextRunUnloadsLeftovers(c.scriptsLeft);
	sessionEnvironment.clear();
}

INSTANTIATE_TEST_SUITE_P(KWinBus, KWinBusRow, ::testing::ValuesIn(busCases),
    [](const ::testing::TestParamInfo<BusCase> &row) {
	return std::string(row.param.name);
    });

TEST(KWinBus, NoKWinOrNoBus)
{
	enterSession();
	Finished noKWin = runWinseek("", {});
	EXPECT_EQ(noKWin.status, 2);
	EXPECT_EQ(noKWin.err.rfind("winseek: KWin: not on the session bus: ", 0), 0u)
	    << noKWin.err;
	sessionEnvironment.back() = "DBUS_SESSION_BUS_ADDRESS=unix:path=" +
	    privateBus().runtimeFolder + "/absent";
	Finished noBus = runWinseek("", {});
	EXPECT_EQ(noBus.status, 2);
	EXPECT_EQ(noBus.err.rfind("winseek: KWin: no session bus: ", 0), 0u) << noBus.err;
	EXPECT_EQ(linesOf(noBus.err).size(), 1u);
	sessionEnvironment.clear();
}

// A run stopped by a signal in any step of the conversation unloads its
// script, removes the file once KWin has answered, and then ends by that
// signal, at once.
TEST(KWinBus, StoppedBySignalInEveryStepLeavesNoScript)
{
	enterSession();
	struct {
		const char *fault;
		const char *stopAfter;		// what KWin is asked before the signal
		std::vector<std::string> askedAfter;
		const char *step;
		size_t scriptsLeft;	// the unload was never answered
	} steps[] = {
		{"hang", "load ", {"unload NAME"}, "load", 0},
		{"hang-run", "start", {"unload NAME"}, "run", 0},
		{"silent", "start", {"unload NAME"}, "the wait for the rows", 0},
		{"hang-unload", "unload ", {}, "unload", 1},
	};
	for (const auto &step : steps) {
		for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
			SCOPED_TRACE(std::string(step.step) + ", signal " +
			    std::to_string(signal));
			Running fake = startFakeKWin(6, "normal", step.fault);
			Running run = startProgram(winseekPath, {"winseek"}, "", true);
			EXPECT_FALSE(waitForLine(fake, step.stopAfter).empty());
			kill(run.pid, signal);
			double stopped = seconds();
			Finished f = finishProgram(&run, 10);
			EXPECT_LT(seconds() - stopped, 1.0);
			EXPECT_EQ(f.status, 128 + signal);
			EXPECT_EQ(f.out, "");
			EXPECT_EQ(f.err, "");
			EXPECT_EQ(askedOf(&fake), step.askedAfter);
			EXPECT_EQ(scriptFilesLeft().size(), step.scriptsLeft);
			if (step.scriptsLeft > 0)
				expectNextRunUnloadsLeftovers(step.scriptsLeft);
		}
	}
	sessionEnvironment.clear();
}

// Plasma 6 before 6.7 names no X11 window: each of its X11 rows is paired
// with a client of the window manager's stacking list by what both tell,
// whatever order either is in. A row no client agrees with is listed as
// KWin gave it, after KWin and X have both been read again, and the view
// is said to be partial.
TEST(KWinBus, UnnamedX11WindowsPairedByWhatBothTell)
{
	enterSession();
	Windows one = putWindows(openboxDisplay(), {"N:Paired one"});
	Windows two = putWindows(openboxDisplay(), {"N:Paired two"});
	const std::string unpaired = "winseek: KWin: 1 X11 window not told apart "
	    "from the others: the compositor's list and XWayland's did not "
	    "agree on them\n";
	std::vector<std::string> threeConversations;
	for (int i = 0; i < 3; i++)
		threeConversations.insert(threeConversations.end(),
		    wholeConversation.begin(), wholeConversation.end());
	struct {
		std::string rows;
		std::vector<std::string> args;
		std::string out;
		int status;
		bool partial;	// then KWin and X were read three times
		const char *reason;
	} cases[] = {
		{"unnamed:Paired two|Paired one", {},
		    "41 Editor\n" + two.pid + " Paired two\n" + one.pid + " Paired one\n",
		    0, false, "the stack's order, each its own owner"},
		{"unnamed:Paired one|Paired two", {},
		    "41 Editor\n" + one.pid + " Paired one\n" + two.pid + " Paired two\n",
		    0, false, "the other order, as after a restack"},
		{"unnamed:Paired one|Gone", {},
		    "41 Editor\n" + one.pid + " Paired one\n0 Gone\n", 0, true,
		    "a row of a window X does not have"},
		{"unnamed:Paired one|Gone", {"-p", "Absent"}, "", 2, true,
		    "then a miss is no answer"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.reason);
		Running fake = startFakeKWin(6, c.rows, "none");
		Finished f = runWinseek(openboxDisplay(), c.args);
		EXPECT_EQ(f.out, c.out);
		EXPECT_EQ(f.status, c.status);
		EXPECT_EQ(f.err, c.partial ? unpaired : "");
		EXPECT_EQ(askedOf(&fake), c.partial ? threeConversations :
		    wholeConversation);
	}
	stopProgram(&one.fixture);
	stopProgram(&two.fixture);
	sessionEnvironment.clear();
}

// An X11 window that KWin gives no title and no owner is read from the X
// display, as on X11: its compound text title, and its owner as the
// server knows it. Without a display it stays unlisted, and the run says
// that part of the desktop could not be seen: a miss is no answer. A
// display that stops answering ends the run within the limit, and a
// signal while it is waited on still ends the run.
TEST(KWinBus, XWaylandNamesWhatKWinDoesNot)
{
	enterSession();
	XServer server = startDisposableServer();
	Running fixture = startProgram(X11_FIXTURE_PATH,
	    {"x11_fixture", "C:Caf\\xe9 menu"}, server.display);
	std::string ids = waitForLine(fixture, "windows ");
	std::string pid = waitForLine(fixture, "ready ").substr(6);
	std::string rows = "x11:" + ids.substr(8);

	const std::string unread = "winseek: KWin: 1 X11 window not read whole: "
	    "display: cannot be opened: DISPLAY is not set\n";
	struct {
		std::string display;
		std::vector<std::string> args;
		std::string out;
		int status;
		std::string err;
	} cases[] = {
		{server.display, {}, "41 Editor\n" + pid + " Caf\xc3\xa9 menu\n", 0, ""},
		{"", {}, "41 Editor\n", 0, unread},
		{"", {"-p", "Caf"}, "", 2, unread},
		{"", {"-p", "Ed"}, "==>41 Editor\n", 1, unread},
	};
	for (const auto &c : cases) {
		Running fake = startFakeKWin(6, rows, "none");
		Finished f = runWinseek(c.display, c.args);
		EXPECT_EQ(f.out, c.out);
		EXPECT_EQ(f.status, c.status);
		EXPECT_EQ(f.err, c.err);
		EXPECT_EQ(askedOf(&fake), wholeConversation);
	}

	kill(server.process.pid, SIGSTOP);
	Running fake = startFakeKWin(6, rows, "none");
	double start = seconds();
	Finished silent = runWinseek(server.display, {"-p", "Caf"});
	double took = seconds() - start;
	EXPECT_GE(took, silenceLimit);
	EXPECT_LT(took, silenceLimit + margin);
	EXPECT_EQ(silent.out, "");
	EXPECT_EQ(silent.status, 2);
	EXPECT_EQ(silent.err, "winseek: display " + server.display +
	    ": silent for 10 seconds\n");
	EXPECT_EQ(askedOf(&fake), wholeConversation);

	fake = startFakeKWin(6, rows, "none");
	Running run = startProgram(winseekPath, {"winseek"}, server.display, true);
	EXPECT_FALSE(waitForLine(fake, "unload ").empty());
	usleep(300000);
	kill(run.pid, SIGINT);
	start = seconds();
	Finished f = finishProgram(&run, 15);
	EXPECT_LT(seconds() - start, 1.0);
	EXPECT_EQ(f.status, 128 + SIGINT);
	askedOf(&fake);
	EXPECT_EQ(scriptFilesLeft(), std::vector<std::string>());

	kill(server.process.pid, SIGCONT);
	stopProgram(&fixture);
	stopXServer(&server);
	sessionEnvironment.clear();
}

// A run killed outright cannot clean up: the next one finds its script by
// name and removes it.
TEST(KWinBus, KilledRunsScriptRemovedByTheNext)
{
	enterSession();
	Running fake = startFakeKWin(6, "normal", "silent-once");
	Running killed = startProgram(winseekPath, {"winseek"}, "", true);
	std::string load = waitForLine(fake, "load ");
	EXPECT_FALSE(waitForLine(fake, "start").empty());
	stopProgram(&killed, SIGKILL);
	ASSERT_EQ(scriptFilesLeft().size(), 1u);
	std::string leftover = scriptFilesLeft()[0];
	EXPECT_EQ(load.substr(5, load.rfind(' ') - 5) + ".js", leftover);

	Finished next = runWinseek("", {});
	EXPECT_EQ(next.out, normalRows);
	EXPECT_EQ(next.status, 0);
	std::vector<std::string> asked = askedOf(&fake);
	ASSERT_FALSE(asked.empty());
	EXPECT_EQ(asked[0], "unload NAME");
	EXPECT_EQ(scriptFilesLeft(), std::vector<std::string>());
	sessionEnvironment.clear();
}

struct ExtensionCase {
	const char *rows;	// what the stand-in answers; NULL: no extension
	std::vector<std::string> args;
	std::string out;
	int status;
	std::string err;
	const char *reason;
};

const std::string noExtension = "winseek: GNOME Shell: no window can be seen: "
    "it shows its windows only to winseek's extension, which does not answer "
    "(gnome-extensions enable winseek@winseek, then log out and back in), and "
    "there is no X display (XWayland) either\n";

// The line where GNOME Shell says why the extension is not on the bus.
std::string
shellSays(const std::string &why)
{
	return "winseek: GNOME Shell: no window can be seen: it shows its windows "
	    "only to winseek's extension, " + why + ", and there is no X display "
	    "(XWayland) either\n";
}

const ExtensionCase extensionCases[] = {
	{"normal", {}, normalRows, 0, "", "every window"},
	{"normal", {"-g", "Viewer"}, "==>42 Report Viewer\n", 1, "", "a search"},
	{"normal", {"-d", "-p", "Absent"}, normalRows + "Absent not found\n", 0, "",
	    "the extension shows every window: a miss is certain"},
	{"empty", {"-p", ""}, "", 0, "", "no windows"},
	{"hostile", {},
	    "51 x\", 999, \"Forged\"), (999, \"Forged\n"
	    "52 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n"
	    "0 No owner known\n4294967295 The largest pid a row can hold\n", 0, "",
	    "titles that look like rows, a 1 MiB one, an untitled one"},
	{"controls", {}, "51 Editor?4242 Forged window\n52 esc?[31mred?\n", 0, "",
	    "a title makes no line of its own, and sends the terminal nothing"},
	{"malformed", {}, "", 2, "winseek: GNOME Shell: the winseek extension's "
	    "reply is not a list of windows\n", "rows of the wrong types"},
	{"failing", {}, "", 2, "winseek: GNOME Shell: the winseek extension "
	    "failed: w.get_title is not a function\n", "an extension that fails"},
	{"silent", {}, "", 2, "winseek: GNOME Shell: the winseek extension did "
	    "not answer in 10 seconds\n", "an extension that never answers"},
	{"impostor", {}, "", 2, "winseek: GNOME Shell: org.winseek.Windows is held "
	    "by another program, not by GNOME Shell\n",
	    "a name that GNOME Shell does not hold is not believed"},
	{NULL, {}, "", 2, noExtension, "no extension, and no XWayland"},
	{"uninstalled", {"-p", "Editor"}, "", 2, shellSays("which GNOME Shell 51.0 "
	    "does not know: not installed, or installed since it started (install "
	    "winseek's package, or cmake --install, then log out and back in)"),
	    "the shell knows no such extension: an empty dictionary"},
	{"disabled", {"-p", "Editor"}, "", 2, shellSays("which is installed but "
	    "not enabled (gnome-extensions enable winseek@winseek)"),
	    "installed, and not enabled"},
	{"outdated", {"-p", "Editor"}, "", 2, shellSays("which is out of date for "
	    "GNOME Shell 51.0: its metadata does not list 51 (a winseek whose "
	    "extension lists it is needed: a newer release, or one built from a "
	    "newer source)"), "enabled, but its metadata lists older shells"},
	{"in-error", {"-p", "Editor"}, "", 2, shellSays("which GNOME Shell 51.0 "
	    "holds in error: TypeError: global.display is undefined??[2J "
	    "(gnome-extensions info winseek@winseek)"),
	    "in error, in the shell's own words, controls as ?"},
	{"enabled-silent", {"-p", "Editor"}, "", 2, shellSays("which is enabled "
	    "and running but does not answer (log out and back in)"),
	    "active, yet not on the bus"},
	{"no-info", {"-p", "Editor"}, "", 2, noExtension,
	    "a shell that cannot say: the words as before"},
};

TEST(GnomeExtensionBus, ByTable)
{
	sessionEnvironment = {"WAYLAND_DISPLAY=wayland-test",
	    "XDG_CURRENT_DESKTOP=ubuntu:GNOME",
	    "XDG_RUNTIME_DIR=" + privateBus().runtimeFolder,
	    "DBUS_SESSION_BUS_ADDRESS=" + privateBus().address};
	for (const ExtensionCase &c : extensionCases) {
		SCOPED_TRACE(c.reason);
		Running fake = {-1, -1, -1, -1};
		if (c.rows != NULL) {
			fake = startProgram(fakeExtensionPath,
			    {"fake_gnome_extension", c.rows}, "", true);
			EXPECT_FALSE(waitForLine(fake, "ready").empty());
		}
		Finished f = runWinseek("", c.args);
		EXPECT_EQ(f.out, c.out);
		EXPECT_EQ(f.status, c.status);
		EXPECT_EQ(f.err, c.err);
		stopProgram(&fake);
	}
	sessionEnvironment.clear();
}

// A session bus that goes in the middle of the first call is a lost bus,
// whoever was to answer: never a KWin that is not there, nor an extension
// to enable.
TEST(SessionBusLost, DuringTheFirstCall)
{
	std::string path = privateBus().runtimeFolder + "/closing";
	Running bus = startProgram(CLOSING_BUS_PATH, {"closing_bus", path}, "");
	ASSERT_FALSE(waitForLine(bus, "ready").empty());
	for (const char *desktop : {"KDE", "GNOME"}) {
		SCOPED_TRACE(desktop);
		sessionEnvironment = {"WAYLAND_DISPLAY=wayland-test",
		    std::string("XDG_CURRENT_DESKTOP=") + desktop,
		    "XDG_RUNTIME_DIR=" + privateBus().runtimeFolder,
		    "DBUS_SESSION_BUS_ADDRESS=unix:path=" + path};
#ifdef LIBSYSTEMD_SUPPRESSIONS
		sessionEnvironment.push_back(std::string("LSAN_OPTIONS=suppressions=") +
		    LIBSYSTEMD_SUPPRESSIONS + ":print_suppressions=0");
#endif
		Finished f = runWinseek(bareDisplay(), {"-p", "Absent"});
		EXPECT_EQ(f.out, "");
		EXPECT_EQ(f.status, 2);
		EXPECT_EQ(f.err, std::string("winseek: ") +
		    (desktop[0] == 'K' ? "KWin" : "GNOME Shell") +
		    ": the session bus was lost\n");
	}
	finishProgram(&bus);
	sessionEnvironment.clear();
}

}
