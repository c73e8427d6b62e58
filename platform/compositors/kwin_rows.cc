// What the script says and how its call back is read.
#include <string.h>

#include "platform/compositors/kwin.h"

// kwin.cc registers its callback object at this path and the script calls back to it, so both must
// take it from here.
const char kwinRowsPath[] = "/org/winseek/Rows";

// The service name is pasted into a quoted JavaScript string as it stands, so it must hold no
// quote or backslash; kwin.cc passes the connection's unique bus name. The loop runs from the last
// window to the first because KWin's order is bottom to top. The list from clientList is copied by
// slice before it is sorted in place.
std::string
kwinScript(const std::string &service)
{
	return "(function () {\n"
	    "\tvar windows = workspace.stackingOrder;\n"
	    "\tif (windows === undefined) {\n"
	    "\t\twindows = workspace.clientList().slice();\n"
	    "\t\twindows.sort(function (a, b) {\n"
	    "\t\t\treturn a.stackingOrder - b.stackingOrder;\n"
	    "\t\t});\n"
	    "\t}\n"
	    "\tvar rows = [];\n"
	    "\tfor (var i = windows.length - 1; i >= 0; i--) {\n"
	    "\t\tvar w = windows[i];\n"
	    "\t\tif (w.deleted === true || w.managed === false)\n"
	    "\t\t\tcontinue;\n"
	    "\t\tvar x11 = String(w).indexOf(\"X11Window(\") >= 0;\n"
	    "\t\tvar title = w.captionNormal;\n"
	    "\t\tif (title === undefined)\n"
	    "\t\t\ttitle = x11 ? \"\" : w.caption;\n"
	    "\t\tvar row = [w.pid, title, w.windowId || (x11 ? -1 : 0)];\n"
	    "\t\tif (row[2] === -1 && w.resourceClass !== undefined) {\n"
	    "\t\t\trow.push(String(w.resourceName), String(w.resourceClass));\n"
	    "\t\t\tvar g = w.clientGeometry;\n"
	    "\t\t\tif (g !== undefined)\n"
	    "\t\t\t\trow.push(g.x, g.y, g.width, g.height);\n"
	    "\t\t}\n"
	    "\t\trows.push(row);\n"
	    "\t}\n"
	    "\tcallDBus(\"" + service + "\", \"" + kwinRowsPath +
	    "\", \"org.winseek.Rows\", \"Windows\", rows);\n"
	    "})();\n";
}

// A number of any of D-Bus's types, inside a variant.
static bool
readNumber(sd_bus_message *call, double *number)
{
	char type;
	const char *contents;
	// Peeking gives the variant's signature before it is entered. It must be one character long:
	// "av" is refused, and so is an empty one, whose NUL strchr would otherwise find at the end of
	// the list of types.
	if (sdBus.sd_bus_message_peek_type(call, &type, &contents) <= 0 ||
	    type != SD_BUS_TYPE_VARIANT || strlen(contents) != 1 ||
	    strchr("ynqiuxtd", contents[0]) == NULL ||
	    sdBus.sd_bus_message_enter_container(call, SD_BUS_TYPE_VARIANT,
	    contents) <= 0)
		return false;
	// sd-bus writes just the bytes of the type asked for, so the value must be read back through
	// the member of that same type.
	union {
		uint8_t y; int16_t n; uint16_t q; int32_t i; uint32_t u;
		int64_t x; uint64_t t; double d;
	} v;
	if (sdBus.sd_bus_message_read_basic(call, contents[0], &v) <= 0)
		return false;
	switch (contents[0]) {
	case 'y': *number = v.y; break;
	case 'n': *number = v.n; break;
	case 'q': *number = v.q; break;
	case 'i': *number = v.i; break;
	case 'u': *number = v.u; break;
	// A double holds whole numbers exactly up to 2^53, which leaves room for any pid or 32-bit X11
	// window id; larger 64-bit values are rounded.
	case 'x': *number = double(v.x); break;
	case 't': *number = double(v.t); break;
	default: *number = v.d; break;
	}
	return sdBus.sd_bus_message_exit_container(call) > 0;
}

static bool
readString(sd_bus_message *call, const char **text)
{
	// The text points into the message, so it must be used while the message is still held.
	return sdBus.sd_bus_message_enter_container(call, SD_BUS_TYPE_VARIANT, "s") > 0 &&
	    sdBus.sd_bus_message_read_basic(call, 's', text) > 0 &&
	    sdBus.sd_bus_message_exit_container(call) > 0;
}

// The class and the client area, where the row goes on to tell them.
static bool
readTraits(sd_bus_message *call, X11Traits *traits)
{
	*traits = X11Traits();
	// A row of three ends here, with the traits left untold.
	if (sdBus.sd_bus_message_at_end(call, false) != 0)
		return true;
	const char *instance, *windowClass;
	if (!readString(call, &instance) || !readString(call, &windowClass))
		return false;
	// The class alone is enough to count as told, as the script may leave the area out.
	traits->told = true;
	traits->instance = keptClass(instance, strlen(instance));
	traits->windowClass = keptClass(windowClass, strlen(windowClass));
	if (sdBus.sd_bus_message_at_end(call, false) != 0)
		return true;
	double x, y, width, height;
	// The area comes whole or not at all: a row that stops after x and y is refused.
	if (!readNumber(call, &x) || !readNumber(call, &y) ||
	    !readNumber(call, &width) || !readNumber(call, &height))
		return false;
	traits->placed = placeFrom(x, y, width, height, traits);
	return true;
}

static bool
readRow(sd_bus_message *call, std::vector<ListedWindow> *windows)
{
	if (sdBus.sd_bus_message_enter_container(call, SD_BUS_TYPE_VARIANT, "av") <= 0 ||
	    sdBus.sd_bus_message_enter_container(call, SD_BUS_TYPE_ARRAY, "v") <= 0)
		return false;
	double pid, x11Window;
	const char *caption;
	X11Traits traits;
	// The reads follow the order in which the script fills a row. Leaving a container fails while
	// anything in it is unread, so a row with more values than these is refused as well.
	if (!readNumber(call, &pid) || !readString(call, &caption) ||
	    !readNumber(call, &x11Window) || !readTraits(call, &traits) ||
	    sdBus.sd_bus_message_exit_container(call) <= 0 ||
	    sdBus.sd_bus_message_exit_container(call) <= 0)
		return false;
	// The script sends -1 for an X11 window whose id KWin does not give. Only then are the traits
	// kept; a window with an id, or a Wayland one with 0, gets empty traits.
	bool unnamed = x11Window == -1;
	ListedWindow w = {processIdFrom(pid), keptTitle(caption, strlen(caption)),
	    unnamed ? x11WindowUnnamed : x11WindowFrom(x11Window),
	    unnamed ? traits : X11Traits(), ""};
	// KWin names an X11 window by its id; a Wayland one by nothing it
	// sends.
	if (w.x11Window != 0 && w.x11Window != x11WindowUnnamed)
		w.id = std::to_string(w.x11Window);
	// A row passed over is still well formed, so the answer stays true and the reading goes on.
	if (worthListing(w))
		windows->push_back(w);
	return true;
}

bool
readKWinRows(sd_bus_message *call, std::vector<ListedWindow> *windows)
{
	// Rows read before a bad one stay in the list, so it means something only where the result is
	// true.
	windows->clear();
	if (sdBus.sd_bus_message_enter_container(call, SD_BUS_TYPE_ARRAY, "v") <= 0)
		return false;
	int more;
	// The false asks about the end of this array and not of the whole message: 0 while rows
	// remain, positive at the end, negative on an error, which the return below turns into false.
	while ((more = sdBus.sd_bus_message_at_end(call, false)) == 0) {
		if (!readRow(call, windows))
			return false;
	}
	return more > 0 && sdBus.sd_bus_message_exit_container(call) > 0;
}
