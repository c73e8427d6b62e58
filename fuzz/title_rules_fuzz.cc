// Both title rules against plain models of them written another way.
// Input: one byte picks the rule and where the name ends; the rest is the
// name, then the title (cut to the 48 bytes the walk reads).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "search/title_rules.h"

static bool
prefixModel(const std::string &name, const std::string &title)
{
	return title.compare(0, name.size(), name) == 0;
}

// From a fresh start, match as far as the bytes agree; the byte that
// disagrees is passed over and the next start is just after it.
static bool
scanModel(const std::string &name, const std::string &title)
{
	if (name.empty())
		return false;
	for (size_t start = 0; start < title.size();) {
		size_t matched = 0;
		while (start + matched < title.size() && matched < name.size() &&
		    title[start + matched] == name[matched])
			matched++;
		if (matched == name.size())
			return true;
		start += matched + 1;
	}
	return false;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0)
		return 0;
	bool scanRule = data[0] & 1;
	std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
	size_t split = rest.empty() ? 0 : (data[0] >> 1) % (rest.size() + 1);
	std::string name = rest.substr(0, split);
	std::string title = rest.substr(split, 48);
	// The rules see C strings.
	name = name.substr(0, name.find('\0'));
	title = title.substr(0, title.find('\0'));

	bool passes = titleMatches(name.c_str(), title.c_str(), scanRule);
	bool model = scanRule ? scanModel(name, title) : prefixModel(name, title);
	if (passes != model)
		abort();
	return 0;
}
