// Whether the test is built with AddressSanitizer, whose allocator answers
// for memory itself, before any handler or cap of the program's can.
#ifndef WINSEEK_TESTS_SANITIZERS_H
#define WINSEEK_TESTS_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__)
#define WINSEEK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WINSEEK_ASAN 1
#endif
#endif

#endif
