// What a whole run may take, whatever its peers send or however slowly
// they send it: a time from its start, and memory beyond what it had
// then. Every wait on a peer ends by the run's deadline as well as by its
// own silence limit; past the memory cap, an allocation fails, and the
// library or the run's own handler says so, never the kernel's killer.
#ifndef WINSEEK_PLATFORM_SOCKETS_RUN_LIMITS_H
#define WINSEEK_PLATFORM_SOCKETS_RUN_LIMITS_H

#include <string>

// An honest desktop answers in well under a second; this is for one that
// keeps answering, each answer within the silence limit, for ever.
const int runLimitSeconds = 30;
// What the run may take beyond what it held at its start: a hundred
// thousand windows take tens of MiB in any source (docs/security.md).
const long long runMemoryCap = 1ll << 30;

// The monotonic clock, the one every wait reads.
long long monotonicMicroseconds();
long long monotonicMilliseconds();

// Starts the run's clock and caps its memory: called once, before any
// peer is reached. A tighter cap the caller set stays.
void startRunLimits();
// When the run's time is up, on the monotonic clock, in milliseconds;
// from the first call where startRunLimits was never called.
long long runDeadline();
// The earlier of deadline and the run's.
long long withinRun(long long deadline);
// Whether the run's time is up: then whatever wait failed, failed by it.
bool runTimeIsUp();
// The run's own time, such as writing its lines to a reader that may
// hold them up for as long as it likes, is no peer's: from holdRunClock
// to resumeRunClock the run's deadline moves on with the clock. Each is
// a no-op where the clock is already held, or running.
void holdRunClock();
void resumeRunClock();
// "not done within the run's limit of 30 seconds"
std::string runLimitWords();

#endif
