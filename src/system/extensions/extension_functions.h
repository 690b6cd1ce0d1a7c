#pragma once

#include <cstdint>

class CVObjectBase;
struct RValue;

// The functions of the game's extension packages, as the built-in function table finds them:
// function index 500,000 + id. Names and argument counts come from the EXTN chunk
// (extension_packages.h); the calls go to the libraries the packages were prepared with
// (extension_lifetime.h).

// The id of the extension function of that name, or -1.
int32_t Extension_FindFunction(const char* name);
// The argument count of an extension function, or -100 for an id that names none.
int32_t Extension_GetArgCount(int32_t id);
// Calls extension function `id` through its library with the arguments; its answer goes into
// `result`. False, with the result untouched, for an id no library function holds (a script
// file's function, an id of the reserved package, an id beyond the tables or before the packages
// were prepared). A function whose definition failed answers the number 0.
bool Extension_CallFunction(CVObjectBase* self, CVObjectBase* other, int32_t id, int32_t argumentCount,
                            RValue* arguments, RValue* result);
// The same by function index (500,000 + id).
bool Extension_CallById(CVObjectBase* self, CVObjectBase* other, int32_t index, int32_t argumentCount,
                        RValue* arguments, RValue* result);
