// The floor winseek's listing is measured against: the least a program can
// do to print every top-level window's pid and title on X11. It connects,
// reads the stacking list (the window manager's client list in stacking
// order where there is one, else the root's children), sends every title
// and pid request at once, collects the replies in the order sent, and
// prints. No frame-to-client mapping, no fallbacks, no batching.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <xcb/res.h>
#include <xcb/xcb.h>

static xcb_atom_t
atom(xcb_connection_t *c, const char *name)
{
	// The 1 asks only for an atom that already exists, so a name nobody has interned gives
	// XCB_ATOM_NONE. Each call waits for its own reply.
	xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c,
	    xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), NULL);
	xcb_atom_t a = r != NULL ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
	free(r);
	return a;
}

int
main()
{
	xcb_connection_t *c = xcb_connect(NULL, NULL);
	if (xcb_connection_has_error(c)) {
		fprintf(stderr, "floor: cannot open display\n");
		return 2;
	}
	const xcb_setup_t *setup = xcb_get_setup(c);
	xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
	xcb_atom_t netWmName = atom(c, "_NET_WM_NAME");
	xcb_atom_t utf8 = atom(c, "UTF8_STRING");
	xcb_atom_t stacking = atom(c, "_NET_CLIENT_LIST_STACKING");

	std::vector<xcb_window_t> windows;
	// The length counts 4-byte units; UINT32_MAX / 4 of them is still a byte count that fits 32
	// bits.
	xcb_get_property_reply_t *list = stacking == XCB_ATOM_NONE ? NULL :
	    xcb_get_property_reply(c, xcb_get_property(c, 0, root, stacking,
	    XCB_ATOM_WINDOW, 0, UINT32_MAX / 4), NULL);
	// A property that is not set comes back as a reply of format 0, not as null, so the format
	// decides whether to fall back to the root's children.
	if (list != NULL && list->format == 32) {
		xcb_window_t *w = static_cast<xcb_window_t *>(xcb_get_property_value(list));
		// The value length is in bytes: 40 bytes are 10 windows.
		windows.assign(w, w + xcb_get_property_value_length(list) / 4);
	} else {
		xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c,
		    xcb_query_tree(c, root), NULL);
		xcb_window_t *w = xcb_query_tree_children(tree);
		windows.assign(w, w + xcb_query_tree_children_length(tree));
		free(tree);
	}
	free(list);
	// Both sources run from bottom to top; reversed, the topmost window prints first.
	std::reverse(windows.begin(), windows.end());

	std::vector<xcb_get_property_cookie_t> names, legacy;
	std::vector<xcb_res_client_id_spec_t> specs;
	for (xcb_window_t w : windows) {
		// 16 units are 64 bytes, enough for the 48 printed below.
		names.push_back(xcb_get_property(c, 0, w, netWmName, utf8, 0, 16));
		legacy.push_back(xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME,
		    XCB_GET_PROPERTY_TYPE_ANY, 0, 16));
		specs.push_back({w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
	}
	xcb_res_query_client_ids_cookie_t pids = xcb_res_query_client_ids(c,
	    uint32_t(specs.size()), specs.data());

	std::vector<std::string> titles(windows.size());
	for (size_t i = 0; i < windows.size(); i++) {
		xcb_get_property_reply_t *n = xcb_get_property_reply(c, names[i], NULL);
		xcb_get_property_reply_t *l = xcb_get_property_reply(c, legacy[i], NULL);
		// The UTF-8 name wins unless it is missing or empty; then WM_NAME is used, which may be
		// null too.
		xcb_get_property_reply_t *t =
		    n != NULL && xcb_get_property_value_length(n) > 0 ? n : l;
		if (t != NULL)
			titles[i].assign(static_cast<char *>(xcb_get_property_value(t)),
			    size_t(xcb_get_property_value_length(t)));
		free(n);
		free(l);
	}
	std::vector<std::pair<uint32_t, uint32_t> > pidOf;
	xcb_res_query_client_ids_reply_t *r = xcb_res_query_client_ids_reply(c, pids, NULL);
	if (r != NULL) {
		xcb_res_client_id_value_iterator_t it =
		    xcb_res_query_client_ids_ids_iterator(r);
		for (; it.rem > 0; xcb_res_client_id_value_next(&it)) {
			const auto &[asked, length] = *it.data;
			// The length is in bytes, so 4 means a single pid.
			if (length == 4)
				pidOf.push_back({asked.client,
				    *xcb_res_client_id_value_value(it.data)});
		}
		free(r);
	}
	// Sorted by client, then pid, as the binary search below requires.
	std::sort(pidOf.begin(), pidOf.end());
	// Clears the bits a client picks for its own ids: with a mask of 0x1fffff, window 0x2a00007
	// gives client 0x2a00000.
	uint32_t clientBits = ~setup->resource_id_mask;
	for (size_t i = 0; i < windows.size(); i++) {
		if (titles[i].empty())
			continue;
		// Pairing the client with pid 0 lands on its first entry, or on a later client's when it
		// has none; the test after it tells them apart, and pid 0 is printed for no match.
		auto p = std::lower_bound(pidOf.begin(), pidOf.end(),
		    std::make_pair(windows[i] & clientBits, uint32_t(0)));
		uint32_t pid = p != pidOf.end() &&
		    p->first == (windows[i] & clientBits) ? p->second : 0;
		printf("%u %.48s\n", pid, titles[i].c_str());
	}
	xcb_disconnect(c);
	return 0;
}
