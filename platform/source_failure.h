// A source that cannot show the desktop ends the run one way, whatever the
// source: what was written so far stays written and whole, one line on
// standard error says "winseek: <source>: <why>", and the status is 2.
#ifndef WINSEEK_PLATFORM_SOURCE_FAILURE_H
#define WINSEEK_PLATFORM_SOURCE_FAILURE_H

#include <string>

[[noreturn]] void failSource(const std::string &source, const std::string &why);

// The same line as text, for a caller that must write it where the C
// library cannot be called (a signal handler).
std::string sourceFailureLine(const std::string &source, const std::string &why);

#endif
