// The command line from an argument vector built of the input, split at
// NUL bytes. Whatever it holds, parsing reads nothing past the vector,
// and a name is always one of the arguments themselves, never a copy.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/command_line.h"

static bool
isOption(const char *argument)
{
	return strcmp(argument, "-d") == 0 || strcmp(argument, "-p") == 0 ||
	    strcmp(argument, "-g") == 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::vector<std::string> words(1, "winseek");
	std::string word;
	for (size_t i = 0; i < size; i++) {
		if (data[i] == '\0') {
			words.push_back(word);
			word.clear();
		} else {
			word += char(data[i]);
		}
	}
	if (size > 0)
		words.push_back(word);

	std::vector<char *> argv;
	for (std::string &w : words)
		argv.push_back(&w[0]);
	argv.push_back(NULL);
	int argc = int(argv.size() - 1);

	RunSettings settings;
	bool recognised = readArguments(argc, argv.data(), &settings);

	// A model: walk the words, skipping each operand.
	bool expected = true, debug = false, scan = false;
	const char *name = NULL;
	for (int i = 1; i < argc; i++) {
		if (!isOption(argv[i])) {
			expected = false;
			break;
		}
		debug |= argv[i][1] == 'd';
		scan |= argv[i][1] == 'g';
		if (argv[i][1] != 'd')
			name = argv[++i];
	}
	if (recognised != expected)
		abort();
	if (recognised && (settings.debugMode != debug ||
	    settings.scanRule != scan || settings.winName != name))
		abort();
	return 0;
}
