#ifndef WINSEEK_APP_COMMAND_LINE_H
#define WINSEEK_APP_COMMAND_LINE_H

#include "app/run_settings.h"

// Returns false at the first argument it does not recognise.
bool readArguments(int argc, char *const *argv, RunSettings *settings);

// Exits with status 0 after the usage text when an argument is not
// recognised; 2 where the usage could not be written.
RunSettings parseCommandLine(int argc, char *const *argv);

void printUsage(const char *programName);

#endif
