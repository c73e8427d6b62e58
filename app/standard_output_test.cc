#include "app/standard_output.h"

#include <gtest/gtest.h>

#include <new>

namespace {

// AddressSanitizer answers a request it cannot meet itself, before any
// handler is asked.
#if defined(__SANITIZE_ADDRESS__)
#define WINSEEK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WINSEEK_ASAN 1
#endif
#endif

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32) && !defined(WINSEEK_ASAN)
TEST(MemoryRunsOut, EndsTheRunWithStatusTwoAndOneLine)
{
	EXPECT_EXIT({
		endRunWhenMemoryRunsOut();
		void *volatile taken = ::operator new(size_t(1) << 62);
		(void)taken;
	}, testing::ExitedWithCode(2), "^winseek: out of memory\n$");
}
#endif

}
