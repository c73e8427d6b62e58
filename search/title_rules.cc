#include "search/title_rules.h"

#include <stddef.h>

static bool
prefixMatches(const char *name, const char *title)
{
	while (*name != '\0' && *name == *title) {
		name++;
		title++;
	}
	return *name == '\0';
}

static bool
scanMatches(const char *name, const char *title)
{
	if (name[0] == '\0')
		return false;
	// The byte that breaks a partial run is not tried again as a start:
	// "ab" is not found in "aab". Callers rely on this exact behaviour.
	size_t matched = 0;
	for (; *title != '\0'; title++) {
		if (*title == name[matched]) {
			if (name[++matched] == '\0')
				return true;
		} else {
			matched = 0;
		}
	}
	return false;
}

bool
titleMatches(const char *winName, const char *title, bool scanRule)
{
	return scanRule ? scanMatches(winName, title) : prefixMatches(winName, title);
}
