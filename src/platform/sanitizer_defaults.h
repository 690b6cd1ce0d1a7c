#pragma once

// The address sanitizer's settings that every program of ours starts with, whatever the
// environment says. Included once per program, by the file that holds its main().
//
// The sanitizer's bookkeeping of dynamic thread-local blocks misreads the C library's thread
// vectors once enough libraries with thread-local storage are loaded (the GL driver, the TLS stack
// under libcurl), and its leak check at exit then crashes on a made-up range. Without the
// interception the leak check still scans every thread's stack and static TLS.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
