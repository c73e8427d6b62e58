// Replies as a hostile or broken X server may send them: whatever their
// counts claim, the readers take nothing from past the bytes that came.
// The first input byte picks the reply (or the connection's setup); the
// rest is the reply itself, made as long as its length field says, as
// XCB makes it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/x11/x11_replies.h"

// The setup a server sends as the connection opens, kept by XCB as 8
// bytes and as many words as its length says.
static void
readSetup(const uint8_t *data, size_t size, int screen)
{
	size_t words = (size + 3) / 4;
	if (words < 8)
		words = 8;
	if (words > 65535 + 2)
		words = 65535 + 2;
	size_t bytes = words * 4;
	uint8_t *setup = static_cast<uint8_t *>(calloc(1, bytes));
	memcpy(setup, data, size < bytes ? size : bytes);
	uint16_t length = uint16_t(words - 2);
	memcpy(setup + 6, &length, 2);
	xcb_window_t root;
	readSetupRoot(reinterpret_cast<const xcb_setup_t *>(setup), screen, &root);
	free(setup);
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	if (data[0] % 4 == 3) {
		readSetup(data + 1, size - 1, data[0] >> 6);
		return 0;
	}
	size_t body = (size - 1 + 3) / 4 * 4;
	if (body < 32)
		body = 32;
	// A buffer of exactly the reply's size, so that any read past it is
	// caught.
	uint8_t *reply = static_cast<uint8_t *>(calloc(1, body));
	memcpy(reply, data + 1, size - 1);
	uint32_t words = uint32_t((body - 32) / 4);
	memcpy(reply + 4, &words, 4);

	switch (data[0] % 4) {
	case 0: {
		PropertyValue value;
		const auto *p = reinterpret_cast<xcb_get_property_reply_t *>(reply);
		if (readPropertyValue(p, &value) &&
		    static_cast<const uint8_t *>(value.bytes) + value.length >
		    reply + body)
			abort();
		std::string instance, windowClass;
		if (readPropertyValue(p, &value) &&
		    readWindowClass(value, data[0] & 0x80, &instance, &windowClass) &&
		    instance.size() + windowClass.size() > value.length)
			abort();
		break;
	}
	case 1: {
		std::vector<xcb_window_t> children;
		const auto *t = reinterpret_cast<xcb_query_tree_reply_t *>(reply);
		if (readChildren(t, &children) &&
		    children.size() * 4 > body - 32)
			abort();
		break;
	}
	default: {
		std::vector<std::pair<uint32_t, uint32_t> > pids;
		const auto *r =
		    reinterpret_cast<xcb_res_query_client_ids_reply_t *>(reply);
		if (readClientPids(r, 0x1fffff, &pids) && pids.size() * 16 > body)
			abort();
		break;
	}
	}
	free(reply);
	return 0;
}
