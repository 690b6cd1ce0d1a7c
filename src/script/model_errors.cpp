/*
 * Passes each message as an argument to a fixed "%s" format, so percent signs in it print
 * literally.
 */
#include "script/model_errors.h"

#include "script/errors/runtime_error.h"

void ThrowReferenceError(const char* message) { ReportReferenceError("%s", message); }

void ThrowRangeError(const char* message) { ReportRuntimeError("%s", message); }

void ThrowSyntaxError(const char* message) { ReportRuntimeError("%s", message); }

void ThrowUnimplemented() { ThrowReferenceError("unimplemented function"); }
