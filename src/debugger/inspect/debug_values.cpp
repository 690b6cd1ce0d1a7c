/*
 * Turns script values, variable lists, structs and arrays into the words of a debugger reply. The
 * list, struct and array writers all pass their items to Debug_WriteValue, which sends an array or
 * object as a handle and does not go into its items, so a structure that contains itself cannot
 * recurse. Where the number of entries is unknown at the start, a zero count is written, its
 * offset kept, and the count patched in after the entries.
 */
#include "debugger/inspect/debug_values.h"

#include <cstring>

#include "debugger/link/debug_link.h"
#include "debugger/link/debug_packets.h"
#include "script/calls/variable_names.h"
#include "script/debug/call_levels.h"
#include "script/gc/object_base.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

constexpr uint32_t kKindMarkBits = 0x0F000000;
// A prototype chain longer than this is taken to be a loop.
constexpr int32_t kChainLimit = 1000;

// An object without a class name is not skipped. The chain walk leaves out the members of a
// matched object but still goes on to its prototype.
bool SkippedPrototype(const CVObjectBase* object) {
    const char* name = object->m_className;
    return name != nullptr && (std::strcmp(name, "[[Instance]]") == 0 || std::strcmp(name, "[[Method]]") == 0);
}

} // namespace

void Debug_WriteValue(DebugReply& reply, const RValue* value) {
    const uint32_t word = value->kind;
    reply.U32(word);
    // The kind word has already gone out, so the debugger sees the mark bits although no payload
    // follows.
    if ((word & kKindMarkBits) != 0) return;
    switch (word & 0x0FFFFFFF) {
    case KIND_NUMBER:
    case KIND_BOOL:
        reply.F64(value->real);
        break;
    case KIND_STRING:
        reply.String(RValue_GetText(value));
        break;
    case KIND_ARRAY:
        reply.U64(DebugLink().handles.HandleOf(value->arr));
        break;
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        reply.U64(static_cast<uint64_t>(value->i64));
        break;
    case KIND_OBJECT:
        reply.U64(DebugLink().handles.HandleOf(value->obj));
        reply.S32(value->obj != nullptr ? value->obj->m_kind : 0);
        break;
    case KIND_INT32:
        reply.S32(value->i32);
        break;
    default:
        break;
    }
}

double Debug_NumberOf(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return value->real;
    case KIND_INT32:
        return value->i32;
    case KIND_INT64:
        return static_cast<double>(value->i64);
    default:
        return 0.0;
    }
}

void Debug_WriteVariableList(DebugReply& reply, CVObjectBase* holder) {
    DebugListWriter list(reply);
    Object_VisitSetVariables(holder, DebugListWriter::Add, &list);
    list.Finish();
}

void Debug_WriteStruct(DebugReply& reply, CVObjectBase* object, bool withMembers) {
    const int32_t countAt = reply.Position();
    reply.U32(0);
    if (!withMembers || object == nullptr) return;
    uint32_t count = 0;
    int32_t depth = 0;
    // Skipped objects use up depth too, because continue still runs the loop's step. Holders are
    // written nearest first and names are not compared, so a member set on both the struct and its
    // prototype appears twice and adds 2 to the count.
    for (CVObjectBase* holder = object; holder != nullptr && depth < kChainLimit;
         holder = holder->m_prototype, ++depth) {
        if (holder->m_propertyMap == nullptr || SkippedPrototype(holder)) continue;
        for (auto& entry : *holder->m_propertyMap) {
            RValue* slot = entry.value;
            if (RValue_Kind(slot) == KIND_UNSET) continue;
            reply.String(Variable_GetName(0, entry.key));
            if (RValue_Kind(slot) == KIND_UNDEFINED) {
                Debug_WriteValue(reply, slot);
            } else {
                RValue read;
                RValue_InitUndefined(&read);
                // The struct asked for is passed here, not the holder, even when the slot was
                // found further up the chain.
                RValue_GetElement(&read, slot, object, ARRAY_INDEX_NONE, false, false);
                Debug_WriteValue(reply, &read);
                RValue_SetUndefined(&read);
            }
            ++count;
        }
    }
    reply.PatchU32(countAt, count);
}

void Debug_WriteArrayItems(DebugReply& reply, const RefDynamicArrayOfRValue* array) {
    // A negative length becomes 0 before the cast, which would otherwise turn -1 into 4294967295
    // items.
    const uint32_t length = array->m_items != nullptr && array->m_length > 0 ? static_cast<uint32_t>(array->m_length) : 0;
    reply.U32(length);
    reply.U32(0);
    reply.U32(length);
    for (uint32_t i = 0; i < length; ++i) Debug_WriteValue(reply, &array->m_items[i]);
}

// The offset is taken in the initialiser list, before the body writes the placeholder, so it
// points at the placeholder itself. Until Finish runs, the count in the reply stays 0.
DebugListWriter::DebugListWriter(DebugReply& into) : reply(into), countAt(into.Position()) { reply.U32(0); }

void DebugListWriter::Add(int32_t id, const RValue* value, void* context) {
    auto* list = static_cast<DebugListWriter*>(context);
    list->reply.S32(id);
    Debug_WriteValue(list->reply, value);
    ++list->count;
}

void DebugListWriter::Finish() { reply.PatchU32(countAt, count); }
