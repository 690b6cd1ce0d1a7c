#pragma once

#include <cstddef>

class SignalSafeSink;
class SignalSafeWriter;

// The process's own state as the kernel shows it under /proc/self, read and written without
// allocating (raw directory reads, readlink, read and write only), for a report made inside a
// signal handler.

// The native stack of the calling thread, one frame a line as the C library's
// backtrace_symbols_fd writes it (at most 64 frames). The writer is flushed first.
void CrashProcess_WriteBacktrace(SignalSafeWriter& out);
// The first unwinding loads the unwinder's library, which may allocate: called once at
// installation so that the handler's own call does not.
void CrashProcess_PrepareBacktrace();

// Each open descriptor and what it refers to, one "N -> TARGET" a line, in the kernel's order.
void CrashProcess_WriteDescriptors(SignalSafeWriter& out);
// Each thread of the process, one "ID NAME" a line.
void CrashProcess_WriteThreads(SignalSafeWriter& out);
// The file's bytes as they are (for /proc/self/maps and /proc/self/status); false when it cannot
// be opened.
bool CrashProcess_CopyFile(SignalSafeWriter& out, const char* path);

// The path the descriptor's file has now (what readlink of /proc/self/fd/N says); false, with
// `out` empty, when it cannot be read or does not fit.
bool CrashProcess_FinalPath(int fd, char* out, size_t capacity);
