#pragma once

#include "script/values/value.h"

// Whether a value can be called later: a method value, or a number naming a registered built-in
// function (0 up) or a loaded script (100000 + script index). Engine records that keep a script
// callback across frames test it with this and keep the value alive through their proxy object.
bool ResolveCallable(const RValue* value);
