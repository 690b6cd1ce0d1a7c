#include "script/builtins_families.h"

// The string and array families are written apart; until their files replace this one, none of
// their names has a routine and the registrar registers them as not available.
BuiltinFn StringFamily_Find(const char*) { return nullptr; }
BuiltinFn ArrayFamily_Find(const char*) { return nullptr; }
