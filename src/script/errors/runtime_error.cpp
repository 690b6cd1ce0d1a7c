#include "script/errors/runtime_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Each report formats its text and throws; the argument list is ended before the throw.
#define KESTLE_RAISE_FORMATTED(format)                                                                                 \
    do {                                                                                                               \
        char text[CVVTLException::kMessageBytes];                                                                      \
        va_list arguments;                                                                                             \
        va_start(arguments, format);                                                                                   \
        std::vsnprintf(text, sizeof text, format, arguments);                                                          \
        va_end(arguments);                                                                                             \
        throw CVVTLException(text);                                                                                    \
    } while (false)

CVVTLException::CVVTLException(const char* message) {
    std::snprintf(m_message, sizeof m_message, "%s", message != nullptr ? message : "");
}

void ReportRuntimeError(const char* format, ...) { KESTLE_RAISE_FORMATTED(format); }

void ReportRuntimeErrorInFrame(VMFrame*, const char* format, ...) { KESTLE_RAISE_FORMATTED(format); }

void ReportReferenceError(const char* format, ...) { KESTLE_RAISE_FORMATTED(format); }
