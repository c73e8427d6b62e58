/*
 * Feeds pairs of niri replies straight to readNiriReplies, with no socket, and compares the
 * windows it lists, written as lines of pid and title. One full sample exercises the whole
 * ordering; the other rows of the table cover an empty desktop and replies that must be refused.
 */
#include "platform/compositors/niri.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/window_lines.h"

namespace {

// As niri's IPC documents the replies to "Windows" and "Workspaces", cut
// down to the fields read. Workspace 2 is focused, 4 is shown on another
// output, 1 and 3 are hidden.
const char windows[] = R"({"Ok":{"Windows":[
 {"id":1,"title":"Hidden on 1","app_id":"a","pid":101,"workspace_id":1,
  "is_focused":false,"is_floating":false,"focus_timestamp":{"secs":10,"nanos":0}},
 {"id":2,"title":"Tiled on 2","pid":102,"workspace_id":2,"is_focused":false,
  "is_floating":false,"focus_timestamp":{"secs":20,"nanos":0}},
 {"id":3,"title":"Focused on 2","pid":103,"workspace_id":2,"is_focused":true,
  "is_floating":false,"focus_timestamp":{"secs":30,"nanos":0}},
 {"id":4,"title":"Floating on 2","pid":104,"workspace_id":2,"is_focused":false,
  "is_floating":true,"focus_timestamp":{"secs":5,"nanos":0}},
 {"id":5,"title":"Shown on 4","pid":105,"workspace_id":4,"is_focused":false,
  "is_floating":false,"focus_timestamp":null},
 {"id":6,"title":"Hidden on 3","pid":106,"workspace_id":3,"is_focused":false,
  "is_floating":false,"focus_timestamp":{"secs":25,"nanos":500}},
 {"id":7,"title":"Nowhere","pid":null,"workspace_id":null,"is_focused":false},
 {"id":8,"title":null,"pid":108,"workspace_id":2}
]}})";
// Workspaces 2 and 4 are active, so they rank 0 and 1; 1 and 3 are not, and go by the focus of
// their windows.
const char workspaces[] = R"({"Ok":{"Workspaces":[
 {"id":1,"idx":1,"name":null,"output":"DP-1","is_active":false,"is_focused":false},
 {"id":2,"idx":2,"name":null,"output":"DP-1","is_active":true,"is_focused":true},
 {"id":3,"idx":1,"name":"web","output":"DP-2","is_active":false,"is_focused":false},
 {"id":4,"idx":2,"name":null,"output":"DP-2","is_active":true,"is_focused":false}
]}})";

// The list is compared only where read is true.
struct RepliesCase {
	std::string windows, workspaces;
	bool read;
	std::string list;
	const char *reason;
};

// In the first case 104 leads although its stamp, 5, is the oldest on workspace 2, because
// floating is weighed before age. Window 106, focused at 25, puts workspace 3 ahead of workspace
// 1, whose window has 10. "Nowhere" shows pid 0 because its pid is null, and window 8 is absent
// because its title is null.
const RepliesCase repliesCases[] = {
	{windows, workspaces, true,
	    "104 Floating on 2\n103 Focused on 2\n102 Tiled on 2\n105 Shown on 4\n"
	    "106 Hidden on 3\n101 Hidden on 1\n0 Nowhere\n",
	    "the focused workspace, the other shown one, then hidden ones by "
	    "recent focus; floating before tiled"},
	{R"({"Ok":{"Windows":[]}})", R"({"Ok":{"Workspaces":[]}})", true, "",
	    "no windows"},
	{R"({"Err":"unknown request"})", workspaces, false, "", "an error"},
	{windows, R"({"Ok":{"Windows":[]}})", false, "", "the wrong answer"},
	{std::string(windows, 60), workspaces, false, "", "cut short"},
};

TEST(NiriReplies, ReadByTable)
{
	for (const RepliesCase &c : repliesCases) {
		// Adds the case's reason to any failure below, which would otherwise not tell which row
		// failed.
		SCOPED_TRACE(c.reason);
		std::vector<ListedWindow> list;
		// An EXPECT, not an ASSERT, so that one failing row does not keep the rest from running.
		EXPECT_EQ(readNiriReplies(c.windows, c.workspaces, &list), c.read);
		if (c.read) {
			EXPECT_EQ(lines(list), c.list);
		}
	}
}

}
