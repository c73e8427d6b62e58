/*
 * Has a child process ask for 2^62 bytes, which operator new cannot supply, and checks how it
 * exits.
 */
#include "app/standard_output.h"

#include <gtest/gtest.h>

#include <new>

#include "tests/sanitizers.h"

namespace {

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32) && !defined(WINSEEK_ASAN)
TEST(MemoryRunsOut, EndsTheRunWithStatusTwoAndOneLine)
{
	// The volatile pointer keeps the unused allocation from being optimised away.
	EXPECT_EXIT({
		endRunWhenMemoryRunsOut();
		void *volatile taken = ::operator new(size_t(1) << 62);
		(void)taken;
	}, testing::ExitedWithCode(2), "^winseek: out of memory\n$");
}
#endif

}
