/*
 * Feeds canned replies to readSwayTree and compares the list it fills with the text expected. A
 * table holds the replies, each with whether it should be read and which windows should come out
 * in what order, and one test walks the table. The helpers wrap windows in a single output that
 * shows a single workspace, so a case spells out only what it is about. No running sway is needed,
 * since readSwayTree works on bytes alone.
 */
#include "platform/compositors/sway.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/window_lines.h"

namespace {

// What sway 1.7 answers to GET_TREE, cut down to the fields read: two
// outputs, each showing one workspace and hiding another.
const char twoOutputs[] = R"({"id":1,"type":"root","name":"root","focus":[4,3],
 "nodes":[
  {"id":3,"type":"output","name":"HEADLESS-1","current_workspace":"1","focus":[10,11],
   "nodes":[
    {"id":10,"type":"workspace","name":"1","focus":[101,100,102],
     "nodes":[
      {"id":100,"type":"con","name":"Left","pid":100,"nodes":[],"floating_nodes":[]},
      {"id":101,"type":"con","name":null,"nodes":[
        {"id":110,"type":"con","name":"Top right","pid":110,"nodes":[]},
        {"id":111,"type":"con","name":"Bottom right","pid":111,"nodes":[]}],
       "focus":[111,110]}],
     "floating_nodes":[
      {"id":102,"type":"floating_con","name":"Float below","pid":102,"nodes":[]},
      {"id":103,"type":"floating_con","name":"Float above","pid":103,"nodes":[]}]},
    {"id":11,"type":"workspace","name":"2","focus":[],"nodes":[
      {"id":120,"type":"con","name":"Hidden on 1","pid":120,"nodes":[]}],
     "floating_nodes":[]}]},
  {"id":4,"type":"output","name":"HEADLESS-2","current_workspace":"4","focus":[13,12],
   "nodes":[
    {"id":12,"type":"workspace","name":"3","nodes":[
      {"id":130,"type":"con","name":"Hidden on 2","pid":130,"nodes":[]}]},
    {"id":13,"type":"workspace","name":"4","nodes":[
      {"id":140,"type":"con","name":"Shown on 2","pid":140,"nodes":[]},
      {"id":141,"type":"con","name":"Fullscreen","pid":141,"fullscreen_mode":1,"nodes":[]}]}]}]})";

// The windows are compared only where read is true, so a case that expects a failure leaves them
// empty.
struct TreeCase {
	std::string reply;
	bool read;
	std::string windows;	// "pid title" lines
	const char *reason;
};

// Puts depth containers, one inside the other, around a single window: nested(2) has Deep inside
// two. Each container has a child, so keyWorkspace lists none of them and goes down to the leaf,
// on a stack of its own rather than by recursion.
std::string
nested(int depth)
{
	std::string tree;
	for (int i = 0; i < depth; i++)
		tree += R"({"type":"con","nodes":[)";
	tree += R"({"type":"con","name":"Deep","pid":9})";
	for (int i = 0; i < depth; i++)
		tree += "]}";
	// The workspace's name equals current_workspace, which is what makes it a shown one.
	return R"({"type":"output","current_workspace":"1","nodes":[{"type":"workspace","name":"1","nodes":[)" +
	    tree + "]}]}";
}

// A value nested depth arrays deep: a reader that compares or copies it
// by recursion runs out of stack.
std::string
deepArray(int depth)
{
	// deepArray(3) is [[[]]], valid JSON of twice depth bytes.
	return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

// Takes window objects joined by commas, without the brackets. The workspace has no focus list, so
// each tiled window ranks by its index, and the expected lines follow the order written.
std::string
workspaceOf(const std::string &windows)
{
	return R"({"type":"output","current_workspace":"1","nodes":[{"type":"workspace","name":"1","nodes":[)" +
	    windows + "]}]}";
}

// Stands above the table because treeCases copies it while being initialized, and variables here
// are initialized in the order they are defined.
const std::string hugeTitle(1 << 20, 'x');

// In twoOutputs the root's focus 4,3 gives workspace 4 rank 0 and workspace 1 rank 1; the hidden 3
// and 2 share rank 2, with ages 0 and 1. On workspace 1, focus names 101 before 100, so both
// children of 101 come before Left. The literals split after \xdf keep the e that follows out of
// the hex escape.
const TreeCase treeCases[] = {
	{twoOutputs, true,
	    "141 Fullscreen\n140 Shown on 2\n"
	    "103 Float above\n102 Float below\n111 Bottom right\n110 Top right\n100 Left\n"
	    "130 Hidden on 2\n120 Hidden on 1\n",
	    "shown workspaces first, the focused output's first; fullscreen, "
	    "floating top first, then tiled by focus"},
	{"{}", true, "", "an empty tree"},
	{"not json", false, "", "not JSON"},
	{"[1,2]", false, "", "not a tree"},
	{std::string(twoOutputs, 200), false, "", "cut short"},
	{nested(5000), true, "9 Deep\n", "nested thousands deep"},
	{R"({"type":"output","current_workspace":)" + deepArray(1000000) +
	    R"(,"nodes":[{"type":"workspace","name":)" + deepArray(1000000) +
	    R"(,"nodes":[{"type":"con","name":"W","pid":1}]}]})", true, "1 W\n",
	    "workspace names nested a million deep are no names, and never compared"},
	{workspaceOf(R"({"type":"con","name":"Wayland","pid":1,"window":null},)"
	    R"({"type":"con","name":"X11","pid":2,"window":4194305},)"
	    R"({"type":"con","name":null,"pid":3,"window":4194306},)"
	    R"({"type":"con","name":null,"pid":4,"window":-1})"), true,
	    "1 Wayland\n2 X11(X11 window 4194305)\n3 (X11 window 4194306)\n",
	    "an X11 window sway gives no name is kept for XWayland to name"},
	{workspaceOf(R"({"type":"con","name":"No pid"},)"
	    R"({"type":"con","name":"Negative","pid":-4},)"
	    R"({"type":"con","name":"Huge","pid":1e20},)"
	    R"({"type":"con","name":"Fraction","pid":2.5},)"
	    R"({"type":"con","name":"Text","pid":"12"},)"
	    R"({"type":"con","name":"Largest","pid":4294967295})"), true,
	    "0 No pid\n0 Negative\n0 Huge\n0 Fraction\n0 Text\n4294967295 Largest\n",
	    "a pid that is no process id is 0"},
	{workspaceOf(R"({"type":"con","name":"a\u0000b","pid":1},)"
	    R"({"type":"con","name":")" + hugeTitle + R"(","pid":2},)"
	    "{\"type\":\"con\",\"name\":\"bad \xff\xfe\",\"pid\":3},"
	    R"({"type":"con","name":"","pid":4},)"
	    R"({"type":"con","name":null,"pid":5},)"
	    R"({"type":"con","name":7,"pid":6})"), true,
	    "1 a\n2 " + hugeTitle.substr(0, 52) + "\n3 bad \xff\xfe\n",
	    "a NUL ends a title, a huge one is kept short, bytes pass as they "
	    "are, and untitled windows are left out"},
	{workspaceOf("{\"type\":\"con\",\"name\":\"Gr\xfc\xdf" "e\",\"pid\":7,"
	    "\"window\":4194307}"), true, "7 Gr\xfc\xdf" "e(X11 window 4194307)\n",
	    "an X11 window's title in Latin-1, as sway passes it on, is kept as it "
	    "came, for XWayland to read again"},
};

TEST(SwayTree, ReadByTable)
{
	for (const TreeCase &c : treeCases) {
		SCOPED_TRACE(c.reason);
		std::vector<ListedWindow> windows;
		// EXPECT rather than ASSERT lets the later cases run after one fails.
		EXPECT_EQ(readSwayTree(c.reply.data(), c.reply.size(), &windows), c.read);
		if (c.read) {
			EXPECT_EQ(lines(windows), c.windows);
		}
	}
}

}
