/*
 * Turns raw server replies into plain values, checking the counts inside them against the length
 * that came with the reply or setup before reading what they cover. The readers keep no state
 * between calls. A PropertyValue points into its reply, so the reply must outlive it,
 * readWindowClass included; the other results are copies.
 */
#include "platform/x11/x11_replies.h"

#include <string.h>

// The bytes XCB holds after the reply's fixed 32.
static size_t
bytesAfterHeader(const void *reply)
{
	return size_t(static_cast<const xcb_generic_reply_t *>(reply)->length) * 4;
}

bool
readPropertyValue(const xcb_get_property_reply_t *reply, PropertyValue *value)
{
	if (reply->format != 0 && reply->format != 8 && reply->format != 16 &&
	    reply->format != 32)
		return false;
	// value_len counts items, not bytes: 3 items of format 32 make 12 bytes. Format 0 gives length
	// 0, so an absent property passes as empty.
	uint64_t length = uint64_t(reply->value_len) * (reply->format / 8);
	if (length > bytesAfterHeader(reply))
		return false;
	value->bytes = reply + 1;
	value->length = size_t(length);
	value->format = reply->format;
	return true;
}

bool
readChildren(const xcb_query_tree_reply_t *reply,
    std::vector<xcb_window_t> *children)
{
	size_t count = reply->children_len;
	if (count * 4 > bytesAfterHeader(reply))
		return false;
	const xcb_window_t *first =
	    reinterpret_cast<const xcb_window_t *>(reply + 1);
	children->assign(first, first + count);
	return true;
}

bool
readClientPids(const xcb_res_query_client_ids_reply_t *reply, uint32_t idMask,
    std::vector<std::pair<uint32_t, uint32_t> > *pids)
{
	const unsigned char *next = reinterpret_cast<const unsigned char *>(reply + 1);
	size_t left = bytesAfterHeader(reply);
	for (uint32_t i = 0; i < reply->num_ids; i++) {
		xcb_res_client_id_value_t id;
		if (left < sizeof id)
			return false;
		memcpy(&id, next, sizeof id);
		// XCB walks the values in whole words, as the protocol sends them.
		size_t valueBytes = size_t(id.length / 4) * 4;
		// The size check above keeps this subtraction from wrapping.
		if (valueBytes > left - sizeof id)
			return false;
		if (id.spec.mask == XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID &&
		    id.length == 4) {
			uint32_t pid;
			memcpy(&pid, next + sizeof id, 4);
			// Pairs are appended, and those already added stay when a later id makes the call
			// return false.
			pids->push_back({id.spec.client & ~idMask, pid});
		}
		next += sizeof id + valueBytes;
		left -= sizeof id + valueBytes;
	}
	return true;
}

SetupRead
readSetupRoot(const xcb_setup_t *setup, int screen, xcb_window_t *root)
{
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(setup);
	size_t total = 8 + size_t(setup->length) * 4;
	if (total < sizeof *setup)
		return setupRunsPast;
	// The vendor's name is padded to whole words: 5 bytes take up 8. The sum may pass total, so
	// the loop tests that before it subtracts.
	size_t at = sizeof *setup + (size_t(setup->vendor_len) + 3) / 4 * 4 +
	    size_t(setup->pixmap_formats_len) * sizeof(xcb_format_t);
	for (int i = 0; i < setup->roots_len; i++) {
		xcb_screen_t s;
		if (at > total || total - at < sizeof s)
			return setupRunsPast;
		memcpy(&s, bytes + at, sizeof s);
		// Set before this screen's depths are checked, so root counts only with rootRead. Later
		// screens are still walked, and one that overruns fails the call.
		if (i == screen)
			*root = s.root;
		at += sizeof s;
		for (int d = 0; d < s.allowed_depths_len; d++) {
			xcb_depth_t depth;
			if (total - at < sizeof depth)
				return setupRunsPast;
			memcpy(&depth, bytes + at, sizeof depth);
			at += sizeof depth;
			size_t visuals = size_t(depth.visuals_len) * sizeof(xcb_visualtype_t);
			if (total - at < visuals)
				return setupRunsPast;
			at += visuals;
		}
	}
	return screen >= 0 && screen < setup->roots_len ? rootRead : noSuchScreen;
}

// Programs differ on the last NUL; a whole property may end without it.
bool
readWindowClass(const PropertyValue &value, bool whole, std::string *instance,
    std::string *windowClass)
{
	if (value.format != 8)
		return false;
	const char *text = static_cast<const char *>(value.bytes);
	const char *nul = static_cast<const char *>(memchr(text, '\0', value.length));
	if (nul == NULL)
		return false;
	// For "xterm", NUL, "XTerm", NUL, 12 bytes, first is 5 and rest is 6.
	size_t first = size_t(nul - text), rest = value.length - first - 1;
	const char *second = nul + 1;
	const char *end = static_cast<const char *>(memchr(second, '\0', rest));
	// In a partial reply, a missing second NUL may mean the class was cut short.
	if (end == NULL && !whole)
		return false;
	instance->assign(text, first);
	windowClass->assign(second, end != NULL ? size_t(end - second) : rest);
	return true;
}
