#pragma once

#include "platform/sanitizer_build.h"

// The address sanitizer's settings that every program of ours starts with, whatever the
// environment says. Included once per program, by the file that holds its main().
//
// The sanitizer's bookkeeping of dynamic thread-local blocks misreads the C library's thread
// vectors once enough libraries with thread-local storage are loaded (the GL driver, the TLS stack
// under libcurl), and its leak check at exit then crashes on a made-up range. Without the
// interception the leak check still scans every thread's stack and static TLS.
//
// The crash reports (platform/crash) install their own handlers for the signals the sanitizer
// catches (SIGSEGV, SIGBUS, SIGFPE, SIGILL): the sanitizer then steps aside, as long as it allows
// a program's own handlers, which is its default, stated here since the reports rely on it.
//
// The asan tree's undefined-behaviour checks end in a trap instruction rather than a call into
// UBSan's runtime with a record of the check: the sanitizer catches the SIGILL and prints the
// stack of the failed check, as it does for a fault. The one check that cannot trap, the dynamic
// type of a polymorphic object (vptr), calls the runtime, which is asked for the stack as well.
#if defined(KESTLE_ADDRESS_SANITIZER)
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0:allow_user_segv_handler=1:handle_sigill=1";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
#endif

// The thread sanitizer sees the GL driver's own threads (llvmpipe's rasteriser and its fences)
// through the pthread calls it intercepts but not the atomics they synchronise with, since the
// driver is not built with it; a flipped blit to the window makes it report the driver's fence
// mutex as raced. Reports of races whose accesses run through the driver are left out; races in
// our own code that no driver call is part of are still reported.
#if defined(KESTLE_THREAD_SANITIZER)
extern "C" const char* __tsan_default_suppressions() { return "race:swrast_dri.so\n"; }
#endif
