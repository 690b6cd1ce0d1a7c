#include "script/builtins_internal.h"
#include "system/system_registrars.h"

// The general engine family. Its own names (OS queries, virtual keys, hashing, video...) join
// after the script runtime's internal entries, whose indexes this registration fixes.
void RegisterCorvelFunctions() { RegisterInternalFunctions(); }
