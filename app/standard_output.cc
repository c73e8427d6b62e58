/*
 * Flushes standard output and turns a write failure into status 2.
 */
#include "app/standard_output.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

int
finishStandardOutput(int status, int writeError)
{
	// An errno passed in outranks the flush's own.
	if (fflush(stdout) != 0 && writeError == 0)
		writeError = errno;
	if (writeError == 0 && !ferror(stdout))
		return status;
	fprintf(stderr, "winseek: standard output: %s\n",
	    writeError != 0 ? strerror(writeError) : "a write failed");
	return 2;
}
