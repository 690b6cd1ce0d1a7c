#pragma once

#include <cstdint>

class CCode;
class CVObjectBase;
class VMBuffer;
struct RValue;

// What each running script call sees, innermost first, whatever form of call made it: a full
// call's header keeps its caller's self, other and locals above it; a short call's caller runs in
// the same state as its callee; a slot call's caller keeps self and other and its locals in slots
// (the header says where). The levels of each activation from `CurrentVMFrame` outward: its own
// current call, then the callers its headers name, stopping at its base header.
struct CallLevelState {
    const CCode* code;
    int32_t pc; // the current instruction for an activation's own call, else the caller's next one
    CVObjectBase* self;
    CVObjectBase* other;
    const RValue* arguments; // null with no arguments
    int32_t argumentCount;
    // The locals: their object when the call keeps one; else its slots of the locals stack, named
    // by the ids of `slotIds` (from the bytecode that numbered them: a short call's caller's); else none.
    CVObjectBase* locals;
    const RValue* slots;
    const int32_t* slotIds;
    int32_t slotCount;
    int32_t activation; // 0 for the innermost activation, counting outward
    bool activationCall; // the activation's own current call (no header names it)
};

// `visit` answers false to end the walk. A header without its marker ends the walk (the stack is
// not read past damage).
using CallLevelVisitor = bool (*)(const CallLevelState& level, void* context);
void VM_WalkCallLevels(CallLevelVisitor visit, void* context);

// Each set local of a level: its variable id and value, from its object's inline slots and member
// map or from its slots.
using CallLevelLocalVisitor = void (*)(int32_t id, const RValue* value, void* context);
void CallLevel_VisitLocals(const CallLevelState& level, CallLevelLocalVisitor visit, void* context);

// The same for an object's variables: inline slots by their index, then the member map by key.
void Object_VisitSetVariables(CVObjectBase* holder, CallLevelLocalVisitor visit, void* context);
