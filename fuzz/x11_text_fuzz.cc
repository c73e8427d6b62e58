// Title properties as a hostile client may set them, in each encoding and
// into buffers of every size: the result always fits, is terminated, and
// never ends in part of a character that the property held whole, and is
// UTF-8 whatever the property held; a UTF-8 property that is whole UTF-8
// comes out as it went in, cut.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/x11/x11_text.h"

static bool
validUtf8(const std::string &s)
{
	for (size_t i = 0; i < s.size();) {
		unsigned char c = s[i];
		size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 :
		    (c >> 3) == 30 ? 4 : 0;
		if (n == 0 || i + n > s.size())
			return false;
		for (size_t j = 1; j < n; j++)
			if ((static_cast<unsigned char>(s[i + j]) & 0xc0) != 0x80)
				return false;
		i += n;
	}
	return true;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2)
		return 0;
	TitleEncoding encoding = TitleEncoding(data[0] % 3);
	size_t outSize = data[1] % 80;
	std::string property(reinterpret_cast<const char *>(data + 2), size - 2);

	char out[80 + 1];
	memset(out, 'Z', sizeof out);
	size_t length = titleToUtf8(encoding, property.data(), property.size(),
	    out, outSize);
	if (outSize == 0) {
		if (length != 0 || out[0] != 'Z')
			abort();
		return 0;
	}
	if (length >= outSize || out[length] != '\0' || out[outSize] != 'Z')
		abort();
	std::string result(out, length);
	if (result.find('\0') != std::string::npos)
		abort();
	std::string text = property.substr(0, property.find('\0'));
	if (!validUtf8(result))
		abort();
	if (encoding == utf8Title && isUtf8(text.data(), text.size()) &&
	    text.compare(0, length, result) != 0)
		abort();
	return 0;
}
