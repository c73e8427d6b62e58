// Why a source could not show the desktop. Every source returns one where
// it failed, and one place, where the run opened the source
// (linux_windows.cc), turns it into the run's ending: what was written
// so far stays written and whole, one line on standard error says
// "winseek: <peer>: <why>", and the status is 2; or, where a stop signal
// cut a conversation short, the run ends by that signal.
#ifndef WINSEEK_PLATFORM_SOURCE_FAILURE_H
#define WINSEEK_PLATFORM_SOURCE_FAILURE_H

#include <string>

struct SourceFailure {
	std::string peer;	// as the line names it: "display :0", "KWin" ...
	std::string why;
	int stopSignal;
};

SourceFailure sourceFailure(const std::string &peer, const std::string &why);
SourceFailure stoppedBy(int signal);
bool failed(const SourceFailure &failure);

#endif
