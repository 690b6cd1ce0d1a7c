#pragma once

#include <cstdint>

class CVObjectBase;
struct RValue;

// The functions of the game's extension packages, as the built-in function table finds them:
// function index 500,000 + id. Names and argument counts come from the EXTN chunk
// (extension_packages.h); calling into native libraries is not built yet.

// The id of the extension function of that name, or -1.
int32_t Extension_FindFunction(const char* name);
// The argument count of an extension function, or -100 for an id that names none.
int32_t Extension_GetArgCount(int32_t id);
// Calls extension function `id` with the arguments; its result goes into `result`. A call raises
// the runtime error "<name> is not available yet" until native libraries can be called; an id
// that names no function raises "call to non-existent extension function <id>".
void Extension_CallFunction(CVObjectBase* self, CVObjectBase* other, int32_t id, int32_t argumentCount,
                            RValue* arguments, RValue* result);
