#ifndef WINSEEK_SEARCH_TITLE_RULES_H
#define WINSEEK_SEARCH_TITLE_RULES_H

// Byte-for-byte: no case folding, no locale, no wildcards.
// The prefix rule passes when winName is a leading part of title. The scan
// rule reads the title once, never stepping back, and passes when winName
// is met as a run that starts afresh after whatever byte broke the last one.
bool titleMatches(const char *winName, const char *title, bool scanRule);

#endif
