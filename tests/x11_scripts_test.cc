// Titles in every script, as X Toolkit programs store them: compound text
// made by the X library's own converter, and read back by it to say what
// winseek must write.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdio.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "tests/process.h"
#include "tests/x11_desktop.h"

namespace {

struct ScriptCase {
	std::string title;	// UTF-8, as a program would have it
	std::string prefix;	// -p finds the window by this
	std::string inside;	// and -g by this
	const char *script;
};

const ScriptCase scriptCases[] = {
	{"Привет мир", "Привет", "мир", "Cyrillic"},
	{"Ελληνικά παράθυρο", "Ελλ", "παράθυρο", "Greek"},
	{"שלום עולם", "שלום", "עולם", "Hebrew"},
	{"日本語のウィンドウ", "日本語", "ウィンドウ", "Japanese"},
	{"中文窗口标题", "中文", "标题", "Chinese"},
	{"한국어 창", "한국어", "창", "Korean"},
	{"Xmessage Ωmega 日本 Привет", "Xmessage Ω", "Привет", "mixed scripts"},
	{"Ｆｕｌｌｗｉｄｔｈ ｶﾀｶﾅ", "Ｆｕｌｌ", "ｶﾀｶﾅ", "full and half width"},
};

std::string
escaped(const std::string &bytes)
{
	std::string out;
	for (unsigned char c : bytes) {
		char hex[5];
		snprintf(hex, sizeof hex, "\\x%02x", c);
		out += hex;
	}
	return out;
}

// The compound text the X library makes of a UTF-8 title, and the UTF-8
// it reads back from that.
struct Converted {
	std::string compoundText;
	std::string readBack;
};

Converted
convertWithXlib(Display *display, const std::string &title)
{
	Converted c;
	char *list[] = {const_cast<char *>(title.c_str())};
	XTextProperty property;
	int unconverted = Xutf8TextListToTextProperty(display, list, 1,
	    XCompoundTextStyle, &property);
	EXPECT_EQ(unconverted, Success) << "the X library could not encode it";
	if (unconverted != Success)
		return c;
	c.compoundText.assign(reinterpret_cast<char *>(property.value),
	    property.nitems);
	char **back = NULL;
	int count = 0;
	if (Xutf8TextPropertyToTextList(display, &property, &back, &count) ==
	    Success && count == 1)
		c.readBack = back[0];
	if (back != NULL)
		XFreeStringList(back);
	XFree(property.value);
	return c;
}

TEST(X11Scripts, CompoundTextInEveryScriptIsListedAndFound)
{
	ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
	ASSERT_TRUE(XSupportsLocale());
	Display *display = XOpenDisplay(bareDisplay().c_str());
	ASSERT_NE(display, nullptr);

	std::vector<std::string> specs;
	std::vector<std::string> expected;
	for (const ScriptCase &c : scriptCases) {
		Converted converted = convertWithXlib(display, c.title);
		SCOPED_TRACE(c.script);
		EXPECT_EQ(converted.readBack, c.title);
		// Plain ASCII and Latin-1 would not show the decoding.
		EXPECT_NE(converted.compoundText.find('\x1b'), std::string::npos);
		specs.push_back("C:" + escaped(converted.compoundText));
		expected.insert(expected.begin(), cutAt48(converted.readBack));
	}
	XCloseDisplay(display);
	// A character set X does not register, then one of JIS X 0208 cut
	// short: what is whole stays, and each broken character is marked.
	specs.push_back("C:broken \\x1b$)Z\\xb0\\xa1 ok \\x1b$)B\\xb0\\xa1\\xb0");
	expected.insert(expected.begin(),
	    "broken \xef\xbf\xbd ok \xe4\xba\x9c\xef\xbf\xbd");

	Windows windows = putWindows(bareDisplay(), specs);
	std::string listing;
	for (const std::string &title : expected)
		listing += "$ " + title + "\n";
	Finished list = runWinseek(bareDisplay(), {});
	EXPECT_EQ(list.out, withPid(listing, windows.pid));
	EXPECT_EQ(list.status, 0);

	for (size_t i = 0; i < sizeof scriptCases / sizeof scriptCases[0]; i++) {
		const ScriptCase &c = scriptCases[i];
		SCOPED_TRACE(c.script);
		std::string match = withPid("==>$ " + cutAt48(c.title) + "\n",
		    windows.pid);
		Finished byPrefix = runWinseek(bareDisplay(), {"-p", c.prefix});
		EXPECT_EQ(byPrefix.out, match);
		EXPECT_EQ(byPrefix.status, 1);
		Finished byScan = runWinseek(bareDisplay(), {"-g", c.inside});
		EXPECT_EQ(byScan.out, match);
		EXPECT_EQ(byScan.status, 1);
	}
	stopProgram(&windows.fixture);
}

}
