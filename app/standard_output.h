// Standard output is checked once, at the end, as cat checks it: lines
// that were not all written are no answer, whatever the run found.
#ifndef WINSEEK_APP_STANDARD_OUTPUT_H
#define WINSEEK_APP_STANDARD_OUTPUT_H

// Writes out what is buffered. Returns status where every write went
// through, else 2, after one line on standard error that says why:
// writeError is the errno of the first write that failed, or 0 where
// none is known.
int finishStandardOutput(int status, int writeError);

// From here on, memory that runs out ends the run with what was written
// kept, one line on standard error and status 2, never an abort: nothing
// can go on without it, and no caller can be handed the failure.
void endRunWhenMemoryRunsOut();

#endif
