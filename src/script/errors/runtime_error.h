#pragma once

// Script-level misuse anywhere in the engine is reported here, printf-style. The report becomes
// the native exception `CVVTLException`, which the interpreter catches and turns into a script
// exception.
//
// This is the raising core only: the text is formatted into 1024 bytes (longer texts are cut to
// 1023 and end with a NUL) and thrown. Error capture, the composer's position and call-stack texts
// and the exception struct are added around it later; callers must already be ready for the
// report to return (it will, while errors are being captured) and go on with their default result.
void ReportRuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));

class CVVTLException {
public:
    static constexpr int kMessageBytes = 1024;

    explicit CVVTLException(const char* message);
    const char* Message() const { return m_message; }

private:
    char m_message[kMessageBytes];
};
