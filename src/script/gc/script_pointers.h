#pragma once

#include <cstdint>

#include "script/values/value.h"

class CVObjectBase;
class RefDynamicArrayOfRValue;

// Where a ptr value may reach memory. A script makes a ptr value from any number it likes, so no
// ptr is trusted as an address: one reaches an object only when it names a live object of the
// collector's table or an object the engine registered for script use, a value slot only when it
// lies on an element of a live array, and a routine is called only when the engine registered it
// for that use. Every other ptr is refused with the runtime error of a reference to a missing
// object ("Unable to get object for index %d\n", the ptr's low 32 bits).
//
// The registry of engine records is one pointer set, address -> kind. What registers into it:
// native property objects register their getter and setter (`CreateNativeProperty`); engine code
// that gives an accessor's function object a "[[Call_Cpp_Builtin]]" routine registers the routine;
// an engine object outside the collector's table that scripts may hold as a ptr registers itself
// and takes itself out before it goes; the platform's handles that scripts are given register
// while what they name lives.

enum class ScriptRecordKind : uint8_t {
    Object,          // an engine object outside the collector's table
    AccessorRoutine, // a "[[Call_Cpp_Builtin]]" routine: void (self, other, value)
    PropertyRoutine, // a native property's getter or setter (`CompiledCodeFn`)
    FrameHandle,     // a frame's page entry handed to scripts (sprite_get_texture, font_get_texture)
    NativeHandle,    // a handle of the platform's (window, graphics context) handed to a script only to
                     // pass on to native code: never an object, a slot or a routine of the engine
};

void ScriptRecords_Add(const void* address, ScriptRecordKind kind);
void ScriptRecords_Remove(const void* address);
bool ScriptRecords_Has(const void* address, ScriptRecordKind kind);

// The object a ptr value names, or null (after the error) when it names none. Null for the null
// ptr, without an error.
CVObjectBase* ScriptPointer_Object(const RValue* value);
// The same test without a report: a live object of the table or a registered object.
bool ScriptPointer_IsLiveObject(const void* address);

// The value slot a ptr value names (an element of a live array, as element reads for writing lend
// them), or null (after the error) when it names none. `holder`, when given, receives the array
// whose element it is.
RValue* ScriptPointer_Slot(const RValue* value, RefDynamicArrayOfRValue** holder = nullptr);

// Element reads for writing note the slot they lend and its array, so that the check of the ptr
// that comes back finds the array at once rather than by a walk of the table.
void ScriptPointer_NoteSlot(const RefDynamicArrayOfRValue* array, const RValue* slot);

// The refusal itself, for callers that find a ptr unusable on their own.
void ScriptPointer_ReportMissing(const void* address);

// The registry emptied and the notes forgotten.
void ScriptPointers_Reset();
