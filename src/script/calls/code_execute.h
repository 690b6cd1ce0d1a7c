#pragma once

#include <cstdint>

class CCode;
class CVObjectBase;
struct RValue;

// The one entry through which engine code runs compiled code (scripts, the global initialisation
// code, creation code, timeline moments, extension callbacks). A code entry with bytecode runs on
// the interpreter with the interpreter's current arguments (the running script call's, if any);
// one without bytecode, or an empty one, runs nothing. Runtime errors inside the run are raised as
// script exceptions; they never turn into a false result. `flag` is kept for the callers' sake and
// changes nothing.
bool Code_Execute(CVObjectBase* self, CVObjectBase* other, CCode* code, RValue* result, bool flag);
// The same entry under the name the global initialisation code, room start, game end and action
// code use.
bool Code_ExecuteChecked(CVObjectBase* self, CVObjectBase* other, CCode* code, RValue* result, bool flag);
// The same entry with the `argumentCount` values at `arguments` as its arguments (copied into its
// own), for `Script_Execute`.
bool Code_ExecuteWithArguments(CVObjectBase* self, CVObjectBase* other, CCode* code, RValue* result,
                               int32_t argumentCount, RValue* arguments);

// The code execution switch: on by default; "-oldexec" turns it off, and then `Code_Execute`
// succeeds at once without running anything.
void Code_SetExecution(bool on);
bool Code_ExecutionOn();
