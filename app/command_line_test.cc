/*
 * Checks readArguments directly, since parseCommandLine would end the process on the rejected
 * rows. A table pairs argument vectors with the settings expected of them, and the later tests
 * cover pointer identity, an argc of 0 and very large input. Each vector ends in a null, as main's
 * does, because a final -p or -g reads that slot.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ParseCase {
	std::vector<const char *> args;	// after the program name
	// When false, the row's remaining expectations are not checked.
	bool recognised;
	bool debugMode;
	bool scanRule;
	const char *winName;	// null: list mode
	const char *reason;
};

// For {"-p", "-d"} argc is 3: at i = 1 the name becomes argv[2], i moves to 3 and the loop ends,
// so debugMode stays false.
const ParseCase parseCases[] = {
	{{}, true, false, false, NULL, "no arguments lists"},
	{{"-d"}, true, true, false, NULL, "debug alone lists"},
	{{"-p"}, true, false, false, NULL, "missing operand lists"},
	{{"-g"}, true, false, true, NULL, "missing operand still picks the scan rule"},
	{{"-p", ""}, true, false, false, "", "an empty name is a search"},
	{{"-p", "-d"}, true, false, false, "-d", "the operand is never an option"},
	{{"-g", "-x"}, true, false, true, "-x", "nor after -g"},
	{{"-d", "-d", "-p", "abc"}, true, true, false, "abc", "repeats are accepted"},
	{{"-p", "abc", "-d"}, true, true, false, "abc", "options in any order"},
	{{"-g", "abc", "-p", "xyz"}, true, false, true, "xyz", "-g holds for the run"},
	{{"-p", "abc", "-g", "xyz"}, true, false, true, "xyz", "the last name wins"},
	{{"-p", "abc", "-g"}, true, false, true, NULL, "a final -g drops the name"},
	{{"-p", "abc", "-p"}, true, false, false, NULL, "a final -p drops the name"},
	{{"-x"}, false, false, false, NULL, "unknown option"},
	{{"-D"}, false, false, false, NULL, "no case folding"},
	{{"-P", "abc"}, false, false, false, NULL, "no case folding of -p"},
	{{"/p", "abc"}, false, false, false, NULL, "no slash options"},
	{{"-dp", "abc"}, false, false, false, NULL, "no combined switches"},
	{{"--", "-p", "x"}, false, false, false, NULL, "no terminator"},
	{{"--debug"}, false, false, false, NULL, "no long forms"},
	{{"Viewer"}, false, false, false, NULL, "a bare name needs -p or -g"},
	{{""}, false, false, false, NULL, "an empty argument is not an option"},
	{{"-d", "-p", "a", "b"}, false, false, false, NULL, "a second operand"},
	{{"-d "}, false, false, false, NULL, "whole-argument comparison"},
};

TEST(CommandLine, ReadsArgumentsLeftToRight)
{
	for (const ParseCase &c : parseCases) {
		std::vector<char *> argv;
		argv.push_back(const_cast<char *>("winseek"));
		for (const char *arg : c.args)
			argv.push_back(const_cast<char *>(arg));
		argv.push_back(NULL);

		RunSettings settings;
		// The null is left out of argc: {"-p", "abc"} makes four entries and an argc of 3.
		bool recognised = readArguments(int(argv.size() - 1),
		    argv.data(), &settings);

		SCOPED_TRACE(c.reason);
		// A mismatch here ends the whole test, so later rows do not run.
		ASSERT_EQ(recognised, c.recognised);
		if (!recognised)
			continue;
		EXPECT_EQ(settings.debugMode, c.debugMode);
		EXPECT_EQ(settings.scanRule, c.scanRule);
		// Null and "" must stay distinct: the first lists, the second searches.
		if (c.winName == NULL) {
			EXPECT_EQ(settings.winName, nullptr);
		} else {
			ASSERT_NE(settings.winName, nullptr);
			EXPECT_STREQ(settings.winName, c.winName);
		}
	}
}

TEST(CommandLine, NameIsTheArgumentItselfNotACopy)
{
	char program[] = "winseek", option[] = "-g", name[] = "Rep";
	char *argv[] = {program, option, name, NULL};
	RunSettings settings;

	ASSERT_TRUE(readArguments(3, argv, &settings));
	// Compares addresses, not text, so an equal copy would fail.
	EXPECT_EQ(settings.winName, name);
}

TEST(CommandLine, EmptyArgumentVectorLists)
{
	char *argv[] = {NULL};
	RunSettings settings;

	// The loop starts at 1, so with argc 0 it reads no element and the defaults stand.
	ASSERT_TRUE(readArguments(0, argv, &settings));
	EXPECT_EQ(settings.winName, nullptr);
	EXPECT_FALSE(settings.debugMode);
}

TEST(CommandLine, ArgumentsAtTheSystemsLimits)
{
	// With its terminator the string fills 128 KiB exactly.
	std::string longest(128 * 1024 - 1, '\xff');
	std::vector<char *> argv(100000, const_cast<char *>("-d"));
	argv[0] = const_cast<char *>("winseek");
	argv.push_back(const_cast<char *>("-g"));
	argv.push_back(&longest[0]);
	argv.push_back(NULL);
	RunSettings settings;

	// argc is 100002: the program name, 99999 times -d, then -g and its operand.
	ASSERT_TRUE(readArguments(int(argv.size() - 1), argv.data(), &settings));
	EXPECT_TRUE(settings.debugMode);
	EXPECT_TRUE(settings.scanRule);
	EXPECT_EQ(settings.winName, longest.data());
}

}
