// The run's memory cap, sized against the largest honest desktop: a
// hundred thousand windows, each as its compositor records it, read under
// the cap in a process of their own, take a small part of it.
#include "platform/sockets/run_limits.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/compositors/hyprland.h"
#include "platform/compositors/niri.h"
#include "platform/compositors/sway.h"
#include "platform/compositors/wayfire.h"
#include "tests/sanitizers.h"

namespace {

const int manyWindows = 100000;

// AddressSanitizer's red zones and quarantine count in what a sanitized
// reader holds: there, the whole cap is the bound.
#ifdef WINSEEK_ASAN
const long long sizingBound = runMemoryCap;
#else
const long long sizingBound = runMemoryCap / 4;
#endif

// The most this process has held, as the kernel counts it.
long long
peakBytes()
{
	FILE *f = fopen("/proc/self/status", "re");
	char line[256];
	long long kib = 0;
	while (f != NULL && fgets(line, sizeof line, f) != NULL) {
		if (sscanf(line, "VmHWM: %lld kB", &kib) == 1)
			break;
	}
	if (f != NULL)
		fclose(f);
	return kib * 1024;
}

// count copies of one window's record, joined by commas, each with its
// number where the record says "#".
std::string
records(const std::string &record, int count)
{
	std::string list;
	list.reserve((record.size() + 8) * size_t(count));
	for (int i = 1; i <= count; i++) {
		std::string n = std::to_string(i);
		for (char c : record) {
			if (c == '#')
				list += n;
			else
				list += c;
		}
		if (i < count)
			list += ',';
	}
	return list;
}

typedef std::function<bool(std::vector<ListedWindow> *)> Reader;

struct SizingCase {
	const char *source;
	std::function<Reader()> desktop;	// made before the cap is set
};

const SizingCase sizingCases[] = {
	{"sway", [] {
		std::string tree = R"({"id":1,"type":"root","name":"root","nodes":[)"
		    R"({"id":2,"type":"output","name":"HEADLESS-1","current_workspace":"1",)"
		    R"("nodes":[{"id":3,"type":"workspace","name":"1","nodes":[)" +
		    records(R"({"id":1#,"type":"con","name":"A window of a hundred )"
		    R"(thousand, number #","pid":#,"app_id":"foot","rect":{"x":0,)"
		    R"("y":0,"width":640,"height":480},"focused":false,"nodes":[],)"
		    R"("floating_nodes":[]})", manyWindows) + "]}]}]}";
		return Reader([tree](std::vector<ListedWindow> *w) {
			return readSwayTree(tree.data(), tree.size(), w);
		});
	}},
	{"Hyprland", [] {
		std::string clients = "[" + records(R"({"address":"0x#","mapped":true,)"
		    R"("hidden":false,"at":[21,21],"size":[1238,758],"workspace":{"id":1,)"
		    R"("name":"1"},"floating":false,"monitor":0,"class":"foot","title":)"
		    R"("A window of a hundred thousand, number #","initialClass":"foot",)"
		    R"("initialTitle":"foot","pid":#,"xwayland":false,"pinned":false,)"
		    R"("fullscreen":0,"fullscreenClient":0,"grouped":[],"tags":[],)"
		    R"("swallowing":"0x0","focusHistoryID":#,"inhibitingIdle":false})",
		    manyWindows) + "]";
		std::string monitors = R"([{"id":0,"name":"HEADLESS-1","focused":true,)"
		    R"("activeWorkspace":{"id":1,"name":"1"},"specialWorkspace":{"id":0,)"
		    R"("name":""}}])";
		return Reader([clients, monitors](std::vector<ListedWindow> *w) {
			return readHyprlandClients(clients, monitors, w);
		});
	}},
	{"niri", [] {
		std::string windows = R"({"Ok":{"Windows":[)" + records(R"({"id":#,)"
		    R"("title":"A window of a hundred thousand, number #","app_id":"foot",)"
		    R"("pid":#,"workspace_id":1,"is_focused":false,"is_floating":false,)"
		    R"("focus_timestamp":{"secs":#,"nanos":0}})", manyWindows) + "]}}";
		std::string workspaces = R"({"Ok":{"Workspaces":[{"id":1,"idx":1,)"
		    R"("name":null,"output":"DP-1","is_active":true,"is_focused":true}]}})";
		return Reader([windows, workspaces](std::vector<ListedWindow> *w) {
			return readNiriReplies(windows, workspaces, w);
		});
	}},
	{"wayfire", [] {
		std::string views = "[" + records(R"({"id":#,"pid":#,"title":"A window )"
		    R"(of a hundred thousand, number #","app-id":"foot","base-geometry":)"
		    R"({"x":100,"y":100,"width":696,"height":494},"parent":-1,)"
		    R"("geometry":{"x":100,"y":100,"width":696,"height":494},"bbox":)"
		    R"({"x":100,"y":100,"width":696,"height":494},"output-id":1,)"
		    R"("output-name":"HEADLESS-1","last-focus-timestamp":#,"role":)"
		    R"("toplevel","mapped":true,"layer":"workspace","tiled-edges":0,)"
		    R"("fullscreen":false,"minimized":false,"activated":false,"sticky":)"
		    R"(false,"wset-index":1,"focusable":true,"type":"toplevel"})",
		    manyWindows) + "]";
		std::string outputs = R"([{"id":1,"name":"HEADLESS-1","geometry":{"x":0,)"
		    R"("y":0,"width":1280,"height":720},"workarea":{"x":0,"y":0,"width":)"
		    R"(1280,"height":720},"wset-index":1,"workspace":{"x":0,"y":0,)"
		    R"("grid_width":3,"grid_height":3}}])";
		return Reader([views, outputs](std::vector<ListedWindow> *w) {
			return readWayfireReplies(views, outputs, w);
		});
	}},
};

// Each source's list read under the cap, in a child that says how much
// reading it took; a quarter of the cap at most, so that what a desktop
// has beyond these (longer titles, more fields) still fits.
TEST(RunLimits, AHundredThousandWindowsInEachSourceFitWellUnderTheCap)
{
	for (const SizingCase &c : sizingCases) {
		SCOPED_TRACE(c.source);
		EXPECT_EXIT({
			Reader read = c.desktop();
			startRunLimits();
			long long before = peakBytes();
			std::vector<ListedWindow> windows;
			bool read_ = read(&windows);
			long long took = peakBytes() - before;
			fprintf(stderr, "%s: %zu windows, %lld MiB\n", c.source,
			    windows.size(), took >> 20);
			exit(read_ && windows.size() == size_t(manyWindows) &&
			    took < sizingBound ? 0 : 1);
		}, ::testing::ExitedWithCode(0), "");
	}
}

}
