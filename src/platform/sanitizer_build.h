#pragma once

// Which sanitizer this code is compiled under, said the same way by both compilers: GCC defines
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang answers __has_feature instead (the asan tree
// and the fuzz tree are built with clang).
#if defined(__SANITIZE_ADDRESS__)
#define KESTLE_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define KESTLE_THREAD_SANITIZER 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(KESTLE_ADDRESS_SANITIZER)
#define KESTLE_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer) && !defined(KESTLE_THREAD_SANITIZER)
#define KESTLE_THREAD_SANITIZER 1
#endif
#endif
