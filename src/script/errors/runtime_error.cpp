#include "script/errors/runtime_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

CVVTLException::CVVTLException(const char* message) {
    std::snprintf(m_message, sizeof m_message, "%s", message != nullptr ? message : "");
}

void ReportRuntimeError(const char* format, ...) {
    char text[CVVTLException::kMessageBytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    throw CVVTLException(text);
}
