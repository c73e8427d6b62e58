// A failure is a value: a kind, notFailed where nothing failed, beside
// the words for the line, which only that line reads. Every source
// returns one, and one place, where the run opened the source
// (linux_windows.cc), turns it into the run's ending:
// what was written so far stays written and whole, one line on standard
// error says "winseek: <peer>: <why>", and the status is 2; or, where a
// stop signal cut a conversation short, the run ends by that signal.
#ifndef WINSEEK_PLATFORM_SOURCE_FAILURE_H
#define WINSEEK_PLATFORM_SOURCE_FAILURE_H

#include <string>

enum class FailureKind {
	notFailed,
	unreachable,	// no peer there, or none that took the connection
	refused,	// turned away: by the gate, or by the peer itself
	silent,		// no whole answer within the limit
	malformed,	// an answer its protocol does not allow
	lost,		// the peer went away in the middle of the conversation
	unusable,	// the caller's own setting or folder stands in the way
	stopped,	// a stop signal cut the conversation short
};

struct SourceFailure {
	FailureKind kind = FailureKind::notFailed;
	std::string peer;	// as the line names it: "display :0", "KWin" ...
	std::string why;
	int stopSignal = 0;
};

SourceFailure sourceFailure(FailureKind kind, const std::string &peer,
    const std::string &why);
SourceFailure stoppedBy(int signal);
bool failed(const SourceFailure &failure);

#endif
