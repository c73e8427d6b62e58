// winseek against an X server that lies in one field of one reply, as
// x11_proxy makes it lie: a count that runs past the bytes that came, a
// reply out of sequence, a connection cut, gone silent or trickling. Each run ends
// within the silence limit with status 2 and one line, never a crash and
// never a short list passed off as the desktop.
#include <gtest/gtest.h>

#include <time.h>

#include <string>
#include <vector>

#include "tests/process.h"
#include "tests/x11_desktop.h"

namespace {

const std::string proxyPath = X11_PROXY_PATH;

struct Proxy {
	Running process;
	std::string display;
};

Proxy
startProxy(const std::string &upstream, const std::string &change)
{
	Proxy p;
	p.process = startProgram(proxyPath, {"x11_proxy", upstream, change}, "");
	std::string line = waitForLine(p.process, "display ");
	EXPECT_FALSE(line.empty()) << "the proxy did not start";
	p.display = line.size() > 8 ? line.substr(8) : "";
	return p;
}

double
seconds()
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

const std::vector<std::string> managedWindows = {"N:Lower", "S:Caf\\xe9",
    "N:Upper"};
// Looked inside by a walk with no manager to place it.
const std::vector<std::string> framedWindows = {"FN:Framed Client",
    "N:Plain Top"};

struct LieCase {
	const char *change;
	bool underOpenbox;
	std::string why;	// after "winseek: display :N: "
	const char *reason;
};

const LieCase lieCases[] = {
	{"client-list", true, "a window list runs past the end of its reply",
	    "the client list's length is checked against its reply"},
	{"title", true, "a title runs past the end of its reply",
	    "so is a title's, before a byte of it is read"},
	{"root-children", true,
	    "the root's children run past the end of their reply",
	    "so is the count of the root's children"},
	{"frame-children", false,
	    "a window's children run past the end of their reply",
	    "and of a frame's, looked inside for its client"},
	{"client-ids", true, "a client's ids run past the end of their reply",
	    "X-Resource's count of ids"},
	{"client-id-length", true,
	    "a client's ids run past the end of their reply",
	    "and the length of each id's value"},
	{"sequence", true,
	    "a reply is missing: the server skipped it or answered out of sequence",
	    "a reply out of sequence is no empty desktop"},
	{"cut", true, "the connection was lost: connection refused or lost",
	    "a connection cut in the middle of a reply"},
	{"stall", true, "silent for 10 seconds",
	    "a server gone silent in the middle of the walk"},
	{"trickle", true, "silent for 10 seconds",
	    "a reply sent a byte now and then is as good as silence"},
	{"setup-vendor", true, "the connection setup runs past its end",
	    "the setup's counts are checked before anything walks them: "
	    "the vendor's name"},
	{"setup-screens", true, "the connection setup runs past its end",
	    "the screens"},
	{"setup-depths", true, "the connection setup runs past its end",
	    "a screen's depths"},
};

// Each lie a test of its own, so that those that wait out the silence
// limit wait side by side.
struct X11LyingServerRow : ::testing::TestWithParam<LieCase> {};

void
PrintTo(const LieCase &row, std::ostream *out)
{
	*out << row.reason;
}

TEST_P(X11LyingServerRow, EndsWithStatusTwoAndOneLine)
{
	const LieCase &c = GetParam();
	Windows windows = c.underOpenbox ? putWindows(openboxDisplay(),
	    managedWindows) : putWindows(bareDisplay(), framedWindows);
	Proxy proxy = startProxy(c.underOpenbox ? openboxDisplay() : bareDisplay(),
	    c.change);
	for (const std::vector<std::string> &args :
	    {std::vector<std::string>{}, {"-p", "Caf"}}) {
		double before = seconds();
		Finished f = runWinseek(proxy.display, args);
		EXPECT_LT(seconds() - before, 11.0);
		EXPECT_EQ(f.status, 2);
		EXPECT_EQ(f.err, "winseek: display " + proxy.display + ": " + c.why +
		    "\n");
		EXPECT_EQ(f.out, "");
	}
	finishProgram(&proxy.process);
	stopProgram(&windows.fixture);
}

INSTANTIATE_TEST_SUITE_P(X11LyingServer, X11LyingServerRow,
    ::testing::ValuesIn(lieCases),
    [](const ::testing::TestParamInfo<LieCase> &row) {
	std::string name = row.param.change;
	for (char &c : name)
		c = c == '-' ? '_' : c;
	return name;
    });

// A server whose every answer comes whole, but seconds after its
// question, and which takes more than the limit in all, is waited for:
// the limit is on each answer, not the run.
TEST(X11Silence, SlowServerThatKeepsAnsweringIsWaitedFor)
{
	Windows windows = putWindows(bareDisplay(), {"-n", "3000", "uN:Window "});
	Finished whole = runWinseek(bareDisplay(), {});
	ASSERT_EQ(whole.status, 0);
	Proxy proxy = startProxy(bareDisplay(), "slow");
	double before = seconds();
	Finished f = runProgram(winseekPath, {"winseek"}, proxy.display, 60);
	EXPECT_GT(seconds() - before, 10.0);
	EXPECT_EQ(f.status, 0) << f.err;
	EXPECT_TRUE(f.out == whole.out) << f.out.size() << " bytes of "
	    << whole.out.size();
	EXPECT_EQ(f.err, "");
	finishProgram(&proxy.process);
	stopProgram(&windows.fixture);
}

// The proxy itself changes nothing it is not asked to.
TEST(X11LyingServer, ATruthfulServerThroughTheProxyGivesTheSameAnswer)
{
	Windows managed = putWindows(openboxDisplay(), managedWindows);
	Proxy proxy = startProxy(openboxDisplay(), "none");
	for (const std::vector<std::string> &args : {std::vector<std::string>{},
	    {"-d", "-p", "Caf"}, {"-g", "zzz"}}) {
		Finished direct = runWinseek(openboxDisplay(), args);
		Finished proxied = runWinseek(proxy.display, args);
		EXPECT_EQ(proxied.out, direct.out);
		EXPECT_EQ(proxied.status, direct.status);
		EXPECT_EQ(proxied.err, "");
	}
	finishProgram(&proxy.process);
	stopProgram(&managed.fixture);
}

}
