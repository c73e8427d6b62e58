#include "platform/compositors/hyprland.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/compositors/window_lines.h"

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
const char monitors[] = R"([
 {"id":0,"name":"DP-1","focused":false,"activeWorkspace":{"id":1,"name":"1"},
  "specialWorkspace":{"id":0,"name":""}},
 {"id":1,"name":"DP-2","focused":true,"activeWorkspace":{"id":3,"name":"3"},
  "specialWorkspace":{"id":-98,"name":"special:magic"}}
])";

struct ClientsCase {
	std::string clients, monitors;
	bool read;
	std::string windows;
	const char *reason;
};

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
};

TEST(HyprlandClients, ReadByTable)
{
	for (const ClientsCase &c : clientsCases) {
		SCOPED_TRACE(c.reason);
		std::vector<ListedWindow> windows;
		EXPECT_EQ(readHyprlandClients(c.clients, c.monitors, &windows), c.read);
		if (c.read) {
			EXPECT_EQ(lines(windows), c.windows);
		}
	}
}

}
