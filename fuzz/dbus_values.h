// D-Bus values of any shape spelled out by a fuzzer's input, for the
// readers of replies and calls that come over the session bus.
#ifndef WINSEEK_FUZZ_DBUS_VALUES_H
#define WINSEEK_FUZZ_DBUS_VALUES_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <systemd/sd-bus.h>

#include "platform/sockets/session_bus.h"

namespace dbusValues {

struct Input {
	const uint8_t *data;
	size_t size;

	uint8_t
	next()
	{
		if (size == 0)
			return 0;
		size--;
		return *data++;
	}
};

const char basicTypes[] = "ynqiuxtdsb";

// A signature of one complete type, no deeper than depth.
std::string
signature(Input *in, int depth)
{
	uint8_t b = in->next();
	if (depth <= 0 || b % 4 != 0)
		return std::string(1, basicTypes[b / 4 % (sizeof basicTypes - 1)]);
	switch (b / 4 % 3) {
	case 0:
		return "v";
	case 1:
		return "a" + signature(in, depth - 1);
	default:
		return "(" + signature(in, depth - 1) + signature(in, depth - 1) + ")";
	}
}

// D-Bus strings are UTF-8: the input picks printable ASCII, and a newline
// or a multibyte character now and then.
std::string
text(Input *in)
{
	std::string s;
	for (size_t n = in->next() % 64; n > 0; n--) {
		uint8_t c = in->next();
		if (c == 0xff)
			s += std::string(size_t(in->next()) << 8, 'x');
		else if (c >= 0xf0)
			s += "\xc3\xa9";
		else
			s += char(c < 0x20 ? '\n' : c & 0x7f ? c & 0x7f : ' ');
	}
	return s;
}

bool appendValue(sd_bus_message *m, Input *in, const char *type, int depth);

// The value of one complete type at the front of type; the rest is left in
// *after.
bool
appendOne(sd_bus_message *m, Input *in, const char *type, const char **after,
    int depth)
{
	char t = type[0];
	if (t == 'a') {
		const char *element = type + 1, *end;
		std::string contents(element, 0);
		if (!appendOne(NULL, NULL, element, &end, 0))
			return false;
		contents.assign(element, end);
		*after = end;
		if (m == NULL)
			return true;
		if (sd_bus_message_open_container(m, 'a', contents.c_str()) < 0)
			return false;
		for (int n = in->next() % 16; n > 0; n--) {
			if (!appendValue(m, in, contents.c_str(), depth + 1))
				return false;
		}
		return sd_bus_message_close_container(m) >= 0;
	}
	if (t == '(') {
		const char *p = type + 1;
		std::string contents;
		while (*p != ')' && *p != '\0') {
			const char *end;
			if (!appendOne(NULL, NULL, p, &end, 0))
				return false;
			p = end;
		}
		if (*p != ')')
			return false;
		contents.assign(type + 1, p);
		*after = p + 1;
		if (m == NULL)
			return true;
		if (sd_bus_message_open_container(m, 'r', contents.c_str()) < 0)
			return false;
		if (!appendValue(m, in, contents.c_str(), depth + 1))
			return false;
		return sd_bus_message_close_container(m) >= 0;
	}
	*after = type + 1;
	if (m == NULL)
		return t != '\0';
	if (t == 'v') {
		// Mostly the rows' own shapes, so that the reader goes deep.
		uint8_t shape = in->next();
		std::string inner = shape < 96 ? "av" : shape < 192 ? "i" :
		    shape < 216 ? "s" : signature(in, 4 - depth / 4);
		if (depth > 64)
			inner = "y";
		if (sd_bus_message_open_container(m, 'v', inner.c_str()) < 0 ||
		    !appendValue(m, in, inner.c_str(), depth + 1))
			return false;
		return sd_bus_message_close_container(m) >= 0;
	}
	if (t == 's') {
		std::string s = text(in);
		return sd_bus_message_append_basic(m, 's', s.c_str()) >= 0;
	}
	uint64_t raw = 0;
	for (int i = 0; i < 8; i++)
		raw = raw << 8 | in->next();
	if (t == 'b')
		raw &= 1;
	if (t == 'd') {
		double d;
		static_assert(sizeof d == sizeof raw, "a double is 8 bytes");
		memcpy(&d, &raw, sizeof d);
		return sd_bus_message_append_basic(m, 'd', &d) >= 0;
	}
	union {
		uint8_t y; int16_t n; uint16_t q; int32_t i; uint32_t u; uint64_t t;
		int b;
	} v;
	memset(&v, 0, sizeof v);
	switch (t) {
	case 'y': v.y = uint8_t(raw); break;
	case 'n': v.n = int16_t(raw); break;
	case 'q': v.q = uint16_t(raw); break;
	case 'i': v.i = int32_t(raw); break;
	case 'u': v.u = uint32_t(raw); break;
	case 'b': v.b = int(raw); break;
	default: v.t = raw; break;
	}
	return sd_bus_message_append_basic(m, t, &v) >= 0;
}

bool
appendValue(sd_bus_message *m, Input *in, const char *type, int depth)
{
	while (*type != '\0') {
		if (!appendOne(m, in, type, &type, depth))
			return false;
	}
	return true;
}

sd_bus *
messageMaker()
{
	// A bus that never speaks: messages need one to be made.
	static sd_bus *bus = [] {
		int ends[2];
		sd_bus *b = NULL;
		if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0 ||
		    sd_bus_new(&b) < 0 || sd_bus_set_fd(b, ends[0], ends[0]) < 0 ||
		    sd_bus_start(b) < 0)
			abort();
		return b;
	}();
	return bus;
}

// The input as one message ready to be read: mostly a value of the shape
// the reader expects, now and then of any shape; NULL where the input
// spells no value. The readers call sd-bus through the loaded library.
sd_bus_message *
messageOf(const uint8_t *data, size_t size, const char *usualShape)
{
	if (loadSessionBus() != NULL)
		abort();
	Input in = {data, size};
	std::string top = in.next() < 224 ? usualShape : signature(&in, 6);
	sd_bus_message *m = NULL;
	if (sd_bus_message_new_method_call(messageMaker(), &m, ":1.1",
	    "/org/winseek/Fuzz", "org.winseek.Fuzz", "Value") < 0)
		abort();
	if (!appendValue(m, &in, top.c_str(), 0) ||
	    sd_bus_message_seal(m, 1, 0) < 0 ||
	    sd_bus_message_rewind(m, true) < 0)
		m = sd_bus_message_unref(m);
	return m;
}

}

#endif
