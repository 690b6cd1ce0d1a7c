#pragma once

#include <cstdint>

#include "script/values/value.h"
#include "script/vm/calls/vm_frame.h"

class CVObjectBase;

// What the variable instructions share: the decoded variable reference, how a target value taken
// from the stack names an object, and the flag that silences unresolvable targets.

// One variable reference, with the pieces it popped from the stack.
struct VMVariableRef {
    int32_t id;
    int32_t selector;
    int32_t arrayIndex; // ARRAY_INDEX_NONE when none was popped
    bool forWrite;      // bit 28: a read that starts a nested element write
    bool grow;          // bits 31 and 28: that read also grows the array
    bool selectorPopped; // bit 29 clear: the selector came from the stack
};

// Reads the reference of the instruction (its operand word, or the word alone), popping the array
// index and then the selector when the reference says so. Answers the stack pointer past them.
uint8_t* VM_ReadVariableRef(uint32_t word, const uint8_t* operand, uint8_t* stack, VMVariableRef* ref);

// A selector popped from the stack names a target value (-9) or a container and key (-10) on the
// stack only where the stack check saw it pushed as that constant (stack_check.h): anywhere else
// the items it would take are not there. Such a selector is reported and, should the report
// return, names nothing.
void VM_CheckPoppedSelector(VMFrame* frame, VMVariableRef* ref);

// The own slot of the member that the operand word at `operand` of the running code names, of a
// struct taken from the stack, through the word's member hint (Variable_OwnSlotHinted).
RValue* VM_StructMemberSlot(CVObjectBase* object, int32_t id, const uint8_t* operand, const VMFrame* frame);

// The name messages give a variable.
const char* VM_VariableName(const VMVariableRef& ref);

// debug_event "VMBadRefsIgnore" and "VMBadRefsCrash": whether a target that names nothing
// (undefined, unset) reads as undefined and is written to silently instead of being reported.
extern bool VM_IgnoreBadReferences;

// The object a non-object target value names: the value read as an int32 and taken as a selector
// or an instance id; null when it names nothing.
CVObjectBase* VM_ObjectOfTarget(const RValue& target, VMFrame* frame, int32_t* number);

// The member name a key of the stack-member selector stands for: the key converted to a string
// by the script conversion (a number 3 names "3", a struct whatever its "toString" gives). `Name`
// is null when the conversion failed (it reported why, or a struct's "toString" gave no text);
// the converted text is released with the key.
class VMMemberKey {
public:
    explicit VMMemberKey(const RValue& key);
    ~VMMemberKey();
    VMMemberKey(const VMMemberKey&) = delete;
    VMMemberKey& operator=(const VMMemberKey&) = delete;
    const char* Name() const { return m_name; }

private:
    RValue m_text;
    const char* m_name = nullptr;
};

// The id of the built-in variable "argument_relative"; "argument" and "argument0".. follow it.
int32_t VM_ArgumentRelativeId();
// The argument number that the argument selector names, with the array index that is left over;
// -1 when the id names no argument.
int32_t VM_ArgumentNumber(int32_t id, int32_t* arrayIndex);

// The selector of the local scope: the first object from the call's locals along the scope links
// whose inline count is above id - 100000 and whose slot of the id holds a set value; null when
// there is none.
RValue* VM_LocalScopeSlot(VMFrame* frame, int32_t id, CVObjectBase** holder);

// The object of the argument scope `depth` levels out from the call's locals (depth 1 and more):
// the scope object's slot 0 holds an object whose slot 1 holds the one with the arguments. Null
// when the chain is shorter (`chainTooShort` set) or a slot holds no object.
CVObjectBase* VM_ArgumentScopeHolder(VMFrame* frame, int32_t depth, bool* chainTooShort);
