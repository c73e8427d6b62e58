#include "platform/sockets/run_limits.h"

#include <stdio.h>
#include <sys/resource.h>
#include <time.h>

long long
monotonicMicroseconds()
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

long long
monotonicMilliseconds()
{
	return monotonicMicroseconds() / 1000;
}

// Read from a signal handler too: set before any handler is in, and moved
// on only while the clock is held, when none ticks.
static long long deadline;

long long
runDeadline()
{
	if (deadline == 0)
		deadline = monotonicMilliseconds() + runLimitSeconds * 1000ll;
	return deadline;
}

long long
withinRun(long long d)
{
	return d < runDeadline() ? d : runDeadline();
}

static bool held;
static long long heldSince;

void
holdRunClock()
{
	if (held)
		return;
	runDeadline();
	heldSince = monotonicMilliseconds();
	held = true;
}

void
resumeRunClock()
{
	if (!held)
		return;
	deadline += monotonicMilliseconds() - heldSince;
	held = false;
}

bool
runTimeIsUp()
{
	long long now = monotonicMilliseconds();
	if (held)
		now = heldSince;
	return now >= runDeadline();
}

std::string
runLimitWords()
{
	return "not done within the run's limit of " +
	    std::to_string(runLimitSeconds) + " seconds";
}

// The kernel counts a process's data (heap, and private writable
// mappings) against RLIMIT_DATA: what it holds now, as /proc says, is the
// floor the cap is set above. A sanitizer's shadow, reserved at start,
// counts there too, and so is left room.
static long long
dataHeld()
{
	FILE *f = fopen("/proc/self/status", "re");
	if (f == NULL)
		return 0;
	char line[256];
	long long kib = 0;
	while (fgets(line, sizeof line, f) != NULL) {
		if (sscanf(line, "VmData: %lld kB", &kib) == 1)
			break;
	}
	fclose(f);
	return kib * 1024;
}

void
startRunLimits()
{
	deadline = monotonicMilliseconds() + runLimitSeconds * 1000ll;
	struct rlimit limit;
	if (getrlimit(RLIMIT_DATA, &limit) != 0)
		return;
	rlim_t cap = rlim_t(dataHeld() + runMemoryCap);
	if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= cap)
		return;
	if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < cap)
		cap = limit.rlim_max;
	limit.rlim_cur = cap;
	setrlimit(RLIMIT_DATA, &limit);
}
