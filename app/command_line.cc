#include "app/command_line.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/standard_output.h"

bool
readArguments(int argc, char *const *argv, RunSettings *settings)
{
	*settings = RunSettings{false, false, NULL};
	// The operand of -p or -g is taken whatever it holds: after a final
	// -p it is argv[argc], the terminating null, which means list mode.
	for (int i = 1; i < argc;) {
		if (strcmp(argv[i], "-d") == 0) {
			settings->debugMode = true;
			i += 1;
		} else if (strcmp(argv[i], "-p") == 0) {
			settings->winName = argv[i + 1];
			i += 2;
		} else if (strcmp(argv[i], "-g") == 0) {
			settings->scanRule = true;
			settings->winName = argv[i + 1];
			i += 2;
		} else {
			return false;
		}
	}
	return true;
}

RunSettings
parseCommandLine(int argc, char *const *argv)
{
	RunSettings settings;

	if (!readArguments(argc, argv, &settings)) {
		printUsage(argv[0]);
		exit(finishStandardOutput(0, 0));
	}
	return settings;
}

void
printUsage(const char *programName)
{
	printf("usage:%s [-d] [-p|g winName]\n", programName);
	printf("-p to looking for a specified window Name\n");
	printf("-g to looking for a window Name matching with winName\n");
	printf("-d for debug mode\n");
}
