/*
 * Asks the X server for the class, size and place of many windows at once, then gathers the
 * answers. sendTraitRequests only sends, keeping the cookies in vectors that run parallel to the
 * clients; collectTraits later waits for the replies in the same order, so the batch need not cost
 * a round trip for each window. An answer that fails leaves its own trait untold and the others as
 * they are.
 */
#include "platform/x11/x11_traits.h"

#include <stdlib.h>

#include "platform/x11/x11_replies.h"
#include "platform/x11/x11_server.h"
#include "platform/x11/x11_text.h"

// Enough for any class a program means to be told by.
static const uint32_t classWords = 64;

void
sendTraitRequests(const std::vector<xcb_window_t> &clients,
    TraitRequests *requests)
{
	// The clients are replaced but the cookies below are appended, so requests must come in empty
	// for the indexes to match.
	requests->clients = clients;
	for (xcb_window_t w : clients) {
		requests->classes.push_back(xcb_get_property(connection, 0, w,
		    XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 0, classWords));
		requests->sizes.push_back(xcb_get_geometry(connection, w));
		// A window's geometry is relative to its parent, which may be a frame, so its own origin
		// is translated to root coordinates instead.
		requests->places.push_back(xcb_translate_coordinates(connection, w,
		    root, 0, 0));
	}
}

// As the list keeps a class: in UTF-8, keptClassBytes at most.
static std::string
fromLatin1(const std::string &text)
{
	char utf8[keptClassBytes + 1];
	size_t length = titleToUtf8(latin1Title, text.data(), text.size(), utf8,
	    sizeof utf8);
	return std::string(utf8, length);
}

static void
readClass(xcb_get_property_reply_t *reply, X11Traits *traits)
{
	PropertyValue value = PropertyValue();
	if (reply == NULL)
		return;
	// On failure told stays unset, which the pairing takes as unknown and not as an empty class.
	if (!readPropertyValue(reply, &value)) {
		distrustServer("a window's class runs past the end of its reply");
		return;
	}
	std::string instance, windowClass;
	if (value.format == 0) {
		// A window without a class: KWin tells two empty strings.
		traits->told = true;
	} else if (readWindowClass(value, reply->bytes_after == 0, &instance,
	    &windowClass)) {
		traits->told = true;
		traits->instance = fromLatin1(instance);
		traits->windowClass = fromLatin1(windowClass);
	}
}

std::vector<X11Traits>
collectTraits(const TraitRequests &requests)
{
	std::vector<X11Traits> traits(requests.clients.size());
	for (size_t i = 0; i < traits.size(); i++) {
		// All three replies are taken before any is looked at, so a missing one does not leave the
		// others waiting on the connection.
		xcb_get_property_reply_t *wmClass =
		    replyTo<xcb_get_property_reply_t>(requests.classes[i]);
		xcb_get_geometry_reply_t *size =
		    replyTo<xcb_get_geometry_reply_t>(requests.sizes[i]);
		xcb_translate_coordinates_reply_t *place =
		    replyTo<xcb_translate_coordinates_reply_t>(requests.places[i]);
		readClass(wmClass, &traits[i]);
		// A place needs both replies: the position comes from one, the size from the other.
		if (size != NULL && place != NULL && place->same_screen) {
			traits[i].placed = true;
			traits[i].x = place->dst_x;
			traits[i].y = place->dst_y;
			traits[i].width = size->width;
			traits[i].height = size->height;
		}
		free(wmClass);
		free(size);
		free(place);
	}
	return traits;
}
