#pragma once

struct VMFrame;

// Script-level misuse anywhere in the engine is reported here, printf-style. The report becomes
// the native exception `CVVTLException`, which the interpreter catches and turns into a script
// exception.
//
// This is the raising core only: the text is formatted into 1024 bytes (longer texts are cut to
// 1023 and end with a NUL) and thrown. Error capture, the composer's position and call-stack texts
// and the exception struct are added around it later; callers must already be ready for the
// report to return (it will, while errors are being captured) and go on with their default result.
void ReportRuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The interpreter's form, for errors of the instruction running in `frame`. Raised the same way;
// once errors can be captured it will end the frame's code at the next instruction instead.
void ReportRuntimeErrorInFrame(VMFrame* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A script reference error (an unset value where one is needed). Raised as a runtime error with
// the text until script exceptions carry their own error classes.
void ReportReferenceError(const char* format, ...) __attribute__((format(printf, 1, 2)));

class CVVTLException {
public:
    static constexpr int kMessageBytes = 1024;

    explicit CVVTLException(const char* message);
    const char* Message() const { return m_message; }

private:
    char m_message[kMessageBytes];
};
