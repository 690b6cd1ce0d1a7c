/*
 * Rebuilds what each running script call sees: its code, position, self, other, arguments and
 * locals. VM_WalkCallLevels goes from the current frame outward; for each frame CollectActivation
 * gathers all levels before the first is shown to the visitor. A caller's state starts as a copy
 * of its callee's and is then corrected from the call header, so levels have to be built innermost
 * first. CallLevel_VisitLocals lists the locals of a finished level, from their object or from
 * their slots.
 */
#include "script/debug/call_levels.h"

#include <vector>

#include "script/calls/code_entry.h"
#include "script/gc/object_base.h"
#include "script/values/value.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_local_slots.h"

namespace {

// At most this many headers are read per activation: a longer chain than the call depth allows
// is damage.
constexpr int32_t kLevelLimit = 1 << 16;

void NameSlots(CallLevelState& level, const VMBuffer* buffer, int32_t slotBase) {
    level.slots = nullptr;
    level.slotIds = nullptr;
    level.slotCount = 0;
    // A locals object takes precedence over slots, and a negative base means the level has none.
    // In these cases the cleared fields above stand and the level shows no slots.
    if (level.locals != nullptr || slotBase < 0 || buffer == nullptr || g_VM.LocalStack == nullptr) return;
    level.slots = VM_LocalSlotsAt(slotBase);
    level.slotIds = buffer->m_localIds;
    // Without ids the slots cannot be named, so the count stays 0 and CallLevel_VisitLocals never
    // indexes the null id array.
    level.slotCount = buffer->m_localIds != nullptr ? buffer->m_localSlotCount : 0;
}

const RValue* ArgumentsAbove(const VMCallHeader* header) {
    if (header == nullptr) return nullptr;
    // A call's arguments begin directly after its header, whose size depends on the form of the
    // call.
    return reinterpret_cast<const RValue*>(reinterpret_cast<const uint8_t*>(header) + VM_HeaderBytes(header));
}

// One level of an activation, its locals' slots not yet named.
struct RawLevel {
    CallLevelState state;
    int32_t slotBase;
    const VMBuffer* buffer; // the bytecode that numbered the level's slots
};

void CollectActivation(const VMFrame* frame, int32_t activation, std::vector<RawLevel>& levels) {
    levels.clear();
    RawLevel own{};
    own.state = CallLevelState{.code = frame->code,
                               .pc = frame->currentPc,
                               .self = frame->self,
                               .other = frame->other,
                               .arguments = frame->arguments,
                               .argumentCount = frame->argumentCount,
                               .locals = frame->locals,
                               .slots = nullptr,
                               .slotIds = nullptr,
                               .slotCount = 0,
                               .activation = activation,
                               .activationCall = true};
    own.slotBase = frame->slots != nullptr ? frame->slotBase : -1;
    own.buffer = frame->buffer;
    levels.push_back(own);
    const VMCallHeader* header = frame->header;
    for (int32_t i = 0; i < frame->nestedCalls && i < kLevelLimit && header != nullptr; ++i) {
        if (!VM_IsCallHeader(header) || header->code == nullptr) break;
        // This reference is good until the push_back below, which may move the elements, so
        // changes to the callee must come before it.
        RawLevel& callee = levels.back();
        RawLevel caller{};
        caller.state = callee.state;
        caller.state.code = header->code;
        caller.state.pc = header->pc;
        caller.state.argumentCount = header->argumentCount;
        // The header in hand describes the caller but was made by the caller's own call to the
        // callee. The caller's arguments therefore lie above the next header outward, the one made
        // when the caller itself was called.
        caller.state.arguments = ArgumentsAbove(VM_CallerHeader(header));
        caller.state.activationCall = false;
        caller.buffer = header->code->m_bytecode;
        caller.slotBase = callee.slotBase;
        // A header that saved state overrides the copied self, other, locals and slot base. A slot
        // call replaces just the locals and the base. In any other case the caller keeps the
        // callee's values.
        if (VM_HeaderSavesState(header)) {
            const VMCallSaved* saved = VM_HeaderSaved(header);
            caller.state.self = saved->self;
            caller.state.other = saved->other;
            caller.state.locals = saved->locals;
            caller.slotBase = saved->slotBase;
        } else if (VM_CallMarker(header) == kSlotCallMarker) {
            caller.state.locals = nullptr;
            caller.slotBase = header->callerSlotBase;
        }
        // With no header further out there is no place to read arguments from, so the count is
        // cleared to match the null pointer.
        if (caller.state.arguments == nullptr) caller.state.argumentCount = 0;
        // A short call's callee runs in its caller's locals only because its code names none: it
        // shows none, as it would had the call been full.
        if (VM_CallMarker(header) == kShortCallMarker) {
            // The caller copied these two values above, so clearing them now takes the locals from
            // the callee alone. Done before the copy, it would lose them for both.
            callee.state.locals = nullptr;
            callee.slotBase = -1;
        }
        levels.push_back(caller);
        header = VM_CallerHeader(header);
    }
    // Naming waits until the whole chain is read, because a short call's header can still take the
    // locals away from a level already in the list.
    for (RawLevel& level : levels) NameSlots(level.state, level.buffer, level.slotBase);
}

} // namespace

void VM_WalkCallLevels(CallLevelVisitor visit, void* context) {
    std::vector<RawLevel> levels;
    int32_t activation = 0;
    for (const VMFrame* frame = g_VM.CurrentVMFrame; frame != nullptr; frame = frame->outer, ++activation) {
        CollectActivation(frame, activation, levels);
        for (const RawLevel& level : levels) {
            // A false answer ends the walk across all activations, not just the current one. The
            // state passed lives in the reused vector, so a visitor that needs it later has to
            // copy it.
            if (!visit(level.state, context)) return;
        }
    }
}

void Object_VisitSetVariables(CVObjectBase* holder, CallLevelLocalVisitor visit, void* context) {
    if (holder->m_inlineValues != nullptr) {
        // Both limits apply: the count may not lead the loop past the storage that the capacity
        // describes.
        for (uint32_t id = 0; id < holder->m_inlineCount && id < holder->m_inlineCapacity; ++id) {
            const RValue* slot = &holder->m_inlineValues[id];
            if (RValue_Kind(slot) != KIND_UNSET) visit(static_cast<int32_t>(id), slot, context);
        }
    }
    if (holder->m_propertyMap != nullptr) {
        for (auto& entry : *holder->m_propertyMap) {
            if (RValue_Kind(entry.value) != KIND_UNSET) visit(entry.key, entry.value, context);
        }
    }
}

void CallLevel_VisitLocals(const CallLevelState& level, CallLevelLocalVisitor visit, void* context) {
    if (level.locals != nullptr) {
        Object_VisitSetVariables(level.locals, visit, context);
        return;
    }
    for (int32_t i = 0; i < level.slotCount; ++i) {
        if (RValue_Kind(&level.slots[i]) != KIND_UNSET) visit(level.slotIds[i], &level.slots[i], context);
    }
}
