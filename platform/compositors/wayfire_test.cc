#include "platform/compositors/wayfire.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/window_lines.h"

namespace {

// In the shape wayfire 0.10 answers "window-rules/list-views" and
// "window-rules/list-outputs", cut down to the fields read. Output 1 holds
// the focus (its view was focused last) and shows workspace (0, 0);
// output 2, to its right, shows (1, 0). A view's place is its output's
// own, the shown workspace at (0, 0).
std::string
view(int id, int pid, const char *title, int output, int x, long long focus,
    const char *more = "")
{
	std::string first = *more != '\0' ? std::string(more + 1) + "," : "";
	return "{" + first + "\"id\":" + std::to_string(id) + ",\"pid\":" + std::to_string(pid) +
	    ",\"title\":\"" + title + "\",\"app-id\":\"app\",\"base-geometry\":"
	    "{\"x\":" + std::to_string(x) + ",\"y\":100,\"width\":600,\"height\":400},"
	    "\"output-id\":" + std::to_string(output) + ",\"last-focus-timestamp\":" +
	    std::to_string(focus) + ",\"role\":\"toplevel\",\"mapped\":true,"
	    "\"layer\":\"workspace\",\"minimized\":false}";
}

const std::string outputs = R"([
 {"id":1,"name":"HEADLESS-1","geometry":{"x":0,"y":0,"width":1280,"height":720},
  "wset-index":1,"workspace":{"x":0,"y":0,"grid_width":3,"grid_height":3}},
 {"id":2,"name":"HEADLESS-2","geometry":{"x":1280,"y":0,"width":1280,"height":720},
  "wset-index":2,"workspace":{"x":1,"y":0,"grid_width":3,"grid_height":3}}])";

const std::string views = "[" +
    view(1, 101, "Older on 1", 1, 100, 1000) + "," +
    view(2, 102, "Focused on 1", 1, 100, 9000) + "," +
    view(3, 103, "Shown on 2", 2, 100, 5000) + "," +
    view(4, 104, "Next workspace of 1", 1, 1380, 8000) + "," +
    view(5, 105, "Minimized on 1", 1, 100, 7000, ",\"minimized\":true") + "," +
    view(6, 106, "Kept above", 1, 100, 10, ",\"always-on-top\":true") + "," +
    view(7, 107, "Kept below", 1, 100, 9500, ",\"always-on-bottom\":true") + "," +
    view(8, 108, "A panel", 1, 0, 20, ",\"layer\":\"top\"") + "," +
    view(9, 109, "Unmapped", 1, 100, 30, ",\"mapped\":false") + "," +
    view(10, 110, "Desktop", 1, 0, 40, ",\"role\":\"desktop-environment\"") + "," +
    view(11, 111, "", 1, 100, 50) + "]";

struct RepliesCase {
	std::string views, outputs;
	bool read;
	std::string list;
	const char *reason;
};

TEST(WayfireReplies, ReadByTable)
{
	const std::string recorded = R"([{"id":3,"pid":26192,"title":"foot","app-id":"foot","base-geometry":{"x":100,"y":100,"width":696,"height":494},"parent":-1,"geometry":{"x":100,"y":100,"width":696,"height":494},"bbox":{"x":100,"y":100,"width":696,"height":494},"output-id":1,"output-name":"HEADLESS-1","last-focus-timestamp":4400771428716,"role":"toplevel","mapped":true,"layer":"workspace","tiled-edges":0,"fullscreen":false,"minimized":false,"activated":true,"sticky":false,"wset-index":1,"min-size":{"width":6,"height":13},"max-size":{"width":0,"height":0},"focusable":true,"type":"toplevel"}])";
	const std::string recordedOutputs = R"([{"id":1,"name":"HEADLESS-1","geometry":{"x":0,"y":0,"width":1280,"height":720},"workarea":{"x":0,"y":0,"width":1280,"height":720},"wset-index":1,"workspace":{"x":0,"y":0,"grid_width":3,"grid_height":3}}])";
	const RepliesCase cases[] = {
		{recorded, recordedOutputs, true, "26192 foot\n",
		    "as wayfire 0.10 answered with foot up"},
		{views, outputs, true,
		    "108 A panel\n106 Kept above\n102 Focused on 1\n101 Older on 1\n"
		    "107 Kept below\n103 Shown on 2\n104 Next workspace of 1\n"
		    "105 Minimized on 1\n",
		    "the focused output's shown workspace, by layer and focus; the "
		    "other output's; then the hidden ones by focus; no unmapped, "
		    "desktop or untitled view"},
		{"[]", outputs, true, "", "no views"},
		{"{\"error\":\"No such method found!\"}", outputs, false, "",
		    "an error, not a list"},
		{views, "[{\"id\":1}]", false, "", "an output with no place"},
		{views.substr(0, 80), outputs, false, "", "cut short"},
	};
	for (const RepliesCase &c : cases) {
		SCOPED_TRACE(c.reason);
		std::vector<ListedWindow> list;
		EXPECT_EQ(readWayfireReplies(c.views, c.outputs, &list), c.read);
		if (c.read) {
			EXPECT_EQ(lines(list), c.list);
		}
	}
}

// What wayfire's XWayland leaves out, XWayland tells: an X11 view with no
// owner (no _NET_WM_PID), a Latin-1 title, or one in compound text, which
// wayfire calls "nil", goes to it where it lies, untitled where wayfire
// could not read the title, with the owner where wayfire told one, which
// tells apart two such windows that lie alike.
TEST(WayfireReplies, X11ViewsForXWaylandToComplete)
{
	std::string latin1 = "Gr\xfc\xdf" "e";
	std::string reply = "[" + view(1, 0, "No pid", 2, 200, 1) + "," +
	    view(2, 42, latin1.c_str(), 1, 100, 5) + "," +
	    view(3, 43, "Wayland", 1, 100, 10) + "," +
	    view(4, 44, "nil", 1, 300, 3) + "]";
	std::vector<ListedWindow> list;
	ASSERT_TRUE(readWayfireReplies(reply, outputs, &list));
	std::string unnamed = "(X11 window " + std::to_string(x11WindowUnnamed) + ")";
	ASSERT_EQ(lines(list), "43 Wayland\n42 " + unnamed + "\n44 " + unnamed +
	    "\n0 No pid" + unnamed + "\n");
	for (size_t i = 1; i < 4; i++)
		EXPECT_TRUE(list[i].traits.placed) << i;
	EXPECT_EQ(list[3].traits.x, 1480) << "the layout's place, as X has it";
	EXPECT_EQ(list[3].traits.y, 100);
}

TEST(WayfireReplies, NoSuchMethodIsTheirWord)
{
	EXPECT_TRUE(wayfireLacksMethod(
	    R"({"error":"No such method found!","method":"window-rules/list-views"})"));
	EXPECT_FALSE(wayfireLacksMethod("[]"));
	EXPECT_FALSE(wayfireLacksMethod("not json"));
}

}
