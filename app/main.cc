/*
 * Parses the command line, then walks the windows with the settings.
 */
#include "app/command_line.h"
#include "search/walk.h"

int
main(int argc, char *argv[])
{
	RunSettings settings = parseCommandLine(argc, argv);

	walkWindows(settings);
}
