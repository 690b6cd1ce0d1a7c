#pragma once

#include <cstdint>

struct BuiltinVariableField;
struct RefString;
struct RegisterLoopProgram;
struct VMRegisterStep;
struct VMFrame;
struct VMStackLayouts;

// The bytecode of one code object, or of code the debugger sends. The interpreter pre-decodes
// it on first run into a handler per instruction and an instruction number per word (see
// vm_predecode.h), and checks the stack along every path from the code's start (see
// stack_check.h); until then the arrays are null and the depth is -1.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);

class VMBuffer {
public:
    VMBuffer(uint8_t* data, int32_t size) : m_size(size), m_data(data) {}
    // Gives up the pre-decoded arrays, then frees the bytecode unless it lies inside the package
    // image or the debug-symbol file, which own it.
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Drops this buffer's hold on the pre-decoded arrays of its bytecode: every buffer of one
    // bytecode address shares one set, which the last buffer to let go frees (and with it the
    // cache entry). The pointers become null, the depth -1 and the buffer's own layouts go.
    // Nothing happens to a buffer never pre-decoded.
    void ReleasePredecoded();

    int32_t m_size;
    uint8_t* m_data;
    VMHandler* m_handlers = nullptr; // one per instruction in bytecode order, then a null entry
    int32_t* m_wordMap = nullptr;    // per word: the instruction starting there, or -1; then 0
    uint8_t* m_stackForms = nullptr; // per instruction: how the stack check read it (stack_check.h)
    int32_t m_stackDepth = -1;       // the most bytes the code's items take, once checked from its start
    // The items before each instruction, as the check from this code's start found them
    // (stack_layouts.h); null until then. Each code has its own: codes sharing a bytecode start
    // at different instructions.
    VMStackLayouts* m_stackLayouts = nullptr;
    // The locals that "push.l" and the stores into a local name, numbered in order of first use
    // (vm_local_slots.h): per word, the slot of the local an operand word names, or -1; per slot,
    // the local's variable id.
    int32_t* m_localSlotAt = nullptr;
    int32_t* m_localIds = nullptr;
    int32_t m_localSlotCount = 0;
    // Per instruction: the form the fast loop may run it in (vm_fast_ops.h).
    uint8_t* m_fastOps = nullptr;
    // Per word: the instance field (builtin_variables.h) that a read or write of a built-in
    // variable of self names in the operand word, or null.
    const BuiltinVariableField** m_instanceFieldAt = nullptr;
    // Per instruction: the three-address step of a translated run starting there
    // (register_steps.h), where its fast form is a step's.
    VMRegisterStep* m_registerSteps = nullptr;
    // Per word: for the operand word of a member read or write of the value on the stack, where in
    // a struct's property map the last lookup from there found the member (-1: nowhere yet); the
    // next one tries that place first (Variable_OwnSlotHinted).
    int32_t* m_memberHintAt = nullptr;
    // Every instruction of the bytecode leaves the call's locals, self and other alone and asks
    // for no locals object (constants, plain argument reads, operations, branches, returns and
    // calls by index): a call of its code may run in its caller's state (a short call, vm_call_entry.h).
    bool m_keepsCallerState = false;
    // No instruction of the bytecode opens or closes a with-block, the only instructions that
    // change a call's self and other: a call of its code ends in its caller's self and other,
    // which its header need not keep (a slot call, vm_call_entry.h).
    bool m_keepsSelf = false;
    // No instruction of the bytecode may write one of the running call's own arguments (a store
    // into the argument scope or an argument, by name or through the built-in variables, a read
    // that starts an element write of one, a store whose scope the stack names, a call of anything
    // but a script by index): a call of its code whose arguments held no reference as it began
    // finds none as it returns, and need not read their kinds to release them.
    bool m_keepsArguments = false;
    // Per word: for the operand word of a string constant's push, the string its first run made,
    // which every later run shares (one reference is the array's own); null until then.
    RefString** m_stringAt = nullptr;
    // The code's register program (register/register_loop.h), while the register form is switched
    // on and the code could be translated; null otherwise, and the fast loop runs it as it stands.
    RegisterLoopProgram* m_registerProgram = nullptr;
};

// The member hint of the operand word at `operand` of the buffer's bytecode, or null when the
// buffer has none or the operand lies outside its bytecode.
inline int32_t* VMBuffer_MemberHint(const VMBuffer* buffer, const uint8_t* operand) {
    if (buffer == nullptr || buffer->m_memberHintAt == nullptr || operand < buffer->m_data) return nullptr;
    const auto offset = operand - buffer->m_data;
    return offset < buffer->m_size ? &buffer->m_memberHintAt[offset >> 2] : nullptr;
}

// The shared string of the string constant whose operand word is at `operand`, or null when the
// buffer has no such array or the operand lies outside its bytecode.
inline RefString** VMBuffer_StringConstant(const VMBuffer* buffer, const uint8_t* operand) {
    if (buffer == nullptr || buffer->m_stringAt == nullptr || operand < buffer->m_data) return nullptr;
    const auto offset = operand - buffer->m_data;
    return offset < buffer->m_size ? &buffer->m_stringAt[offset >> 2] : nullptr;
}

// The writing form: instruction words and operands are appended at the write position, and the
// storage (owned, from the memory manager) doubles whenever an append would not fit. `m_size` is
// the capacity.
class VMWriteBuffer final : public VMBuffer {
public:
    explicit VMWriteBuffer(int32_t capacity);

    void AppendWords(const uint32_t* words, int32_t count);
    void AppendWord(uint32_t word) { AppendWords(&word, 1); }
    void AppendFloat(float value);
    void AppendDouble(double value); // two words, low word first
    void AppendInt64(int64_t value);
    void AppendBool(int32_t value); // one word holding the value's low byte
    // Room for `bytes` more bytes at the write position, which moves past them; the reserved
    // bytes are returned for the caller to fill.
    uint8_t* Reserve(int32_t bytes);

    int32_t Written() const { return static_cast<int32_t>(m_writePosition - m_data); }

    uint8_t* m_writePosition;

private:
    void MakeRoom(int64_t bytes);
};
