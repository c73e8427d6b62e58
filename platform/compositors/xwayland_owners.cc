/*
 * Connects to the X display, asks the X-Resource extension for the process ids behind the given
 * windows and writes them into the list. Each exit after xcb_connect must disconnect, even when
 * connecting failed.
 */
#include "platform/compositors/xwayland_owners.h"

#include <stdlib.h>

#include <xcb/res.h>
#include <xcb/xcb.h>

// One request names every window: the server answers for the client each
// belongs to. A display that cannot be had leaves the owners unknown, as
// the compositor left them.
void
askXWaylandForOwners(std::vector<ListedWindow> *windows,
    const std::vector<UnknownOwner> &unknown)
{
	if (unknown.empty())
		return;
	xcb_connection_t *x = xcb_connect(NULL, NULL);
	const xcb_query_extension_reply_t *res =
	    xcb_get_extension_data(x, &xcb_res_id);
	if (xcb_connection_has_error(x) || res == NULL || !res->present) {
		xcb_disconnect(x);
		return;
	}
	// The bits that the server fixes for each client. With a resource_id_mask of 0x1fffff, windows
	// 0x400001 and 0x400007 both reduce to 0x400000, one client.
	uint32_t clientMask = ~xcb_get_setup(x)->resource_id_mask;
	xcb_res_query_version_cookie_t version = xcb_res_query_version(x, 1, 2);
	std::vector<xcb_res_client_id_spec_t> specs;
	for (const UnknownOwner &u : unknown)
		specs.push_back({u.x11Window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
	xcb_res_query_client_ids_cookie_t owners = xcb_res_query_client_ids(x,
	    uint32_t(specs.size()), specs.data());
	// Both requests are queued before this first wait, so neither holds up the other; the version
	// answered is not used.
	free(xcb_res_query_version_reply(x, version, NULL));
	xcb_res_query_client_ids_reply_t *reply =
	    xcb_res_query_client_ids_reply(x, owners, NULL);
	xcb_res_client_id_value_iterator_t ids = reply != NULL ?
	    xcb_res_query_client_ids_ids_iterator(reply) :
	    xcb_res_client_id_value_iterator_t();
	for (; reply != NULL && ids.rem > 0; xcb_res_client_id_value_next(&ids)) {
		const xcb_res_client_id_spec_t &asked = ids.data->spec;
		if (asked.mask != XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID ||
		    ids.data->length != 4)
			continue;
		uint32_t pid = *xcb_res_client_id_value_value(ids.data);
		// The search goes on after a match, as several windows may belong to one client.
		for (const UnknownOwner &u : unknown) {
			if ((u.x11Window & clientMask) == (asked.client & clientMask))
				(*windows)[u.position].processId = pid;
		}
	}
	free(reply);
	xcb_disconnect(x);
}
