#pragma once

#include <cstdint>
#include <vector>

class VMBuffer;

// A code's register program: its stack code translated once into ops over one register file, in
// which the call's locals, its arguments, constants and the stack's items are all named in place.
// The stack code's depth is static at each instruction (the stack check found one stack of items
// before each), so an item on the stack is named by where it lies: a temporary T(at) is the real
// stack item whose lowest byte lies `at` bytes below the stack pointer the code started with. An
// op that runs an instruction's own handler therefore finds the stack pointer from the depth alone,
// and the item it leaves lies where the ops after it read it.
//
// Pushes of a local, an argument or a constant emit nothing: they stay pending, and the instruction
// that consumes them names them as its operands. Wherever a pushed value must exist on the real
// stack (below an op's operands, before a branch, a call, a join or an instruction the
// program leaves to its handler) the pending pushes are written to their temporaries first, each by
// a move of its own, bottom first. An op's pending operands are always the pushes right before its
// own instruction, so where an op cannot take its operands (a local not set, an operand no number)
// the stack code from its resume pc to its own instruction runs as it stands, on a real stack that
// holds exactly the items the stack code would have: errors, their positions and the items an
// error releases are the stack code's. An operation whose result the next instruction stores into a
// local, or a comparison the next one branches on, is one op with it (no path joins between them).
//
// A code is not translated where its depth is not static or an instruction's stack effect is not
// fixed by its word: a with-block (its record takes 24 to 40 bytes), a try block (its handlers are
// entered by the unwinder, not by a branch), a variable access whose selector comes from the stack
// as a value the stack check did not know.

enum RegisterOpKind : uint8_t {
    REG_MOVE,          // T(destination) <- a: a pending push written to its temporary
    REG_ADD,           // T(destination) <- a op b ("set": its kind of comparison in `operation`)
    REG_SUB,
    REG_MUL,
    REG_MOD,
    REG_SET,
    REG_STORE,         // local slot `destination` <- a
    // An operation and the store of its result into a local after it (local slot `destination`).
    REG_ADD_STORE,
    REG_SUB_STORE,
    REG_MUL_STORE,
    REG_MOD_STORE,
    // A comparison and the "bt" or "bf" after it on its result: to op `target` where it holds (bt)
    // or does not (bf).
    REG_SET_BRANCH_TRUE,
    REG_SET_BRANCH_FALSE,
    REG_BRANCH,        // to op `target`
    REG_BRANCH_TRUE,   // to op `target` when a holds true (else on)
    REG_BRANCH_FALSE,
    REG_CALL_SCRIPT,   // the call by index, its arguments on the real stack; its result at T(destination)
    REG_RETURN,        // "ret" of the variable a
    REG_EXIT,
    REG_END,           // the code runs off its end (pc and instruction: the code's size and count)
    // The instruction by its own fast form on the real stack at `depth` (its handler where that
    // form would call it); or, `operation` not 0, a local's push and the instruction after it by
    // the fast form `operation` of the two (a member's read or write, an int32 index); or the mark
    // of a step the fast loop runs whole from the instruction (VM_RegisterStepMark); or, `operation`
    // FAST_STRING_APPEND_STEP, a string constant appended to a local: the local's push, the
    // constant's, the join and the store, as the fast loop's step runs them.
    REG_HANDLER,
    // A member of the struct a local or an argument holds updated by an add, a sub or a mul
    // (`operation` its word) and stored back into itself, `p.x = p.x + v`: the struct `a`, the
    // member `destinationId`, the right operand `b` (a local's, an argument's, a constant's value),
    // or, where `target` is not -1, the member `target` of the struct `b` holds (`p.x = p.x + p.vx`).
    // It stands for the instructions from the struct's push to the member's store, the stack as it
    // was before them.
    REG_MEMBER_UPDATE,
    REG_OP_KIND_COUNT
};

enum RegisterOperandKind : uint8_t {
    REG_OPERAND_NONE,
    REG_OPERAND_TEMP,     // T(index)
    REG_OPERAND_LOCAL,    // local slot `index` (vm_local_slots.h)
    REG_OPERAND_ARGUMENT, // argument `index` of the running call
    REG_OPERAND_INT32,    // an int32 item, `constant` its value
    REG_OPERAND_DOUBLE,   // a double item, `constant`
    REG_OPERAND_NUMBER,   // a variable holding the number `constant` (a constant and its "conv")
};

struct RegisterOperand {
    uint8_t kind = REG_OPERAND_NONE;
    uint8_t width = 0; // the bytes the item takes on the stack
    int32_t index = 0;
    // A local's variable id and the operand word that names it, for where the call keeps its
    // locals in their object (vm_local_slots.h) and the word's member hint finds it there.
    int32_t id = 0;
    int32_t word = 0;
    double constant = 0;
};

struct RegisterOp {
    uint8_t kind = REG_HANDLER;
    // The op stands for the instructions from `resumeInstruction` to `instruction`: the last one's
    // word, byte offset (the debugger, the step budget) and number; an error keeps the position of
    // the instruction that raises it, which its handler, run where the op cannot, gives it.
    uint32_t word = 0;
    int32_t pc = 0;
    int32_t instruction = 0;
    uint32_t operation = 0;   // an operation's word (a comparison's kind in its subcode)
    int32_t resumePc = 0;     // where the stack code takes over when the op cannot run its operands
    int32_t resumeInstruction = 0;
    int32_t depth = 0;        // the stack's bytes before the instruction at resumePc
    int32_t destination = -1; // a result's temporary, or the store's local slot
    int32_t destinationId = 0; // the store's local by its variable id and operand word, as an operand's
    int32_t destinationWord = 0;
    int32_t target = -1;      // a branch's op
    RegisterOperand a;        // the left operand (or the only one)
    RegisterOperand b;        // the right operand
};

// How each instruction of the code is accounted for in its program.
enum RegisterRole : uint8_t {
    REG_ROLE_UNREACHED, // no path from the code's start reaches it: nothing stands for it
    REG_ROLE_OPERAND,   // a push (or a constant's conversion) named as an operand of op `opOf`
    REG_ROLE_MOVED,     // a push written to its temporary by move `opOf`
    REG_ROLE_OP,        // op `opOf` runs it
    REG_ROLE_HANDLER,   // op `opOf` runs it by its handler
};

enum class RegisterRefusal : uint8_t {
    NONE,
    NOT_CHECKED,     // the code's stack was not checked from its start (no layouts)
    WITH_BLOCK,      // a with-block's record lies on the stack somewhere
    TRY_BLOCK,       // a try hook's handlers are entered by the unwinder
    UNKNOWN_EFFECT,  // an instruction takes items by a value the stack check did not know
    DEPTH_DISAGREES, // the translation's depth and the stack check's differ (a fault of either)
};

struct RegisterProgram {
    std::vector<RegisterOp> ops;
    std::vector<uint8_t> roleOf; // per instruction of the bytecode
    std::vector<int32_t> opOf;   // per instruction: the op it belongs to, -1 when unreached
    std::vector<int32_t> opAt;   // per instruction that paths meet at: the op a branch to it goes to, else -1
    int32_t entry = 0;           // the op the code starts with
    int32_t refusedAt = -1;      // (refused) the byte offset of the instruction that decided it
};

// Whether the fast form the fast loop gives an instruction is a step it runs whole that the
// program marks with an op of its own before the instruction (FAST_STEP_CHAIN where the code's
// chains are marked, the member's and the element's steps, self's field's and variable's updates):
// REG_HANDLER, its `operation` the form. (A self field's comparison and its branch,
// FAST_SELF_FIELD_BRANCH, is marked so too where no path joins inside it, though it is no step of
// slots and leads no chain.)
bool VM_RegisterStepMark(uint8_t form);

// Whether the code (its first `count` instructions) has such a step (a member's, an element's or
// one of self's), alone or
// in a chain of steps of slots: only then are its chains marked. (The program's own ops run a
// chain of locals and constants alone faster than the chain's loop.)
bool VM_RegisterMarksChains(const VMBuffer* buffer, int32_t count);

// Translates the code starting at byte `start` of the buffer, which VM_PrepareCode made ready from
// there. On refusal `program` says at which instruction.
RegisterRefusal VM_TranslateRegisterProgram(const VMBuffer* buffer, int32_t start, RegisterProgram* program);

// "with-block", "try block", ... for a refusal; "" for NONE.
const char* VM_RegisterRefusalText(RegisterRefusal refusal);
