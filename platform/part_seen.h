// Where a view of the desktop saw only part of it, that it did, and why:
// a value, which the status of a search that finds nothing reads, and
// whose words the line said before the walk carries.
#ifndef WINSEEK_PLATFORM_PART_SEEN_H
#define WINSEEK_PLATFORM_PART_SEEN_H

#include <string>

struct PartSeen {
	bool inPart = false;
	std::string why;	// what could not be seen, where inPart
};

inline PartSeen
onlyPartSeen(const std::string &why)
{
	PartSeen seen;
	seen.inPart = true;
	seen.why = why;
	return seen;
}

#endif
