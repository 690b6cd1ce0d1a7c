/*
 * Takes and gives back the chunk that holds the locals of running calls, and turns one call's
 * slots into a locals object on demand. The chunk and its fill mark are shared through g_VM. The
 * change is one-way for a call: its frame then has no slots, and later requests return the same
 * object.
 */
#include "script/vm/calls/vm_local_slots.h"

#include "script/calls/code_entry.h"
#include "script/gc/collector.h"
#include "script/gc/object_base.h"
#include "script/package/package_data.h"
#include "script/values/value.h"
#include "script/vm/calls/vm_calls.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/vm_buffer.h"

// Must not be null: VM_PushLocalSlots answers null for lack of room, and VM_FrameLocals takes null
// slots as locals not kept in slots.
RValue* VM_NoLocalSlots() {
    static RValue none;
    return &none;
}

RValue* VM_TakeLocalStack() {
    g_VM.LocalStack = reinterpret_cast<RValue*>(VMStack_TakeChunk());
    return g_VM.LocalStack;
}


void VM_GiveLocalStackBack() {
    if (g_VM.LocalStack == nullptr || g_VM.LocalStackTop != 0) return;
    VMStack_GiveChunk(reinterpret_cast<uint8_t*>(g_VM.LocalStack));
    g_VM.LocalStack = nullptr;
}

CVObjectBase* VM_FrameLocals(VMFrame* frame) {
    if (frame->slots == nullptr) return frame->locals;
    // The object the call would have made as it began: an activation's of the package's size,
    // a script call's of its code's.
    const int32_t capacity = frame->nestedCalls > 0 ? frame->code->m_locals : g_Package.localVariableCount;
    CVObjectBase* locals = CreateLocalsObject(capacity);
    const int32_t count = VM_LocalSlotCount(frame);
    const int32_t* ids = frame->buffer->m_localIds;
    for (int32_t i = 0; i < count; ++i) {
        RValue* slot = &frame->slots[i];
        if (RValue_Kind(slot) == KIND_UNSET) continue;
        RValue* member = locals->GetSlot(ids[i]);
        *member = *slot; // moved: the slot keeps no reference
        // Otherwise VM_PopLocalSlots would release a reference that the object now holds.
        RValue_InitUnset(slot);
        if (RValue_Kind(member) == KIND_OBJECT && member->obj != nullptr) GC_WriteBarrier(locals, member->obj);
    }
    frame->slots = nullptr;
    frame->slotBase = -1;
    frame->locals = locals;
    frame->localsFlag = 0;
    return locals;
}
