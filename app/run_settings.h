#ifndef WINSEEK_APP_RUN_SETTINGS_H
#define WINSEEK_APP_RUN_SETTINGS_H

// Filled once from the command line, read-only afterwards.
struct RunSettings {
	bool debugMode;
	bool scanRule;
	// Points into argv; null means list mode. An empty name is a search.
	const char *winName;
};

#endif
