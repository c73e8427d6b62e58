/*
 * Ends a run with status 2 when output is lost or memory runs out.
 */
#include "app/standard_output.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

int
finishStandardOutput(int status, int writeError)
{
	if (fflush(stdout) != 0 && writeError == 0)
		writeError = errno;
	// ferror still catches an earlier failed write whose errno was not kept.
	if (writeError == 0 && !ferror(stdout))
		return status;
	fprintf(stderr, "winseek: standard output: %s\n",
	    writeError != 0 ? strerror(writeError) : "a write failed");
	return 2;
}

static void
memoryRanOut()
{
	// _Exit need not flush stdio, so buffered lines go out here.
	fflush(stdout);
	fputs("winseek: out of memory\n", stderr);
	_Exit(2);
}

void
endRunWhenMemoryRunsOut()
{
	std::set_new_handler(memoryRanOut);
}
