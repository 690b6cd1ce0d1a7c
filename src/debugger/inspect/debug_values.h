#pragma once

#include <cstdint>

class CVObjectBase;
class DebugReply;
class RefDynamicArrayOfRValue;
struct RValue;

// Script values as the debugger reads them. A value is its whole kind word, then by the kind (the
// low 28 bits; a word with any of bits 24 to 27 set carries nothing more): numbers and bools an
// f64; strings their text ("<null>" for none); int32 an s32; pointers, int64 and refs the u64 as
// stored; arrays the u64 handle of the array, objects the u64 handle and the s32 object kind (0 for
// none). Handles come from the link's table (debug_handles.h): no address is ever sent to be read
// back. Every other kind is the kind word alone.
void Debug_WriteValue(DebugReply& reply, const RValue* value);

// A number-like value's number (number, bool, int32, int64), 0 for any other kind: how the
// records read built-in variables that may be undefined.
double Debug_NumberOf(const RValue* value);

// The members of an object whose value is set: u32 count, then per member its s32 id and value.
// Inline slots count by their index, the member map's by their key.
void Debug_WriteVariableList(DebugReply& reply, CVObjectBase* holder);

// A variable list written as its variables are visited: the count goes in when it is finished.
struct DebugListWriter {
    explicit DebugListWriter(DebugReply& reply);
    // (A CallLevelLocalVisitor: `context` is the writer.)
    static void Add(int32_t id, const RValue* value, void* context);
    void Finish();
    DebugReply& reply;
    int32_t countAt;
    uint32_t count = 0;
};

// A struct's members for command 8: u32 count, then per member its name and value, for the struct
// and every object up its prototype chain (except the prototype all instances share and method
// objects). A member that is not undefined is read as a script reads it, so a getter's member
// shows the getter's result. Without members, the count 0 alone.
void Debug_WriteStruct(DebugReply& reply, CVObjectBase* object, bool withMembers);

// An array's items for command 12: u32 length (0 without item storage), u32 0, u32 length, then
// each item.
void Debug_WriteArrayItems(DebugReply& reply, const RefDynamicArrayOfRValue* array);
