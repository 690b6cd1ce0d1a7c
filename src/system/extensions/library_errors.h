#pragma once

#include <cstdarg>
#include <exception>

// Runtime errors raised on a native library's behalf. A library's frames have no unwinding
// contract with the engine, so nothing is ever thrown through them: on the thread that calls into
// libraries (the script thread), inside a call, the first error is held and raised by the caller
// once the library has returned, and the routine the library called gives its neutral result; on
// any other thread (a library's own) the error's line is printed on the error console instead.

// One call into a library on the script thread: `DLL_Call`, the entry point, the hand-over.
// Calls nest; the thread that makes them is the script thread from then on.
class LibraryCallScope {
public:
    LibraryCallScope();
    ~LibraryCallScope();
    LibraryCallScope(const LibraryCallScope&) = delete;
    LibraryCallScope& operator=(const LibraryCallScope&) = delete;
};

// Whether this thread is inside a library call.
bool LibraryErrors_InsideCall();
// Whether this thread is some other than the one that calls into libraries (false before any call).
bool LibraryErrors_ForeignThread();

// The report of a routine a library calls, printf-style: held, printed or raised as the header says
// (raised at once only on the script thread outside any library call, where no library frame is
// in the way). While errors are captured only the pending flag is set, as for any report.
void LibraryErrors_Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LibraryErrors_ReportList(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// Keeps the exception being handled when this thread is inside a library call (the first one
// held stays; later ones are dropped) and answers true; false when the caller is to rethrow it.
bool LibraryErrors_HoldCurrent();
// After a library returned (its scope closed): raises the held error, if any, and forgets it;
// inside an outer library call it stays held for that call's caller.
void LibraryErrors_RaiseHeld();
// Whether an error is held (for the tests' benefit and the outermost scope's check).
bool LibraryErrors_Holding();

// Runs a routine a library called: an error it raises is held (and `neutral` answered) inside a
// library call, else passed on.
template <typename Result, typename Body> Result LibraryErrors_Guard(Result neutral, Body body) {
    try {
        return body();
    } catch (...) {
        if (!LibraryErrors_HoldCurrent()) throw;
        return neutral;
    }
}
template <typename Body> void LibraryErrors_GuardVoid(Body body) {
    try {
        body();
    } catch (...) {
        if (!LibraryErrors_HoldCurrent()) throw;
    }
}
