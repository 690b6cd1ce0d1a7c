#pragma once

#include <cstdarg>

#include "script/values/value.h"

struct VMFrame;

// Script-level misuse anywhere in the engine is reported here, printf-style. The text (cut to 1023
// bytes) goes to the error composer, which adds where the error happened (the event, the source
// line, the script call stack), builds the exception struct and raises the native exception
// `CVVTLException` carrying it; script try/catch can catch it, and uncaught it ends the game.
//
// While errors are being captured a report only sets the pending-error flag and returns, so
// callers must be ready for it to return and go on with their default result (built-ins set it
// with the value helpers' `RValue_SetRealAndReport` and `RValue_SetStringAndReport`).
void ReportRuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments in a list (which the caller ends), for reports made on another
// function's behalf.
void ReportRuntimeErrorList(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// The interpreter's form, for errors of the instruction running in `frame`: it sets the
// pending-error flag at once; while errors are captured it ends the frame's code after the current
// instruction (pc at the end, no pending calls counted) and returns.
void ReportRuntimeErrorInFrame(VMFrame* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A script reference error (an unset value where one is needed): a "ReferenceError" error object
// with the formatted message is thrown as a script exception (`ThrowReferenceError`). Returns
// only while errors are captured and no script handler takes it.
void ReportReferenceError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Composes the texts for `message` and raises `CVVTLException`. Never returns.
[[noreturn]] void BuildRuntimeError(const char* message);

// Error capture: while set, reports only set the pending-error flag.
extern bool ErrorCaptureFlag;
extern bool ErrorPendingFlag;

// Captures errors for its lifetime and puts both flags back after; `Failed` tells whether a
// report was made meanwhile.
class ErrorCaptureScope {
public:
    ErrorCaptureScope() : m_capture(ErrorCaptureFlag), m_pending(ErrorPendingFlag) {
        ErrorCaptureFlag = true;
        ErrorPendingFlag = false;
    }
    ~ErrorCaptureScope() {
        ErrorCaptureFlag = m_capture;
        ErrorPendingFlag = m_pending;
    }
    ErrorCaptureScope(const ErrorCaptureScope&) = delete;
    ErrorCaptureScope& operator=(const ErrorCaptureScope&) = delete;
    bool Failed() const { return ErrorPendingFlag; }

private:
    bool m_capture;
    bool m_pending;
};

// The native exception: the thrown script value (for runtime errors the exception struct) and,
// for engine code and tests, the short message it was raised with.
class CVVTLException {
public:
    static constexpr int kMessageBytes = 1024;

    // A runtime error without a struct (the value stays undefined).
    explicit CVVTLException(const char* message);
    // A thrown value; `message` is the short text that engine code shows for it.
    CVVTLException(const char* message, const RValue& value);
    CVVTLException(const CVVTLException& other);
    CVVTLException& operator=(const CVVTLException& other);
    ~CVVTLException();

    const char* Message() const { return m_message; }
    const RValue& Value() const { return m_value; }
    // A connected debugger paused the game on this error and it counts as ignored: the code it
    // ended is abandoned and the game goes on (no handler runs, nothing ends).
    bool IgnoredByDebugger() const { return m_ignoredByDebugger; }
    void SetIgnoredByDebugger() { m_ignoredByDebugger = true; }

private:
    char m_message[kMessageBytes];
    RValue m_value;
    bool m_ignoredByDebugger = false;
};
