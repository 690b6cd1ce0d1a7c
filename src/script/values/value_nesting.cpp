/*
 * Builds the shared error message for walks that reach VALUE_NESTING_LIMIT.
 */
#include "script/values/value_nesting.h"

#include "script/errors/runtime_error.h"

void ReportNestingTooDeep(const char* what) {
    ReportRuntimeError("%s: values nested deeper than %d levels", what, VALUE_NESTING_LIMIT);
}
