// Puts windows with chosen titles on an X display for the tests, then
// keeps them there until its standard input closes.
//
//   x11_fixture [-n COUNT] FLAGS:TITLE ...
//
// Each FLAGS:TITLE makes one window, created in order, so the last is on
// top. TITLE may hold \xHH escapes. FLAGS pick how the title is stored:
//   N  _NET_WM_NAME as UTF8_STRING      S  WM_NAME as STRING (Latin-1)
//   U  WM_NAME as UTF8_STRING           C  WM_NAME as COMPOUND_TEXT
//   L  WM_NAME as STRING, "legacy " before the title
//   2  _NET_WM_NAME with format 16      4  _NET_WM_NAME with format 32
// and the window itself:
//   M  the title repeated up to 1 MiB
//   P  _NET_WM_PID set to this process  u  left unmapped
//   o  override-redirect
//   g  small, in a grid across the screen, so that no two frames overlap
//   F  inside an untitled frame, marked with WM_STATE, as a window manager
//      that keeps no _NET_CLIENT_LIST leaves it
//   T  marked with WM_STATE inside an override-redirect frame titled
//      "Frame", as a window manager frames a client of its own that it
//      does not list
// -n COUNT makes COUNT windows of the next FLAGS:TITLE, each title
// followed by its number. With a window manager running, it waits until
// every mapped window is managed. When the windows are up it prints
// "windows ID ...", their ids in the order made, then "ready PID".
// --churn then goes on creating and destroying titled windows as fast as
// it can, until its standard input closes; --paced-churn waits until the
// window manager has taken each one on, as an application waits to be
// shown, for managers that fall behind a flood. --manager takes the WM_S0
// selection first, as a window manager does; --activate TITLE asks the
// window manager, as a pager does, to activate the client so titled, and
// exits; --restack raises its windows in turn, many times a second, until
// its standard input closes; --grab grabs the server
// before it says it is ready, and holds it. --await-manager first waits
// up to a minute for a window manager to name its check window.
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <xcb/xcb.h>

// Room for a frame around a small window: a title bar and borders.
static const struct { int width, height; } gridCell = {160, 48};

static xcb_connection_t *connection;
static xcb_screen_t *screen;
static xcb_atom_t netWmName, utf8String, compoundText, netWmPid, wmState;

static xcb_atom_t
atom(const char *name)
{
	xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection,
	    xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), NULL);
	xcb_atom_t a = reply->atom;
	free(reply);
	return a;
}

static std::string
unescape(const char *text)
{
	std::string bytes;
	for (const char *p = text; *p != '\0'; p++) {
		if (p[0] == '\\' && p[1] == 'x' && p[2] != '\0' && p[3] != '\0') {
			char hex[3] = {p[2], p[3], '\0'};
			bytes += char(strtol(hex, NULL, 16));
			p += 3;
		} else {
			bytes += *p;
		}
	}
	return bytes;
}

static void
setText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
    uint8_t format, const std::string &bytes)
{
	uint32_t units = uint32_t(bytes.size() / (format / 8));
	xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property,
	    type, format, units, bytes.data());
}

static bool
has(const std::string &flags, char flag)
{
	return flags.find(flag) != std::string::npos;
}

// How many of windows, from the first, the window manager has taken on.
// It takes them on in the order they were mapped.
static size_t
managedCount(const std::vector<xcb_window_t> &windows, size_t from)
{
	std::vector<xcb_get_property_cookie_t> cookies;
	for (size_t i = from; i < windows.size(); i++)
		cookies.push_back(xcb_get_property(connection, 0, windows[i],
		    wmState, wmState, 0, 2));
	size_t count = from;
	bool stillCounting = true;
	for (xcb_get_property_cookie_t cookie : cookies) {
		xcb_get_property_reply_t *r =
		    xcb_get_property_reply(connection, cookie, NULL);
		stillCounting = stillCounting && r != NULL && r->format == 32;
		count += stillCounting;
		free(r);
	}
	return count;
}

static xcb_window_t
makeWindow(const std::string &flags, std::string text, long n)
{
	xcb_window_t parent = screen->root;
	bool framed = has(flags, 'F') || has(flags, 'T');
	if (framed) {
		parent = xcb_generate_id(connection);
		uint32_t ownFrame = has(flags, 'T');
		xcb_create_window(connection, XCB_COPY_FROM_PARENT, parent,
		    screen->root, 0, 0, 220, 140, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
		    screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, &ownFrame);
		if (ownFrame)
			setText(parent, netWmName, utf8String, 8, "Frame");
		xcb_map_window(connection, parent);
	}
	int16_t x = int16_t(n % 500), y = int16_t(n % 300);
	uint16_t width = 200, height = 100;
	// The server redraws and clips every window a new one overlaps: ten
	// thousand windows on a heap take it half an hour to map.
	if (has(flags, 'g')) {
		long columns = std::max(screen->width_in_pixels / gridCell.width, 1);
		x = int16_t(n % columns * gridCell.width);
		y = int16_t(n / columns * gridCell.height);
		width = height = 8;
	}
	xcb_window_t w = xcb_generate_id(connection);
	// XWayland shows a window to its compositor only once something is
	// drawn in it: a background is enough.
	uint32_t values[2] = {screen->white_pixel, uint32_t(has(flags, 'o'))};
	xcb_create_window(connection, XCB_COPY_FROM_PARENT, w, parent,
	    x, y, width, height, 0,
	    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
	    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
	// A position of the program's choosing spares the window manager a
	// search for room on a crowded screen.
	uint32_t hints[18] = {1 << 0 | 1 << 2, uint32_t(x), uint32_t(y)};
	xcb_change_property(connection, XCB_PROP_MODE_REPLACE, w,
	    XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
	if (has(flags, 'M') && !text.empty()) {
		while (text.size() < (1u << 20))
			text += text;
		text.resize(1u << 20);
	}
	uint32_t pid = uint32_t(getpid());
	if (has(flags, 'N'))
		setText(w, netWmName, utf8String, 8, text);
	if (has(flags, '2'))
		setText(w, netWmName, utf8String, 16, text);
	if (has(flags, '4'))
		setText(w, netWmName, utf8String, 32, text);
	if (has(flags, 'S'))
		setText(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, text);
	if (has(flags, 'L'))
		setText(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, "legacy " + text);
	if (has(flags, 'U'))
		setText(w, XCB_ATOM_WM_NAME, utf8String, 8, text);
	if (has(flags, 'C'))
		setText(w, XCB_ATOM_WM_NAME, compoundText, 8, text);
	if (has(flags, 'P'))
		xcb_change_property(connection, XCB_PROP_MODE_REPLACE, w, netWmPid,
		    XCB_ATOM_CARDINAL, 32, 1, &pid);
	if (framed) {
		uint32_t normalState[2] = {1, XCB_WINDOW_NONE};
		xcb_change_property(connection, XCB_PROP_MODE_REPLACE, w, wmState,
		    wmState, 32, 2, normalState);
	}
	if (!has(flags, 'u'))
		xcb_map_window(connection, w);
	return w;
}

static bool
inputOpen()
{
	struct pollfd p = {0, POLLIN, 0};
	if (poll(&p, 1, 0) <= 0)
		return true;
	char buffer[256];
	return read(0, buffer, sizeof buffer) > 0;
}

static bool
managerNamed()
{
	xcb_get_property_reply_t *wm = xcb_get_property_reply(connection,
	    xcb_get_property(connection, 0, screen->root,
	    atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), NULL);
	bool named = wm != NULL && xcb_get_property_value_length(wm) == 4;
	free(wm);
	return named;
}

static bool
awaitManager()
{
	for (int tries = 0; tries < 1200; tries++) {
		if (managerNamed())
			return true;
		usleep(50000);
	}
	return false;
}

// The server's time now: a window manager weighs a request by it.
static xcb_timestamp_t
serverTime()
{
	xcb_window_t w = xcb_generate_id(connection);
	uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
	xcb_create_window(connection, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0,
	    1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual,
	    XCB_CW_EVENT_MASK, &mask);
	xcb_change_property(connection, XCB_PROP_MODE_APPEND, w, netWmName,
	    utf8String, 8, 0, "");
	xcb_flush(connection);
	xcb_timestamp_t time = XCB_CURRENT_TIME;
	while (xcb_generic_event_t *e = xcb_wait_for_event(connection)) {
		bool property = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
		if (property)
			time = reinterpret_cast<xcb_property_notify_event_t *>(e)->time;
		free(e);
		if (property)
			break;
	}
	xcb_destroy_window(connection, w);
	return time;
}

// EWMH: a _NET_ACTIVE_WINDOW message to the root, from a pager (source 2).
static void
askToActivate(xcb_window_t w)
{
	xcb_client_message_event_t message;
	memset(&message, 0, sizeof message);
	message.response_type = XCB_CLIENT_MESSAGE;
	message.format = 32;
	message.window = w;
	message.type = atom("_NET_ACTIVE_WINDOW");
	message.data.data32[0] = 2;
	message.data.data32[1] = serverTime();
	xcb_send_event(connection, 0, screen->root,
	    XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
	    XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
	    reinterpret_cast<const char *>(&message));
}

static bool
activate(const std::string &title)
{
	xcb_get_property_reply_t *list = xcb_get_property_reply(connection,
	    xcb_get_property(connection, 0, screen->root,
	    atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 65536), NULL);
	if (list == NULL)
		return false;
	xcb_window_t *clients = static_cast<xcb_window_t *>(
	    xcb_get_property_value(list));
	int count = xcb_get_property_value_length(list) / 4;
	bool found = false;
	for (int i = 0; i < count && !found; i++) {
		xcb_get_property_reply_t *name = xcb_get_property_reply(connection,
		    xcb_get_property(connection, 0, clients[i], netWmName,
		    utf8String, 0, 1024), NULL);
		found = name != NULL && std::string(static_cast<char *>(
		    xcb_get_property_value(name)),
		    size_t(xcb_get_property_value_length(name))) == title;
		free(name);
		if (found)
			askToActivate(clients[i]);
	}
	free(list);
	free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection),
	    NULL));
	return found;
}

// The windows raised in turn, twenty times a second, as a person going
// from one to another would, only faster.
static void
restack(const std::vector<xcb_window_t> &windows)
{
	for (size_t n = 0; inputOpen() && !windows.empty(); n++) {
		askToActivate(windows[n % windows.size()]);
		xcb_flush(connection);
		usleep(50000);
	}
}

// Windows come and go at the top of the stack while the tests walk it.
static void
churn(bool paced)
{
	std::vector<xcb_window_t> alive;
	for (long n = 0; inputOpen(); n++) {
		alive.push_back(makeWindow("N", "Churn " + std::to_string(n), n));
		if (alive.size() > 20) {
			xcb_destroy_window(connection, alive.front());
			alive.erase(alive.begin());
		}
		xcb_flush(connection);
		for (int idle = 0; paced && idle < 5000 &&
		    managedCount({alive.back()}, 0) == 0; idle++)
			usleep(1000);
	}
}

int
main(int argc, char *argv[])
{
	connection = xcb_connect(NULL, NULL);
	if (xcb_connection_has_error(connection)) {
		fprintf(stderr, "x11_fixture: cannot open display\n");
		return 2;
	}
	screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
	netWmName = atom("_NET_WM_NAME");
	utf8String = atom("UTF8_STRING");
	compoundText = atom("COMPOUND_TEXT");
	netWmPid = atom("_NET_WM_PID");
	wmState = atom("WM_STATE");
	bool churning = false, paced = false, grabbing = false, restacking = false;

	std::vector<xcb_window_t> mapped, made;
	long repeat = 1;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--churn") == 0 ||
		    strcmp(argv[i], "--paced-churn") == 0) {
			churning = true;
			paced = argv[i][2] == 'p';
			continue;
		}
		if (strcmp(argv[i], "--activate") == 0 && i + 1 < argc) {
			bool activated = activate(argv[i + 1]);
			if (!activated)
				fprintf(stderr, "x11_fixture: no client titled %s\n",
				    argv[i + 1]);
			return activated ? 0 : 1;
		}
		if (strcmp(argv[i], "--await-manager") == 0) {
			if (!awaitManager()) {
				fprintf(stderr, "x11_fixture: no window manager\n");
				return 1;
			}
			continue;
		}
		if (strcmp(argv[i], "--restack") == 0) {
			restacking = true;
			continue;
		}
		if (strcmp(argv[i], "--grab") == 0) {
			grabbing = true;
			continue;
		}
		if (strcmp(argv[i], "--manager") == 0) {
			xcb_window_t owner = xcb_generate_id(connection);
			xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner,
			    screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
			    screen->root_visual, 0, NULL);
			xcb_set_selection_owner(connection, owner, atom("WM_S0"),
			    XCB_CURRENT_TIME);
			continue;
		}
		if (strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
			repeat = strtol(argv[++i], NULL, 10);
			continue;
		}
		const char *colon = strchr(argv[i], ':');
		std::string flags(argv[i], colon != NULL ? colon - argv[i] : 0);
		std::string title = unescape(colon != NULL ? colon + 1 : argv[i]);
		for (long n = 0; n < repeat; n++) {
			std::string text = repeat > 1 ? title + std::to_string(n) : title;
			xcb_window_t w = makeWindow(flags, text, n);
			made.push_back(w);
			if (!has(flags, 'u') && !has(flags, 'o'))
				mapped.push_back(w);
		}
		repeat = 1;
	}
	xcb_flush(connection);

	bool underManager = managerNamed();
	size_t managed = underManager ? 0 : mapped.size();
	for (int idle = 0; managed < mapped.size(); idle++) {
		size_t now = managedCount(mapped, managed);
		if (now > managed)
			idle = 0;
		managed = now;
		if (idle == 600) {
			fprintf(stderr, "x11_fixture: windows not managed\n");
			return 1;
		}
		usleep(managed < mapped.size() ? 50000 : 0);
	}
	// Drawn again once managed, as a program draws on Expose: XWayland
	// hands a window to its compositor only once something is drawn in
	// it, and a background drawn before the manager took the window on
	// may never reach the compositor.
	if (underManager) {
		for (xcb_window_t w : mapped)
			xcb_clear_area(connection, 0, w, 0, 0, 0, 0);
	}
	if (grabbing)
		xcb_grab_server(connection);
	// One more round trip so that everything sent has been handled.
	free(xcb_get_input_focus_reply(connection,
	    xcb_get_input_focus(connection), NULL));

	printf("windows");
	for (xcb_window_t w : made)
		printf(" %u", unsigned(w));
	printf("\nready %u\n", unsigned(getpid()));
	fflush(stdout);
	if (churning)
		churn(paced);
	if (restacking)
		restack(mapped);
	char buffer[256];
	while (read(0, buffer, sizeof buffer) > 0)
		;
	xcb_disconnect(connection);
	return 0;
}
