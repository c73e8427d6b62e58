/*
 * Sets the out-of-memory handler before parsing, so the whole run has it.
 */
#include "app/command_line.h"
#include "app/standard_output.h"
#include "search/walk.h"

int
main(int argc, char *argv[])
{
	endRunWhenMemoryRunsOut();
	RunSettings settings = parseCommandLine(argc, argv);

	walkWindows(settings);
}
