/*
 * Turns a new binary UUID into text in the caller's array.
 */
#include "platform/crash/crash_id.h"

#include <uuid/uuid.h>

void CrashId_Make(char (&out)[kCrashIdBytes]) {
    uuid_t id;
    uuid_generate(id);
    uuid_unparse_lower(id, out);
}
