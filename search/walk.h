#ifndef WINSEEK_SEARCH_WALK_H
#define WINSEEK_SEARCH_WALK_H

#include <stdio.h>

#include "app/run_settings.h"

// Walks the top-level windows from the top of the stacking order, writing
// list, match and closing lines to out. Returns the exit status: 1 when a
// title passed the search, else 0.
int reportWindows(const RunSettings &settings, FILE *out);

// reportWindows on standard output, then exit with its status.
[[noreturn]] void walkWindows(const RunSettings &settings);

#endif
