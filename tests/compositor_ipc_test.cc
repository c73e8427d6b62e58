// winseek against compositors' sockets, served here by a stand-in that
// replays replies written from each compositor's IPC documentation:
// normal, empty and hostile ones, and sockets that fail. Hyprland and niri
// are tested this way alone; sway also for the faults a real one seldom
// shows. Then the path where the compositor hides its windows.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <iostream>

#include <string>
#include <thread>
#include <vector>

#include "tests/fake_compositor.h"
#include "tests/process.h"
#include "tests/x11_desktop.h"

namespace {

// The folder is made on the first call and shared by the tests of one run, so each socket in it
// needs a name that no other test relies on being absent. mkdtemp writes the chosen name back into
// its argument, hence an array and not a literal.
std::string
scratch()
{
	static std::string folder = [] {
		char name[] = "/tmp/winseek-ipc-XXXXXX";
		EXPECT_NE(mkdtemp(name), nullptr);
		removeAtExit(name);
		return std::string(name);
	}();
	return folder;
}

const std::string swayTree = R"({"type":"root","nodes":[{"type":"output",)"
    R"("current_workspace":"1","nodes":[{"type":"workspace","name":"1",)"
    R"("focus":[2,1],"nodes":[{"id":1,"type":"con","name":"Editor","pid":41},)"
    R"({"id":2,"type":"con","name":"Report Viewer","pid":42}],)"
    R"("floating_nodes":[{"id":3,"type":"floating_con","name":"Palette","pid":43}]}]}]})";
const std::string hyprClients = R"([{"workspace":{"id":1},"title":"Editor","pid":51,)"
    R"("focusHistoryID":1},{"workspace":{"id":1},"title":"Report Viewer",)"
    R"("pid":52,"focusHistoryID":0}])";
const std::string hyprMonitors = R"([{"focused":true,"activeWorkspace":{"id":1}}])";
const std::string niriWindows = R"({"Ok":{"Windows":[{"title":"Editor","pid":61,)"
    R"("workspace_id":1,"is_focused":false},{"title":"Report Viewer","pid":62,)"
    R"("workspace_id":1,"is_focused":true}]}})";
const std::string niriWorkspaces =
    R"({"Ok":{"Workspaces":[{"id":1,"is_active":true,"is_focused":true}]}})";
// As wayfire 0.10 answers list-views and list-outputs, cut down.
std::string
wayfireViews(const std::string &first, const std::string &second, int id = 2)
{
	return R"([{"id":1,"pid":71,"title":")" + first + R"(","role":"toplevel",)"
	    R"("mapped":true,"layer":"workspace","output-id":1,)"
	    R"("last-focus-timestamp":10,"base-geometry":{"x":10,"y":10,)"
	    R"("width":100,"height":100}},{"id":)" + std::to_string(id) +
	    R"(,"pid":72,"title":")" + second + R"(","role":"toplevel",)"
	    R"("mapped":true,"layer":"workspace","output-id":1,)"
	    R"("last-focus-timestamp":20,"base-geometry":{"x":10,"y":10,)"
	    R"("width":100,"height":100}}])";
}
const std::string wayfireOutputs = R"([{"id":1,"geometry":{"x":0,"y":0,)"
    R"("width":1280,"height":720},"workspace":{"x":0,"y":0}}])";
const std::string wayfireLists = wayfireReply(wayfireViews("Editor",
    "Report Viewer"));

// Titles in Latin-1, as sway and Hyprland pass on an X11 program's
// WM_NAME; here no X display can be asked for them.
const std::string swayLatin1 = R"({"type":"output","current_workspace":"1",)"
    R"("nodes":[{"type":"workspace","name":"1","focus":[2,1],"nodes":[)"
    "{\"id\":1,\"type\":\"con\",\"name\":\"Gr\xfc\xdf" "e\",\"pid\":44},"
    "{\"id\":2,\"type\":\"con\",\"name\":\"Caf\xe9\",\"pid\":45,"
    "\"window\":4194305}]}]}";
const std::string hyprLatin1 = "[{\"workspace\":{\"id\":1},\"title\":"
    "\"Gr\xfc\xdf" "e\",\"pid\":53,\"focusHistoryID\":0}]";
const std::string grusse = "Gr\xef\xbf\xbd\xef\xbf\xbd" "e";
// An X11 window whose compound-text title Hyprland holds as empty.
const std::string hyprUnread = R"([{"workspace":{"id":1},"title":"",)"
    R"("pid":53,"xwayland":true,"at":[0,0],"size":[100,50],"focusHistoryID":0}])";
const std::string noXWayland = "winseek: sway: 1 X11 window not read whole: "
    "display: cannot be opened: DISPLAY is not set\n";

struct IpcCase {
	const char *name;
	const char *compositor;		// sway, Hyprland, niri or wayfire
	std::vector<std::string> replies;
	// What follows argv[0]. With -p alone just the hit is expected, as in HyprlandSearches; with
	// -d the other windows are listed too, as in NiriSearches.
	std::vector<std::string> args;
	std::string out;
	// In these rows 0 is a listing, or a miss where every window was seen; 1 is a hit; 2 is a run
	// that could not give an answer. A miss thus gives 0 in SwayMissWhereAllIsSeen but 2 in
	// SwayLatin1Miss, where one title was not read whole.
	int status;
	// The line after "winseek: <compositor> at <path>: ", or a whole line
	// of its own.
	std::string err;
	const char *reason;
};

// Titles with control bytes, as any program, web page or remote shell
// may set them.
const std::string swayControls = R"({"type":"output","current_workspace":"1",)"
    R"("nodes":[{"type":"workspace","name":"1","focus":[2,1],"nodes":[)"
    R"({"id":1,"type":"con","name":"Editor\n4242 Forged window","pid":41},)"
    R"({"id":2,"type":"con","name":"esc\u001b[31mred\u007f","pid":42}]}]})";
const std::string hyprControls = R"([{"workspace":{"id":1},)"
    R"("title":"Editor\n4242 Forged window","pid":51,"focusHistoryID":1},)"
    R"({"workspace":{"id":1},"title":"esc\u001b[31mred\u007f","pid":52,)"
    R"("focusHistoryID":0}])";
const std::string niriControls = R"({"Ok":{"Windows":[{"id":1,)"
    R"("title":"Editor\n4242 Forged window","pid":61,"workspace_id":1},)"
    R"({"id":2,"title":"esc\u001b[31mred\u007f","pid":62,"workspace_id":1,)"
    R"("is_focused":true}]}})";
// The lines expected for the three control replies, given the pid of the upper window and of the
// lower. Newline, ESC and DEL each turn into one question mark, while the printable rest of an
// escape sequence, such as [31m, stays.
std::string
controlLines(const std::string &top, const std::string &below)
{
	return top + " esc?[31mred?\n" + below + " Editor?4242 Forged window\n";
}

// One window named twice, by the compositor's own id: sway's con 2 both
// floating and tiled, Hyprland's address and niri's id on two windows.
const std::string swayTwice = R"({"type":"output","current_workspace":"1",)"
    R"("nodes":[{"type":"workspace","name":"1","focus":[2,1],"nodes":[)"
    R"({"id":1,"type":"con","name":"Editor","pid":41},)"
    R"({"id":2,"type":"con","name":"Report Viewer","pid":42}],)"
    R"("floating_nodes":[{"id":2,"type":"floating_con","name":"Report Viewer",)"
    R"("pid":42}]}]})";
// Both entries have the same pid and title, so the row checks that one line comes out, not which
// of the two entries was kept.
const std::string hyprTwice = R"([{"address":"0x55f0","workspace":{"id":1},)"
    R"("title":"Editor","pid":51,"focusHistoryID":1},{"address":"0x55f0",)"
    R"("workspace":{"id":1},"title":"Editor","pid":51,"focusHistoryID":0}])";
const std::string niriTwice = R"({"Ok":{"Windows":[{"id":7,"title":"Editor",)"
    R"("pid":61,"workspace_id":1,"is_focused":true},{"id":7,)"
    R"("title":"Editor","pid":61,"workspace_id":1}]}})";

const IpcCase ipcCases[] = {
	{"SwayLists", "sway", {swayReply(swayTree)}, {},
	    "43 Palette\n42 Report Viewer\n41 Editor\n", 0, "", "sway lists"},
	{"SwaySearches", "sway", {swayReply(swayTree)}, {"-g", "Viewer"},
	    "==>42 Report Viewer\n", 1, "", "sway searches"},
	{"SwayMissWhereAllIsSeen", "sway", {swayReply(swayTree)},
	    {"-d", "-p", "zzz"},
	    "43 Palette\n42 Report Viewer\n41 Editor\nzzz not found\n", 0, "",
	    "a miss where every window is seen is status 0"},
	{"SwayEmptyDesktop", "sway", {swayReply("{}")}, {"-p", ""}, "", 0, "",
	    "an empty desktop"},
	{"SwayReplyCutShort", "sway", {swayReply(swayTree).substr(0, 40)}, {}, "",
	    2, "the reply is cut short", "a reply cut short"},
	{"SwayNotTheI3Protocol", "sway", {"HTTP/1.1 400 Bad Request\r\n\r\n"}, {},
	    "", 2, "the reply is not sway's", "not the i3 protocol"},
	{"SwayNotJson", "sway", {swayReply("[[[")}, {}, "", 2,
	    "the reply is not a window tree", "not JSON"},
	{"SwayLengthNoTreeHas", "sway",
	    {std::string("i3-ipc\xff\xff\xff\xff\x04\x00\x00\x00", 14)}, {}, "", 2,
	    "the reply is too large to be a window tree", "a length no tree has"},
	{"SwayNoSocket", "sway", {}, {}, "", 2, "No such file or directory",
	    "no socket"},
	{"SwaySilent", "sway", {"(silent)"}, {}, "", 2, "silent for 10 seconds",
	    "a silent sway"},
	{"SwayTrickles", "sway", {"(trickle)" + swayReply(swayTree)}, {"-p", "x"},
	    "", 2, "silent for 10 seconds",
	    "an answer sent a byte now and then is as good as silence"},
	{"SwayControls", "sway", {swayReply(swayControls)}, {},
	    controlLines("42", "41"), 0, "",
	    "a title makes no line of its own, and sends the terminal nothing"},
	{"SwayNamedTwice", "sway", {swayReply(swayTwice)}, {},
	    "42 Report Viewer\n41 Editor\n", 0, "",
	    "a window named twice is listed once, at its first place"},
	{"SwayLatin1", "sway", {swayReply(swayLatin1)}, {},
	    "45 Caf\xef\xbf\xbd\n44 " + grusse + "\n", 0, noXWayland,
	    "a byte that is not UTF-8 is written as U+FFFD; the X11 window's "
	    "title, which XWayland would read, is not read whole"},
	{"SwayLatin1Searched", "sway", {swayReply(swayLatin1)},
	    {"-p", "Gr\xef\xbf\xbd"}, "==>44 " + grusse + "\n", 1, noXWayland,
	    "and searched for as it is written"},
	{"SwayLatin1Miss", "sway", {swayReply(swayLatin1)}, {"-p", "Absent"}, "",
	    2, noXWayland,
	    "a miss where an X11 window could not be read whole is no answer"},
	{"HyprlandLatin1", "Hyprland", {hyprLatin1, hyprMonitors}, {},
	    "53 " + grusse + "\n", 0, "", "so under Hyprland too"},
	{"HyprlandUnreadX11Title", "Hyprland", {hyprUnread, hyprMonitors},
	    {"-p", "Gr"}, "", 2, "winseek: Hyprland: 1 X11 window not read whole: "
	    "display: cannot be opened: DISPLAY is not set\n",
	    "an X11 title Hyprland could not read, and no XWayland to read it: "
	    "a miss is no answer"},
	{"HyprlandLists", "Hyprland", {hyprClients, hyprMonitors}, {},
	    "52 Report Viewer\n51 Editor\n", 0, "", "Hyprland lists"},
	{"HyprlandSearches", "Hyprland", {hyprClients, hyprMonitors},
	    {"-p", "Ed"}, "==>51 Editor\n", 1, "", "Hyprland searches"},
	{"HyprlandRefuses", "Hyprland", {"unknown request", hyprMonitors}, {}, "",
	    2, "the reply is not a list of windows", "Hyprland refuses"},
	{"HyprlandTrickles", "Hyprland", {"(trickle)" + hyprClients}, {}, "", 2,
	    "silent for 10 seconds", "Hyprland trickling"},
	{"HyprlandControls", "Hyprland", {hyprControls, hyprMonitors}, {},
	    controlLines("52", "51"), 0, "",
	    "Hyprland's titles make no line of their own"},
	{"HyprlandNamedTwice", "Hyprland", {hyprTwice, hyprMonitors}, {},
	    "51 Editor\n", 0, "", "one address, one window"},
	{"NiriLists", "niri", {niriWindows + "\n", niriWorkspaces + "\n"}, {},
	    "62 Report Viewer\n61 Editor\n", 0, "", "niri lists"},
	{"NiriSearches", "niri", {niriWindows + "\n", niriWorkspaces + "\n"},
	    {"-d", "-p", "Ed"}, "62 Report Viewer\n==>61 Editor\n", 1, "",
	    "niri searches"},
	{"NiriError", "niri", {R"({"Err":"no"})" "\n", niriWorkspaces + "\n"}, {},
	    "", 2, "the reply is not a list of windows",
	    "niri answers with an error"},
	{"NiriCutShort", "niri", {niriWindows.substr(0, 30)}, {}, "", 2,
	    "the reply is cut short", "niri closes mid-reply"},
	{"NiriTrickles", "niri", {"(trickle)" + niriWindows + "\n"}, {}, "", 2,
	    "silent for 10 seconds", "niri trickling"},
	{"NiriControls", "niri", {niriControls + "\n", niriWorkspaces + "\n"}, {},
	    controlLines("62", "61"), 0, "",
	    "niri's titles make no line of their own"},
	{"NiriNamedTwice", "niri", {niriTwice + "\n", niriWorkspaces + "\n"}, {},
	    "61 Editor\n", 0, "", "one id, one window"},
	{"WayfireLists", "wayfire", {wayfireLists, wayfireReply(wayfireOutputs)},
	    {}, "72 Report Viewer\n71 Editor\n", 0, "", "wayfire lists"},
	{"WayfireSearches", "wayfire", {wayfireLists, wayfireReply(wayfireOutputs)},
	    {"-d", "-p", "Ed"}, "72 Report Viewer\n==>71 Editor\n", 1, "",
	    "wayfire searches"},
	{"WayfireNotJson", "wayfire", {wayfireReply("[[["),
	    wayfireReply(wayfireOutputs)}, {}, "", 2,
	    "the replies are not a list of views", "not JSON"},
	{"WayfireCutShort", "wayfire", {wayfireLists.substr(0, 30)}, {}, "", 2,
	    "the reply is cut short", "wayfire closes mid-reply"},
	{"WayfireLengthNoListHas", "wayfire", {std::string("\xff\xff\xff\xff", 4)},
	    {}, "", 2, "the reply is too large to be a list of views",
	    "a length no list has"},
	{"WayfireTrickles", "wayfire", {"(trickle)" + wayfireLists}, {}, "", 2,
	    "silent for 10 seconds", "wayfire trickling"},
	{"WayfireControls", "wayfire", {wayfireReply(wayfireViews(
	    "Editor\\n4242 Forged window", "esc\\u001b[31mred\\u007f")),
	    wayfireReply(wayfireOutputs)}, {}, controlLines("72", "71"), 0, "",
	    "wayfire's titles make no line of their own"},
	{"WayfireNamedTwice", "wayfire", {wayfireReply(wayfireViews("Editor",
	    "Editor", 1)), wayfireReply(wayfireOutputs)}, {}, "72 Editor\n", 0, "",
	    "one id, one window, at the top of its places"},
};

// The monotonic clock does not jump when the system's time is set, so the differences taken by the
// tests hold. For instance 5 s and 250000000 ns give 5.25.
double
seconds()
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Each row a test of its own, so that the rows that wait out the silence
// limit wait side by side.
struct CompositorIpcRow : ::testing::TestWithParam<IpcCase> {};

// gtest finds this by the argument's type, so it must stay in the namespace of IpcCase. A failing
// row then shows its reason instead of the bytes of the struct.
void
PrintTo(const IpcCase &row, std::ostream *out)
{
	*out << row.reason;
}

TEST_P(CompositorIpcRow, ByTable)
{
	const IpcCase &c = GetParam();
	std::string runtime = scratch();
	mkdir((runtime + "/hypr").c_str(), 0700);
	mkdir((runtime + "/hypr/test").c_str(), 0700);
	std::string compositor = c.compositor;
	std::string path;
	Request request;
	sessionEnvironment = {"WAYLAND_DISPLAY=wayland-test",
	    "XDG_RUNTIME_DIR=" + runtime};
	if (compositor == "sway") {
		path = runtime + "/sway.sock";
		request = swayHeader;
		sessionEnvironment.push_back("SWAYSOCK=" + path);
	} else if (compositor == "Hyprland") {
		path = runtime + "/hypr/test/.socket.sock";
		request = anyBytes;
		sessionEnvironment.push_back("HYPRLAND_INSTANCE_SIGNATURE=test");
	} else if (compositor == "wayfire") {
		path = runtime + "/wayfire.sock";
		request = lengthPrefixed;
		sessionEnvironment.push_back("WAYFIRE_SOCKET=" + path);
	} else {
		path = runtime + "/niri.sock";
		request = untilNewline;
		sessionEnvironment.push_back("NIRI_SOCKET=" + path);
	}
	FakeCompositor *fake = c.replies.empty() ? NULL :
	    startFake(path, request, c.replies);
	std::vector<std::string> argv = c.args;
	argv.insert(argv.begin(), "winseek");
	double before = seconds();
	Finished f = runProgram(winseekPath, argv, "", 30);
	EXPECT_LT(seconds() - before, 11.0);
	if (fake != NULL)
		stopFake(fake);
	EXPECT_EQ(f.out, c.out);
	EXPECT_EQ(f.status, c.status);
	if (c.err.empty() || c.err.compare(0, 9, "winseek: ") == 0)
		EXPECT_EQ(f.err, c.err);
	else
		EXPECT_EQ(f.err, "winseek: " + compositor + " at " + path + ": " +
		    c.err + "\n");
	sessionEnvironment.clear();
}

INSTANTIATE_TEST_SUITE_P(CompositorIpc, CompositorIpcRow,
    ::testing::ValuesIn(ipcCases),
    [](const ::testing::TestParamInfo<IpcCase> &row) {
	return std::string(row.param.name);
    });

// A listening socket that never accepts, its backlog filled by
// connections of the test's own: a compositor stuck, as seen from outside.
int
stuckListener(const std::string &path, std::vector<int> *waiting)
{
	// bind fails where the path already exists, even if nobody listens there.
	unlink(path.c_str());
	int listener = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un address;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	// At most one byte less than the field is copied, so the zero from memset still ends the path.
	strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
	EXPECT_EQ(bind(listener, reinterpret_cast<struct sockaddr *>(&address),
	    sizeof address), 0);
	// Even with a backlog of 0 Linux queues a connection, so the queue has to be filled before a
	// newcomer is kept waiting.
	listen(listener, 0);
	for (;;) {
		// Without SOCK_NONBLOCK the connect that finds the queue full would block here for good;
		// with it the call fails, which ends the loop.
		int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
		if (connect(s, reinterpret_cast<struct sockaddr *>(&address),
		    sizeof address) != 0) {
			close(s);
			break;
		}
		// The caller owns these descriptors and the listener, and closes them.
		waiting->push_back(s);
	}
	return listener;
}

// A compositor that takes no connection ends the run within the silence
// limit, as one that takes it and says nothing does.
TEST(CompositorIpc, StuckListenerEndsWithinTheLimit)
{
	std::string runtime = scratch();
	std::string path = runtime + "/stuck.sock";
	std::vector<int> waiting;
	int listener = stuckListener(path, &waiting);
	// A bind or listen that failed would make the first connect fail too and leave this empty; the
	// run would then meet a missing listener, not a stuck one.
	ASSERT_FALSE(waiting.empty());
	sessionEnvironment = {"WAYLAND_DISPLAY=wayland-test",
	    "XDG_RUNTIME_DIR=" + runtime, "SWAYSOCK=" + path};
	double start = seconds();
	Finished f = runProgram(winseekPath, {"winseek", "-p", "x"}, "", 30);
	double took = seconds() - start;
	// The lower bound shows that winseek waited for the listener and did not give up at once.
	EXPECT_GE(took, 10.0);
	EXPECT_LT(took, 11.5);
	EXPECT_EQ(f.status, 2);
	EXPECT_EQ(f.out, "");
	EXPECT_EQ(f.err, "winseek: sway at " + path + ": silent for 10 seconds\n");
	for (int s : waiting)
		close(s);
	close(listener);
	unlink(path.c_str());
	sessionEnvironment.clear();
}

// Hyprland's socket, by each way it can be missing or not to be trusted.
// Before 0.40 it was in /tmp/hypr, where anyone can make a folder: a
// socket there is used only when this user or root serves it.
TEST(HyprlandSocket, FoundOrRefusedWithItsOwnLine)
{
	std::string runtime = scratch();
	// The pid keeps runs side by side apart, and the name from meeting that of a real Hyprland
	// instance.
	std::string signature = "winseek-test-" + std::to_string(getpid());
	std::string folder = "/tmp/hypr/" + signature;
	// As /tmp/hypr may exist already, failure is ignored. It is left in place afterwards; just the
	// folder below it is removed.
	mkdir("/tmp/hypr", 01777);
	mkdir(folder.c_str(), 0755);
	std::string path = folder + "/.socket.sock";
	struct {
		const char *signature;
		const char *server;	// "user", "other" (nobody), or none
		std::string out;
		int status;
		std::string err;
		const char *reason;
	} cases[] = {
		{"../x", NULL, "", 2, "winseek: Hyprland ../x: HYPRLAND_INSTANCE_SIGNATURE "
		    "is not a folder's name\n", "a path, not a name"},
		{"..", NULL, "", 2, "winseek: Hyprland ..: HYPRLAND_INSTANCE_SIGNATURE "
		    "is not a folder's name\n", "the folder above"},
		{signature.c_str(), NULL, "", 2, "winseek: Hyprland " + signature +
		    ": no socket, neither in " + runtime + "/hypr nor in /tmp/hypr: "
		    "is Hyprland running?\n", "no socket anywhere"},
		{signature.c_str(), "user", "52 Report Viewer\n51 Editor\n", 0, "",
		    "in /tmp, served by this user"},
		{signature.c_str(), "other", "", 2, "winseek: Hyprland at " + path +
		    ": served by another user (uid 65534), not by this user or root\n",
		    "in /tmp, served by someone else"},
	};
	// The rows share one folder, so their order counts: the row without a socket comes before
	// those that make one, and the row that gives the folder to another user comes last.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.reason);
		if (c.server != NULL && std::string(c.server) == "other" &&
		    geteuid() != 0) {
			// A printed line and continue, because GTEST_SKIP would return from the whole test and
			// skip its cleanup.
			std::cout << "[ SKIPPED ] another user's socket needs root\n";
			continue;
		}
		sessionEnvironment = {"WAYLAND_DISPLAY=wayland-test",
		    "XDG_RUNTIME_DIR=" + runtime,
		    std::string("HYPRLAND_INSTANCE_SIGNATURE=") + c.signature};
		FakeCompositor *fake = NULL;
		pid_t other = -1;
		int ready[2] = {-1, -1};
		if (c.server != NULL && std::string(c.server) == "user") {
			fake = startFake(path, anyBytes, {hyprClients, hyprMonitors});
		} else if (c.server != NULL) {
			// The listener is made by another user, in a folder of
			// theirs: the kernel keeps who made it.
			unlink(path.c_str());
			// The folder's mode is 0755, so the child can make its socket there only as the owner.
			EXPECT_EQ(chown(folder.c_str(), 65534, 65534), 0);
			EXPECT_EQ(pipe(ready), 0);
			other = fork();
			if (other == 0) {
				// The group goes first: once the user is changed, the process may no longer change
				// its group.
				if (setgid(65534) != 0 || setuid(65534) != 0)
					_exit(1);
				std::vector<int> none;
				int s = socket(AF_UNIX, SOCK_STREAM, 0);
				struct sockaddr_un address;
				memset(&address, 0, sizeof address);
				address.sun_family = AF_UNIX;
				strncpy(address.sun_path, path.c_str(),
				    sizeof address.sun_path - 1);
				if (bind(s, reinterpret_cast<struct sockaddr *>(&address),
				    sizeof address) != 0 || listen(s, 4) != 0)
					_exit(1);
				(void)!write(ready[1], "r", 1);
				// The child accepts nothing and sends no reply; it just keeps the listener open
				// until it is killed. It leaves by _exit, as exit would run the test program's
				// exit handlers in the child.
				pause();
				_exit(0);
			}
			// With the parent's write end closed, a child that dies before it listens makes the
			// read return 0 and the check fail, where it would otherwise wait forever.
			close(ready[1]);
			char r;
			EXPECT_EQ(read(ready[0], &r, 1), 1);
		}
		Finished f = runProgram(winseekPath, {"winseek"}, "", 30);
		if (fake != NULL)
			stopFake(fake);
		// The test for a positive pid matters: other is -1 where no child was forked, and kill
		// with -1 signals every process this user may signal.
		if (other > 0) {
			kill(other, SIGKILL);
			waitpid(other, NULL, 0);
			close(ready[0]);
			// A socket's file outlives the process that bound it, and rmdir below takes only an
			// empty folder.
			unlink(path.c_str());
		}
		EXPECT_EQ(f.out, c.out);
		EXPECT_EQ(f.status, c.status);
		EXPECT_EQ(f.err, c.err);
	}
	rmdir(folder.c_str());
	sessionEnvironment.clear();
}

// Hyprland binds its socket at the path cut to what an address holds, and
// hyprctl connects to it so: under a runtime folder longer than most, the
// socket is still reached, named by the signature or found by the search.
TEST(HyprlandSocket, ReachedWhereHyprlandCutsItsPath)
{
	// Root looks for no one's session: the search runs as a user, whose
	// folders these are, from a folder every user can pass through.
	uid_t user = geteuid() == 0 ? 65534 : geteuid();
	char base[] = "/tmp/winseek-hyprcut-XXXXXX";
	ASSERT_NE(mkdtemp(base), nullptr);
	removeAtExit(base);
	chmod(base, 0755);
	std::string runtime = std::string(base) + "/run-user-1000";
	std::string signature =
	    "efb50993780079460b0cbed1363e2166a2de1d9f_1798893789_1953804671";
	std::string instance = runtime + "/hypr/" + signature;
	for (const std::string &folder : {runtime, runtime + "/hypr", instance}) {
		mkdir(folder.c_str(), 0700);
		EXPECT_EQ(chown(folder.c_str(), user, user), 0);
	}
	std::string whole = instance + "/.socket.sock";
	struct sockaddr_un address;
	ASSERT_GE(whole.size(), sizeof address.sun_path);
	FakeCompositor *fake = startFake(whole.substr(0,
	    sizeof address.sun_path - 1), anyBytes, {hyprClients, hyprMonitors,
	    hyprClients, hyprMonitors}, user == geteuid() ? 0 : user);
	sessionUser = user == geteuid() ? 0 : user;
	for (bool named : {true, false}) {
		SCOPED_TRACE(named ? "named" : "found");
		sessionEnvironment = {"XDG_RUNTIME_DIR=" + runtime};
		if (named)
			sessionEnvironment.insert(sessionEnvironment.end(),
			    {"WAYLAND_DISPLAY=wayland-test",
			    "HYPRLAND_INSTANCE_SIGNATURE=" + signature});
		Finished f = runProgram(winseekPath, {"winseek"}, "", 30);
		EXPECT_EQ(f.out, "52 Report Viewer\n51 Editor\n");
		EXPECT_EQ(f.status, 0);
		EXPECT_EQ(f.err, "");
	}
	stopFake(fake);
	sessionUser = 0;
	sessionEnvironment.clear();
}

// weston, GNOME and others tell no client who owns its windows: the X11
// windows are listed, and a search that misses cannot say the window is
// not up.
TEST(HiddenWindows, OnlyX11WindowsAndAnHonestStatus)
{
	Windows windows = putWindows(bareDisplay(), {"N:Terminal", "N:Report Viewer"});
	// No compositor's socket variable is set, so the name weston in the messages comes from
	// XDG_CURRENT_DESKTOP.
	sessionEnvironment = {"WAYLAND_DISPLAY=wayland-test",
	    "XDG_CURRENT_DESKTOP=weston"};
	const std::string line = "winseek: weston: only X11 windows can be seen: "
	    "it does not tell other programs who owns its windows\n";
	// A hit is still status 1, since the window was seen. A miss is 2, with -d as well, where the
	// same miss under sway's full list is 0. The $ stands for the fixture's pid, known only once
	// it runs.
	struct {
		std::vector<std::string> args;
		std::string out;
		int status;
	} cases[] = {
		{{}, "$ Report Viewer\n$ Terminal\n", 0},
		{{"-p", "Term"}, "==>$ Terminal\n", 1},
		{{"-p", "Absent"}, "", 2},
		{{"-d", "-g", "Absent"}, "$ Report Viewer\n$ Terminal\nAbsent not found\n", 2},
	};
	for (const auto &c : cases) {
		Finished f = runWinseek(bareDisplay(), c.args);
		EXPECT_EQ(f.out, withPid(c.out, windows.pid));
		EXPECT_EQ(f.status, c.status);
		EXPECT_EQ(f.err, line);
	}
	// Without a display the window named Terminal is still up but cannot be seen, so the same
	// search that hit above now gives 2 and a message of its own.
	Finished noX = runWinseek("", {"-p", "Term"});
	EXPECT_EQ(noX.out, "");
	EXPECT_EQ(noX.status, 2);
	EXPECT_EQ(noX.err, "winseek: weston: no window can be seen: it does not "
	    "tell other programs who owns its windows, and there is no X display "
	    "(XWayland) either\n");
	sessionEnvironment.clear();
	stopProgram(&windows.fixture);
}

// wayfire without its ipc and ipc-rules plugins shows its windows to
// nobody: with no socket where ipc would make one, or a socket whose
// wayfire has no such method, only the X11 windows are seen, the line
// says how to load them, and a miss is no answer. Likewise where wayfire
// answers list-views with no bytes, as it does while a title is not
// UTF-8.
TEST(HiddenWindows, WayfireWithoutItsIpcPlugins)
{
	Windows windows = putWindows(bareDisplay(), {"N:Terminal"});
	std::string runtime = scratch() + "/wayfire-runtime";
	mkdir(runtime.c_str(), 0700);
	const std::string notLoaded = "winseek: wayfire: only X11 windows can be "
	    "seen: it shows its windows only through its IPC plugins, which are "
	    "not loaded (add ipc and ipc-rules to plugins in the [core] section of "
	    "wayfire.ini)\n";
	const std::string saidNothing = "winseek: wayfire: only X11 windows can be "
	    "seen: its IPC answered list-views with no bytes at all, as it does "
	    "while a window's title is not UTF-8\n";
	std::string socket = runtime + "/wayfire-wayland-test-.socket";
	// wayfire answers list-outputs after list-views, whatever it said of
	// that.
	const std::string noMethod = wayfireReply(R"({"error":"No such method found!"})");
	const struct {
		const char *what;
		std::string reply, next;	// "" for no socket at all
		const std::string &line;
	} rows[] = {
		{"no socket", "", "", notLoaded},
		{"ipc without ipc-rules", noMethod, noMethod, notLoaded},
		{"an empty reply", std::string(4, '\0'), wayfireReply("[]"), saidNothing},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		bool ipcAlone = !row.reply.empty();
		const std::string &line = row.line;
		FakeCompositor *fake = ipcAlone ? startFake(socket, lengthPrefixed,
		    {row.reply, row.next}) : NULL;
		sessionEnvironment = {"WAYLAND_DISPLAY=wayland-test",
		    "XDG_CURRENT_DESKTOP=wayfire", "XDG_RUNTIME_DIR=" + runtime};
		Finished hit = runWinseek(bareDisplay(), {"-p", "Term"});
		EXPECT_EQ(hit.out, withPid("==>$ Terminal\n", windows.pid));
		EXPECT_EQ(hit.status, 1);
		EXPECT_EQ(hit.err, line);
		if (fake != NULL) {
			stopFake(fake);
			fake = startFake(socket, lengthPrefixed, {row.reply, row.next});
		}
		Finished miss = runWinseek(bareDisplay(), {"-p", "Absent"});
		EXPECT_EQ(miss.out, "");
		EXPECT_EQ(miss.status, 2);
		EXPECT_EQ(miss.err, line);
		if (fake != NULL)
			stopFake(fake);
		sessionEnvironment.clear();
	}
	stopProgram(&windows.fixture);
}

}
