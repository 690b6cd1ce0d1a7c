#pragma once

#include <cstdint>

#include "script/values/value.h"

// The struct a runtime error carries: class "CVVTLException", a prototype of its own (class
// "[[CVVTLException]]", no prototype, a "toString" member) and the members "message",
// "longMessage", "script", "line" and "stacktrace" (an array of the call-stack lines, innermost
// first). Takes ownership of the lines (each freed with MemoryManager_Free, the array itself not).
RValue MakeExceptionObject(const char* message, const char* longMessage, const char* script, int32_t line,
                           char** lines, int32_t lineCount);

// Whether the value is such a struct (or one that a catch re-threw).
bool IsExceptionStruct(const RValue& value);
