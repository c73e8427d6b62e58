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
//   P  _NET_WM_PID set to this process  u  left unmapped
//   o  override-redirect
// -n COUNT makes COUNT windows of the next spec, each title followed by
// its number. With a window manager running, it waits until every mapped
// window is managed. It prints "ready PID" when the windows are up.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <xcb/xcb.h>

static xcb_connection_t *connection;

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

static bool
managed(const std::vector<xcb_window_t> &windows, xcb_atom_t wmState)
{
	std::vector<xcb_get_property_cookie_t> cookies;
	for (xcb_window_t w : windows)
		cookies.push_back(xcb_get_property(connection, 0, w, wmState,
		    wmState, 0, 2));
	bool all = true;
	for (xcb_get_property_cookie_t cookie : cookies) {
		xcb_get_property_reply_t *r =
		    xcb_get_property_reply(connection, cookie, NULL);
		all = all && r != NULL && r->format == 32;
		free(r);
	}
	return all;
}

int
main(int argc, char *argv[])
{
	connection = xcb_connect(NULL, NULL);
	if (xcb_connection_has_error(connection)) {
		fprintf(stderr, "x11_fixture: cannot open display\n");
		return 2;
	}
	xcb_screen_t *screen =
	    xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
	xcb_atom_t netWmName = atom("_NET_WM_NAME");
	xcb_atom_t utf8String = atom("UTF8_STRING");
	xcb_atom_t compoundText = atom("COMPOUND_TEXT");
	xcb_atom_t netWmPid = atom("_NET_WM_PID");
	xcb_atom_t wmState = atom("WM_STATE");
	uint32_t pid = uint32_t(getpid());

	std::vector<xcb_window_t> mapped;
	long repeat = 1;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
			repeat = strtol(argv[++i], NULL, 10);
			continue;
		}
		const char *colon = strchr(argv[i], ':');
		std::string flags(argv[i], colon != NULL ? colon - argv[i] : 0);
		std::string title = unescape(colon != NULL ? colon + 1 : argv[i]);
		for (long n = 0; n < repeat; n++) {
			std::string text = repeat > 1 ? title + std::to_string(n) : title;
			xcb_window_t w = xcb_generate_id(connection);
			uint32_t overrideRedirect = has(flags, 'o');
			xcb_create_window(connection, XCB_COPY_FROM_PARENT, w,
			    screen->root, int16_t(n % 500), int16_t(n % 300), 200, 100,
			    0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
			    XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
			if (has(flags, 'N'))
				setText(w, netWmName, utf8String, 8, text);
			if (has(flags, '2'))
				setText(w, netWmName, utf8String, 16, text);
			if (has(flags, '4'))
				setText(w, netWmName, utf8String, 32, text);
			if (has(flags, 'S'))
				setText(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, text);
			if (has(flags, 'L'))
				setText(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
				    "legacy " + text);
			if (has(flags, 'U'))
				setText(w, XCB_ATOM_WM_NAME, utf8String, 8, text);
			if (has(flags, 'C'))
				setText(w, XCB_ATOM_WM_NAME, compoundText, 8, text);
			if (has(flags, 'P'))
				xcb_change_property(connection, XCB_PROP_MODE_REPLACE, w,
				    netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
			if (!has(flags, 'u')) {
				xcb_map_window(connection, w);
				if (!has(flags, 'o'))
					mapped.push_back(w);
			}
		}
		repeat = 1;
	}
	xcb_flush(connection);

	static const char check[] = "_NET_SUPPORTING_WM_CHECK";
	xcb_get_property_reply_t *wm = xcb_get_property_reply(connection,
	    xcb_get_property(connection, 0, screen->root, atom(check),
	    XCB_ATOM_WINDOW, 0, 1), NULL);
	bool underManager = wm != NULL && xcb_get_property_value_length(wm) == 4;
	free(wm);
	for (int tries = 0; underManager && !managed(mapped, wmState); tries++) {
		if (tries == 1000) {
			fprintf(stderr, "x11_fixture: windows not managed\n");
			return 1;
		}
		usleep(10000);
	}
	// One more round trip so that everything sent has been handled.
	free(xcb_get_input_focus_reply(connection,
	    xcb_get_input_focus(connection), NULL));

	printf("ready %u\n", pid);
	fflush(stdout);
	char buffer[256];
	while (read(0, buffer, sizeof buffer) > 0)
		;
	xcb_disconnect(connection);
	return 0;
}
