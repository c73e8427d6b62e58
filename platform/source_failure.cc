/*
 * Builds the failure values that sources return; failed tests the kind alone, so a failure with an
 * empty why still counts as one.
 */
#include "platform/source_failure.h"

SourceFailure
sourceFailure(FailureKind kind, const std::string &peer, const std::string &why)
{
	SourceFailure failure;
	failure.kind = kind;
	failure.peer = peer;
	failure.why = why;
	return failure;
}

SourceFailure
stoppedBy(int signal)
{
	SourceFailure failure;
	failure.kind = FailureKind::stopped;
	failure.stopSignal = signal;
	return failure;
}

bool
failed(const SourceFailure &failure)
{
	return failure.kind != FailureKind::notFailed;
}
