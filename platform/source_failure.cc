/*
 * Failure rests on a nonempty why or a nonzero signal; a peer alone does not count.
 */
#include "platform/source_failure.h"

SourceFailure
sourceFailure(const std::string &peer, const std::string &why)
{
	return SourceFailure{peer, why, 0};
}

SourceFailure
stoppedBy(int signal)
{
	return SourceFailure{"", "", signal};
}

bool
failed(const SourceFailure &failure)
{
	return !failure.why.empty() || failure.stopSignal != 0;
}
