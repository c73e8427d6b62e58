// What the walk reads out of a reply, checked against the bytes that came.
// XCB hands a reply over as long as its length field says, and no longer;
// every count inside it is the server's word alone, and one that runs past
// those bytes breaks the protocol.
#ifndef WINSEEK_PLATFORM_X11_REPLIES_H
#define WINSEEK_PLATFORM_X11_REPLIES_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include <xcb/res.h>
#include <xcb/xcb.h>

struct PropertyValue {
	const void *bytes;
	size_t length;	// in bytes
	uint8_t format;	// 0 where the window has no such property
};

// False where the format is not one X has, or the value runs past the
// reply.
bool readPropertyValue(const xcb_get_property_reply_t *reply,
    PropertyValue *value);

// False where the children run past the reply.
bool readChildren(const xcb_query_tree_reply_t *reply,
    std::vector<xcb_window_t> *children);

// The process of each local client the server named, by the client part
// of its id (the bits outside idMask), as (client, pid); false where the
// ids or a value run past the reply.
bool readClientPids(const xcb_res_query_client_ids_reply_t *reply,
    uint32_t idMask, std::vector<std::pair<uint32_t, uint32_t> > *pids);

// The root window of screen number screen, from the setup the server sent
// when the connection opened, as XCB keeps it: 8 bytes and then as many
// words as its length says. Every count before that screen's end (the
// vendor's name, the pixmap formats, the screens, each screen's depths
// and each depth's visuals) is checked against that length first.
enum SetupRead { rootRead, noSuchScreen, setupRunsPast };
SetupRead readSetupRoot(const xcb_setup_t *setup, int screen,
    xcb_window_t *root);

// WM_CLASS as the window's instance and class, each in the Latin-1 X
// holds them in; whole says whether the reply held the rest of the
// property. False where the value is not two NUL-ended strings.
bool readWindowClass(const PropertyValue &value, bool whole,
    std::string *instance, std::string *windowClass);

#endif
