#pragma once

#include <cstdint>

class CVObjectBase;
struct RValue;

// Calls a function value from native code (callbacks of the engine, array built-ins, the
// unhandled-exception handler). `function` is a method or function value, or a number naming a
// built-in or a script, which then becomes a method value. The result is released and set
// undefined first. A compiled routine is called with the argument pointers; a script or built-in
// function with copies of the arguments (references taken), released after the call however it
// ends, so the caller's values are never given away. A value that is no function reports
// "argument is not a method, unable to call".
void Call_Method(CVObjectBase* self, CVObjectBase* other, RValue* result, int32_t argumentCount, RValue* function,
                 RValue** arguments);
