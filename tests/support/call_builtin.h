#pragma once

#include <string>
#include <vector>

#include "script/values/value.h"

class CVObjectBase;

// Calls the built-in of that name in the table (after `RegisterFixtureBuiltins`) with the
// arguments, self and other, its name set as the running built-in's; answers its result, which
// starts undefined. A name missing from the table fails the test and answers undefined.
RValue CallBuiltin(const char* name, std::vector<RValue> arguments, CVObjectBase* self = nullptr,
                   CVObjectBase* other = nullptr);

// The number a built-in answers (a result of another kind fails the test).
double CallBuiltinReal(const char* name, std::vector<RValue> arguments);
// The message of the runtime error a built-in raises, or "" when it raises none.
std::string CallBuiltinError(const char* name, std::vector<RValue> arguments);
// The same error's long message, as its exception struct carries it (the head that says where it
// happened, then the message).
std::string CallBuiltinLongError(const char* name, std::vector<RValue> arguments);
