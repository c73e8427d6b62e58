/*
 * Feeds canned j/clients and j/monitors replies to readHyprlandClients and checks which windows it
 * keeps and in what order; no socket is opened. The replies come in three shapes: short
 * hand-written ones, ones that clients056 prints from rows of Client, and a recorded pair. A table
 * joins each pair of replies with the result expected, written out as lines of process id and
 * title, and one test walks it. A second test looks at the place kept for an X11 window whose
 * title is still to be found. Where the expected order changes, work it out from the reader's sort
 * key: workspace rank, then age of a hidden workspace, then layer, then age.
 */
#include "platform/compositors/hyprland.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "tests/window_lines.h"

namespace {

// As Hyprland's IPC documents j/clients and j/monitors, cut down to the
// fields read. Monitor 1 is focused and shows workspace 3 with the special
// workspace over it; monitor 0 shows workspace 1; workspaces 2 and 5 are
// hidden.
const char clients[] = R"([
 {"address":"0x1","mapped":true,"hidden":false,"workspace":{"id":1,"name":"1"},
  "floating":false,"fullscreen":0,"title":"Tiled on 1","pid":11,"focusHistoryID":4},
 {"address":"0x2","workspace":{"id":1,"name":"1"},"floating":true,
  "title":"Floating on 1","pid":12,"focusHistoryID":6},
 {"address":"0x3","workspace":{"id":2,"name":"2"},"floating":false,
  "title":"Hidden on 2","pid":13,"focusHistoryID":7},
 {"address":"0x4","workspace":{"id":3,"name":"3"},"floating":false,
  "title":"Older on 3","pid":14,"focusHistoryID":2},
 {"address":"0x5","workspace":{"id":3,"name":"3"},"floating":false,
  "title":"Newer on 3","pid":15,"focusHistoryID":1},
 {"address":"0x6","workspace":{"id":-98,"name":"special:magic"},"floating":false,
  "title":"Special","pid":16,"focusHistoryID":0},
 {"address":"0x7","workspace":{"id":5,"name":"5"},"floating":false,
  "title":"Hidden on 5","pid":17,"focusHistoryID":3},
 {"address":"0x8","workspace":{"id":1,"name":"1"},"floating":false,"fullscreen":true,
  "title":"Fullscreen on 1","pid":18,"focusHistoryID":5},
 {"address":"0x9","workspace":{"id":1,"name":"1"},"title":"","pid":19},
 {"address":"0xa","workspace":{"id":1,"name":"1"},"title":"No history","pid":-1}
])";
// Monitor 1 is listed second but ranks first because it is focused: workspace -98 gets rank 0, 3
// gets rank 1, and only then does monitor 0's workspace 1 get rank 2. Monitor 0's special
// workspace has id 0, which the reader takes as none shown. Workspaces 2 and 5 share the rank
// after these, 4, and are told apart by their best focus age, 7 against 3, so 5 comes first.
const char monitors[] = R"([
 {"id":0,"name":"DP-1","focused":false,"activeWorkspace":{"id":1,"name":"1"},
  "specialWorkspace":{"id":0,"name":""}},
 {"id":1,"name":"DP-2","focused":true,"activeWorkspace":{"id":3,"name":"3"},
  "specialWorkspace":{"id":-98,"name":"special:magic"}}
])";

// j/clients and j/monitors as Hyprland 0.56 prints them, every field in
// its place and of its type: "fullscreen" is the mode's number (1
// maximized, 2 fullscreen), "focusHistoryID" -1 for a window never
// focused, and the list runs bottom first, as Hyprland draws it.
struct Client {
	// Printed into the JSON as it stands, so it must hold no quote or backslash. The rows are
	// filled in by position: a field added or moved here shifts every row below.
	const char *title;
	// A negative workspace is a special one: -98 keeps its id and is named "special:98".
	int pid, workspace;
	bool floating;
	// Not 0 on one window is enough to cover its whole workspace, which puts floating windows
	// below it unless they are pinned or allowed over it.
	int fullscreen;
	// The reader heeds pinned only on a floating window, and allowedOverFullscreen only on a
	// floating one whose workspace is covered: Calendar has it set on uncovered workspace 2 and
	// stays an ordinary floating window.
	bool pinned, allowedOverFullscreen;
	// The most recent is 0. It orders tiled and fullscreen windows and hidden workspaces, while
	// floating windows go by their place in the list.
	int focusHistoryID;
};

// Prints a j/clients reply with one object for each row. The order of the rows is kept because it
// is itself under test: it stands for the stacking order, bottom first.
std::string
clients056(const std::vector<Client> &clients)
{
	std::string list = "[";
	int address = 0x5a10;
	for (const Client &c : clients) {
		// snprintf cuts off what does not fit, which would leave broken JSON, so the two copies of
		// the title must fit beside the fixed text.
		char text[2048];
		// The arguments must follow the order of the conversions in the text; title, fullscreen
		// and address are each passed twice.
		snprintf(text, sizeof text, R"({
    "address": "0x%x",
    "mapped": true,
    "hidden": false,
    "visible": true,
    "acceptsInput": true,
    "at": [10, 40],
    "size": [800, 600],
    "workspace": {
        "id": %d,
        "name": "%s%d"
    },
    "floating": %s,
    "monitor": 0,
    "class": "org.example.app",
    "title": "%s",
    "initialClass": "org.example.app",
    "initialTitle": "%s",
    "pid": %d,
    "xwayland": false,
    "pinned": %s,
    "pinFullscreened": false,
    "fullscreen": %d,
    "fullscreenClient": %d,
    "fullscreenHandler": "%s",
    "allowedOverFullscreen": %s,
    "grouped": [],
    "tags": [],
    "swallowing": "0x0",
    "focusHistoryID": %d,
    "inhibitingIdle": false,
    "xdgTag": "",
    "xdgDescription": "",
    "contentType": "none",
    "tearingHint": false,
    "stableId": "%x"
},)", address, c.workspace, c.workspace < 0 ? "special:" : "",
		    c.workspace < 0 ? -c.workspace : c.workspace,
		    c.floating ? "true" : "false", c.title, c.title, c.pid,
		    c.pinned ? "true" : "false", c.fullscreen, c.fullscreen,
		    c.fullscreen != 0 ? "default" : "none",
		    c.allowedOverFullscreen ? "true" : "false", c.focusHistoryID,
		    address);
		list += text;
		// Gives each window an address and stableId of its own: 0x5a10, 0x5a20 and so on.
		address += 0x10;
	}
	// JSON allows no comma after the last element. With no rows the list is still "[", nothing is
	// dropped, and the result is "[]".
	if (list.back() == ',')
		list.pop_back();
	return list + "]";
}

// One monitor, focused, showing workspace 1 with special workspace -98
// over it, in 0.56's shape; the fields after "focused" are left out.
const char monitors056[] = R"([{
    "id": 0,
    "name": "HEADLESS-1",
    "description": "",
    "make": "headless",
    "model": "headless",
    "serial": "",
    "width": 1920,
    "height": 1080,
    "physicalWidth": 0,
    "physicalHeight": 0,
    "refreshRate": 60.00000,
    "x": 0,
    "y": 0,
    "activeWorkspace": {
        "id": 1,
        "name": "1"
    },
    "specialWorkspace": {
        "id": -98,
        "name": "special:scratch"
    },
    "reserved": [0, 0, 0, 0],
    "scale": 1.00,
    "transform": 0,
    "focused": true,
    "dpmsStatus": true
}])";

// Bottom first, as Hyprland lists them: Notes was lowered under all;
// Picker was raised over the fullscreen Player; Clock is pinned; on
// hidden workspace 2, Calendar has the more recent focus but Mail was
// raised over it since.
const std::vector<Client> desktop056 = {
	{"Notes", 31, 1, true, 0, false, false, 4},
	{"Terminal", 32, 1, false, 0, false, false, 2},
	{"Calendar", 36, 2, true, 0, false, true, 5},
	{"Player", 33, 1, false, 2, false, false, 3},
	{"Picker", 34, 1, true, 0, false, true, 1},
	{"Scratch", 35, -98, false, 0, false, false, 0},
	{"Mail", 37, 2, true, 0, false, true, 6},
	{"Clock", 38, 1, true, 0, true, false, 7},
	{"Never focused", 39, 1, false, 0, false, false, -1},
};

// Recorded from Hyprland 0.57.0 in the tests' machine: an Editor of
// Wayland's, and an X11 Clock floated over it since. Workspaces gained
// "address" and "type", and a special workspace not shown has no "id".
const std::string clients057 = R"([{"address":"0x5612270cf2d0","mapped":true,"hidden":false,"visible":true,"acceptsInput":true,"at":[21,21],"size":[1238,758],"workspace":{"address":"1","id":1,"type":"normal","name":"1"},"floating":false,"monitor":0,"class":"","title":"Editor","initialClass":"","initialTitle":"Editor","pid":408,"xwayland":false,"pinned":false,"pinFullscreened":false,"fullscreen":0,"fullscreenClient":0,"fullscreenHandler":"default","allowedOverFullscreen":true,"grouped":[],"tags":[],"swallowing":"0x0","focusHistoryID":0,"inhibitingIdle":false,"xdgTag":"","xdgDescription":"","contentType":"none","tearingHint":false,"stableId":"18000002"},{"address":"0x5612269b3bb0","mapped":true,"hidden":false,"visible":true,"acceptsInput":true,"at":[850,350],"size":[200,100],"workspace":{"address":"1","id":1,"type":"normal","name":"1"},"floating":true,"monitor":0,"class":"","title":"Clock","initialClass":"","initialTitle":"Clock","pid":409,"xwayland":true,"pinned":false,"pinFullscreened":false,"fullscreen":0,"fullscreenClient":0,"fullscreenHandler":"default","allowedOverFullscreen":true,"grouped":[],"tags":[],"swallowing":"0x0","focusHistoryID":1,"inhibitingIdle":false,"xdgTag":"","xdgDescription":"","contentType":"none","tearingHint":false,"stableId":"18000003"}])";
// The special workspace here has no id at all, where the short reply above gives 0. Workspace 1 is
// the only one shown, so the layer decides: Clock floats and comes before the tiled Editor, though
// Editor has the more recent focus.
const std::string monitors057 = R"([{"id":0,"name":"Virtual-1","description":"Red Hat Inc. QEMU Monitor","make":"Red Hat, Inc.","model":"QEMU Monitor","serial":"","width":1280,"height":800,"physicalWidth":320,"physicalHeight":200,"refreshRate":74.994,"x":0,"y":0,"activeWorkspace":{"address":"1","id":1,"type":"normal","name":"1"},"specialWorkspace":{"address":"","type":"","name":""},"reserved":[0,0,0,0],"scale":1,"transform":0,"focused":true,"dpmsStatus":true,"vrr":false,"solitary":"0","solitaryBlockedBy":["WINDOWED","CANDIDATE"],"activelyTearing":false,"tearingBlockedBy":["NOT_TORN","USER","CANDIDATE"],"directScanoutTo":"0","directScanoutBlockedBy":["USER","SW","CANDIDATE"],"disabled":false,"currentFormat":"XRGB8888","mirrorOf":"none","availableModes":["1280x800@74.99Hz","5120x2160@50.00Hz","4096x2160@50.00Hz","3840x2160@60.00Hz","3840x2160@59.94Hz","3840x2160@50.00Hz","1920x1440@60.00Hz","2560x1080@50.00Hz","1856x1392@59.99Hz","1792x1344@60.00Hz","2048x1152@60.00Hz","1920x1200@59.88Hz","1920x1080@60.00Hz","1920x1080@50.00Hz","1600x1200@60.00Hz","1680x1050@59.95Hz","1400x1050@59.98Hz","1280x1024@60.02Hz","1440x900@59.89Hz","1280x960@60.00Hz","1360x768@60.02Hz","1280x768@59.87Hz","1024x768@60.00Hz","800x600@60.32Hz","640x480@60.00Hz","640x480@59.94Hz"],"colorManagementPreset":"srgb","sdrBrightness":1,"sdrSaturation":1,"sdrMinLuminance":0.2,"sdrMaxLuminance":80,"hardwareCursorsInUse":true,"hardwareDetails":{"backend":"drm","hdr":false,"chroma":true,"bt2020":false,"vrrCapable":false}}])";

struct ClientsCase {
	// Strings rather than pointers, since some replies are built or cut when the table is made.
	std::string clients, monitors;
	bool read;
	// The topmost window first, one to a line; a process id of -1 is expected as 0. Not compared
	// where read is false.
	std::string windows;
	const char *reason;
};

// Built at start-up from desktop056 and the recorded strings, so it must stay below them. In the
// desktop056 case, pinned Clock ranks half a step above its monitor's top, -0.5, before Scratch at
// 0 and workspace 1 at 1. On hidden workspace 2, Mail is seventh in the list and Calendar third,
// giving ages -7 and -3, so Mail leads. In the Latin-1 title the literal is split before "e",
// which would otherwise be read as one more hex digit of the escape.
const ClientsCase clientsCases[] = {
	{clients, monitors, true,
	    "16 Special\n15 Newer on 3\n14 Older on 3\n"
	    "18 Fullscreen on 1\n12 Floating on 1\n11 Tiled on 1\n0 No history\n"
	    "17 Hidden on 5\n13 Hidden on 2\n",
	    "the focused monitor's special and active workspaces, then the other "
	    "monitor's; fullscreen, floating, tiled; hidden ones by recent focus"},
	{"[]", "[]", true, "", "no windows"},
	{clients, "{}", false, "", "monitors that are no list"},
	{"{\"error\":1}", monitors, false, "", "clients that are no list"},
	{"unknown request", monitors, false, "", "an answer that is not JSON"},
	{std::string(clients, 100), monitors, false, "", "cut short"},
	{R"([{"title":"No workspace","pid":3},7,"x",{"workspace":5,"title":"Odd","pid":2}])",
	    "[{}]", true, "3 No workspace\n2 Odd\n", "fields missing or of another type"},
	{clients056(desktop056), monitors056, true,
	    "38 Clock\n35 Scratch\n34 Picker\n33 Player\n31 Notes\n"
	    "32 Terminal\n39 Never focused\n37 Mail\n36 Calendar\n",
	    "pinned over the special workspace over the workspace it covers; "
	    "raised over fullscreen, fullscreen, floating, tiled; floating "
	    "ones as listed, not by focus"},
	{clients056({{"Browser", 41, 1, false, 1, false, false, 1},
	    {"Dialog", 42, 1, true, 0, false, false, 0}}), monitors056, true,
	    "41 Browser\n42 Dialog\n",
	    "a maximized window covers the floating ones, as fullscreen does"},
	{clients056({{"Browser", 41, 1, false, 0, false, false, 1},
	    {"Dialog", 42, 1, true, 0, false, false, 0}}), monitors056, true,
	    "42 Dialog\n41 Browser\n", "floating over tiled"},
	{clients057, monitors057, true, "409 Clock\n408 Editor\n",
	    "0.57's replies, no special workspace shown"},
	{R"([{"address":"0x1","workspace":{"id":1},"title":"","pid":51,)"
	    R"("xwayland":true,"at":[10,20],"size":[300,100],"focusHistoryID":0},)"
	    R"({"address":"0x2","workspace":{"id":1},"title":"Gr\u00fc\u00dfe",)"
	    R"("pid":52,"xwayland":true,"focusHistoryID":1},)"
	    "{\"address\":\"0x3\",\"workspace\":{\"id\":1},\"title\":\"Gr\xfc\xdf" "e\","
	    R"("pid":53,"xwayland":true,"at":[0,0],"size":[9,9],"focusHistoryID":2},)"
	    R"({"address":"0x4","workspace":{"id":1},"title":"","pid":54,)"
	    R"("xwayland":false,"focusHistoryID":3}])", monitors, true,
	    "51 (X11 window " + std::to_string(x11WindowUnnamed) + ")\n"
	    "52 Gr\xc3\xbc\xc3\x9f" "e\n"
	    "53 (X11 window " + std::to_string(x11WindowUnnamed) + ")\n",
	    "an X11 title Hyprland holds as empty (compound text) or as bytes "
	    "that are not UTF-8 (Latin-1) is XWayland's to give; a Wayland "
	    "window with no title is none"},
};

// An X11 window whose title XWayland is to give is told by its place.
TEST(HyprlandClients, AnUndecodedX11TitleIsFoundByItsPlace)
{
	// The table's expected lines show no place, so it is checked here.
	std::vector<ListedWindow> windows;
	ASSERT_TRUE(readHyprlandClients(R"([{"address":"0x1","workspace":{"id":1},)"
	    R"("title":"","pid":51,"xwayland":true,"at":[10,20],"size":[300,100]}])",
	    monitors, &windows));
	// Stops the test here if the window was dropped, before windows[0] is read.
	ASSERT_EQ(windows.size(), 1u);
	// Set only when both "at" and "size" are pairs of numbers that placeFrom accepts.
	EXPECT_TRUE(windows[0].traits.placed);
	EXPECT_EQ(windows[0].traits.x, 10);
	EXPECT_EQ(windows[0].traits.y, 20);
	EXPECT_EQ(windows[0].traits.width, 300u);
	EXPECT_EQ(windows[0].traits.height, 100u);
	EXPECT_FALSE(windows[0].traits.told);
}

TEST(HyprlandClients, ReadByTable)
{
	for (const ClientsCase &c : clientsCases) {
		// Names the failing case in the output; as the checks below are EXPECTs, the remaining
		// cases still run.
		SCOPED_TRACE(c.reason);
		// New for each case, so that no window of one is counted in the next.
		std::vector<ListedWindow> windows;
		EXPECT_EQ(readHyprlandClients(c.clients, c.monitors, &windows), c.read);
		if (c.read) {
			EXPECT_EQ(lines(windows), c.windows);
		}
	}
}

}
