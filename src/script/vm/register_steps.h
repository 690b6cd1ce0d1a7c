#pragma once

#include <cstdint>

class CCode;

// Runs of stack instructions that only move numbers between a call's locals, its arguments and
// constants are translated, when the fast loop's forms are chosen, into one three-address step
// each: the operands are named where they live (a local's slot, an argument's number, a constant
// already a double), the result goes straight to the local the run's store names, or decides the
// run's branch, whose target is resolved to its byte offset and instruction number. The stack
// code stays the input: a step stands in the array beside its first instruction, which keeps its
// byte offset and number, and the other instructions of the run keep their own forms (a branch
// may land on them). Where the operands are not what the step takes (a local not a number, no
// local slots, a comparison with NaN, the branch that pumps the window messages), the first
// instruction runs in the form it had before the translation, so errors, their positions, the
// debugger and the step budget see the stack code.
//
// The shapes translated (A and B each a local's push or an argument's, X and Y either that or a
// constant's push, op one of add, sub, mul and mod, ending in the store into local C):
//   A, X, op, store              C = A op X
//   A, X, op, Y, op2, store      C = (A op X) op2 Y
//   A, B, X, op, op2, store      C = A op2 (B op X)
// and each of them with "set" and "bt" or "bf" in place of the last operation and the store: the
// branch taken when the comparison is true (bt) or false (bf). A store step that a "b" follows
// takes that branch too. The shapes with an inner operation, and A, B, op, may also end with the
// last operation: their result is pushed (or stored where the next instruction stores it, as the
// operations of the fast loop do). The inner operation's result is a temporary the stack code
// would have pushed; nothing else sees it. An argument, a constant and add, sub or mul, its result
// pushed with no store after it, is a step of the scaled shape (STEP_SHAPE_SCALED).

enum VMStepSource : uint8_t {
    STEP_SOURCE_LOCAL,    // a slot of the call's locals
    STEP_SOURCE_ARGUMENT, // an argument of the running call (argument scope, depth 0)
    STEP_SOURCE_CONSTANT, // the step's constant
    // A member of the struct a local holds, read where it lives: a member step's (below) right
    // operand, `right` the byte offset of the local's push from the run's first instruction.
    STEP_SOURCE_MEMBER,
    // An element of the array a local holds: an element step's (below) right operand, `right` the
    // byte offset of the element's read from the run's first instruction, its index the local
    // the step names as its inner operand.
    STEP_SOURCE_ELEMENT,
};

enum VMStepShape : uint8_t {
    STEP_SHAPE_PLAIN,       // left op right
    STEP_SHAPE_INNER_LEFT,  // (left inner X) op right, X the inner operand
    STEP_SHAPE_INNER_RIGHT, // left op (right inner X)
    // left * constant + innerConstant, pushed: an argument and a constant added, subtracted or
    // multiplied ("n - 1" as the next call's argument), the operation folded into the two
    // constants (a + K: 1 and K; a - K: 1 and -K; a * K: K and -0, which leaves every product as
    // it is), so that the step chooses none. No other step reads a step of this shape.
    STEP_SHAPE_SCALED,
};

// Where a call's callee starts: its first instruction's index and the bytes the call needs.
struct VMCalleePlace {
    int32_t index;
    int32_t room;
};

struct VMRegisterStep {
    // A script call's instruction (FAST_CALL_SCRIPT) is never part of a run, so its step keeps,
    // in the operands' place, what its fast form found out about the script it names, once
    // (vm_call_entry.h): the code, its first instruction's index, the bytes the call needs below
    // the stack and the way it is made. It stands while `calleeStamp` equals the interpreter's
    // `CallStamp` (vm_frame.h; 0: never found out).
    union {
        double constant = 0;    // the right operand when it is a constant
        CCode* callee;
    };
    union {
        double innerConstant = 0; // the inner operation's operand when it is a constant
        VMCalleePlace calleeAt;
    };
    union {
        uint32_t calleeStamp = 0;
        // A step the loop of steps of locals and constants runs (slotCode set): the byte offset,
        // in the steps' array, of the step after its run. That loop moves to it by this one load
        // (VM_LinkSlotSteps), where the instruction index would cost a load, an add and a shift
        // before the next step's code could be read.
        uint32_t nextAt;
    };
    uint32_t operation = 0;     // the operation's instruction word ("set" keeps its comparison there)
    uint32_t innerOperation = 0; // the inner operation's word
    int32_t left = 0;           // the left operand's local slot or argument number
    int32_t right = 0;          // the right operand's local slot, when it is a local
    int32_t inner = 0;          // the inner operation's operand's local slot or argument number
    union {
        int32_t destination = -1; // the local slot the result goes to (a store step)
        // A script call's: the index of the step of its arguments (FAST_CALL_ARGUMENTS) where that
        // step writes them all, whose `callForm` the call's callee decides (VM_LearnCallSite); else -1.
        int32_t argumentsIndex;
    };
    // The same locals by their variable ids, where the call keeps its locals in its locals object,
    // and the operand words naming them (whose member hints find them in the object's map).
    int32_t leftId = 0;
    int32_t rightId = 0;
    int32_t destinationId = 0;
    int32_t innerId = 0;
    int32_t leftWord = 0;
    int32_t rightWord = 0;
    int32_t innerWord = 0;
    int32_t destinationWord = 0;
    // A branch step: the byte offset it leads to and the instruction starting there. A script
    // call's (a slot call with locals): the most the locals stack's top and the slots of the
    // locals of running calls (vm_frame.h) may be as its call begins, for its callee's slots and
    // locals to fit (each a bound less what the callee takes, so that one comparison tests it).
    union {
        int32_t targetPc = 0;
        int32_t calleeSlotTopLimit;
    };
    union {
        int32_t targetIndex = 0;
        int32_t calleeLocalsLimit;
    };
    int32_t length = 0;         // the bytes of the run
    uint8_t span = 0;           // the instructions of the run
    uint8_t form = 0;           // the fast form of the operation (FAST_ADD ... FAST_SET)
    union {
        uint8_t innerForm = 0; // and of the inner one (FAST_ADD ... FAST_MOD)
        // A call's arguments' step (FAST_CALL_ARGUMENTS): the form its call goes on in,
        // FAST_CALL_SCRIPT_PLAIN where the step writes every argument of the call and its callee
        // makes a short call and writes none of them (the call's step names this one:
        // `argumentsIndex`), else FAST_CALL_SCRIPT.
        uint8_t callForm;
    };
    uint8_t shape = STEP_SHAPE_PLAIN;
    uint8_t leftSource = STEP_SOURCE_LOCAL;
    uint8_t rightSource = STEP_SOURCE_CONSTANT;
    uint8_t innerSource = STEP_SOURCE_CONSTANT;
    bool pushes = false;         // the run ends with its operation: its result is pushed
    bool branchWhenTrue = false; // a branch step: "bt" (else "bf")
    union {
        bool backward = false; // a branch step leading back (or to itself)
        // A store step of the general form that the push step reading its local follows: it takes
        // that step too (`jumps` set besides: VM_TakePushesIntoStores).
        bool takesPush;
    };
    // A store step that a "b" follows (a loop's increment, the end of an if's branch): the step
    // takes that branch too, to the byte offset and instruction it leads to.
    bool jumps = false;
    bool jumpsBackward = false;
    int32_t jumpPc = 0;
    int32_t jumpIndex = 0;
    // A remainder by a constant whole divisor of int32's range (one or more), as the operation or
    // the inner operation ("i % 3"): the dividend alone decides the way it is computed (else 0).
    int32_t wholeDivisor = 0;
    int32_t innerWholeDivisor = 0;
    // A member step: the byte offset, from the run's first instruction, of the local's push that
    // names the struct whose member takes the result; 0 where it is the left operand's own member.
    // An element write step: the byte offset of the element's write.
    union {
        int32_t destinationAt = 0;
        // A store, branch or count step the loop of steps of locals and constants runs: the byte
        // offset, in the steps' array, of the step its branch leads to (its own, or the "b" it
        // takes in), as `nextAt` for the run's end.
        int32_t branchAt;
    };
    // The fast form the first instruction of the run had before its translation: it runs in that
    // form whenever the step cannot be taken.
    uint8_t fallback = 0;
    // The form of its operation where the step reads locals and constants alone
    // (FAST_STEP_STORE_ADD ... FAST_STEP_BRANCH_GREATER), else 0.
    uint8_t slotForm = 0;
    // And its code in the loop of such steps (slot_steps.h): 1 + its operation's place among
    // those forms times the three shapes, plus its shape; for a loop's count step (below), 31 +
    // the place of the comparison it leads to among CMP_LESS ... CMP_GREATER; for an element
    // step, kSlotElementCode and its kind (below); 0 for every other instruction.
    uint8_t slotCode = 0;
    union {
        uint8_t calleeWay = 0; // a script call's
        // A branch step: bit r set where its branch is taken with the difference of its operands
        // in region r of the tolerance (StepRegion: 0 below it, 1 within, 2 above), the comparison
        // and "bt" or "bf" folded into one mask (VM_TakenRegions).
        uint8_t takenRegions;
    };
    // An element step whose operands the call's slots hold: the slot of the local holding the
    // array (else -1).
    int32_t arraySlot = -1;
};
// Held at 128 bytes (the compiler pads the rest): a step's place in its array is then its index
// shifted, which every step's dispatch computes.
static_assert(sizeof(VMRegisterStep) == 128, "a step is 128 bytes");

// A loop's count step: a store step of locals and constants C = C + K or C - K (K a constant) that
// takes the "b" after it to a branch step of locals and constants comparing C with a constant or
// a local ("i += 1" and the test at the loop's top). Its form is FAST_STEP_COUNT where it is no
// FAST_STEP_CHAIN: the branch step is taken with it, with no dispatch between them
// (step_operations.h, SlotCountStep); where C holds no number, the general store step runs it.
// Its `innerConstant` (a plain step's is free) is what it adds: K, or -K. (K is no NaN, whose sign
// the negation would change.)
constexpr uint8_t kSlotCountCode = 31;

// An element step (below) whose value, index, array and result are locals the call's slots hold
// runs in the loop of steps of locals and constants too: a read's code is kSlotElementCode + its
// operation's place among FAST_ADD ... FAST_MOD, a write's kSlotElementCode + 4. Where the array
// must grow, or anything else is not what the step takes, the loop stops at it and the fast loop
// runs it in its own form.
constexpr uint8_t kSlotElementCode = kSlotCountCode + 6;

// An element update (below) whose index, array and value are locals the call's slots hold or a
// constant runs in that loop too, its code kSlotUpdateCode + its operation's place among FAST_ADD
// ... FAST_MOD; so does a member step of the struct a slot's local holds, updated by a slot's local
// or a constant or another such member and stored back into the same member, kSlotMemberCode +
// the same place. Where
// anything is not what the step takes there, the loop stops at it and the fast loop runs it in its
// own form.
constexpr uint8_t kSlotUpdateCode = kSlotElementCode + 5;
constexpr uint8_t kSlotMemberCode = kSlotUpdateCode + 4;

// A string append (below) to a local the call's slots hold runs in that loop too, its code
// kSlotAppendCode. Where the local holds no string with a text, or the constant has no shared
// string yet, the loop stops at it and the fast loop runs it in its own form.
constexpr uint8_t kSlotAppendCode = kSlotMemberCode + 4;

// A self field update and a self variable update (below) of self's field or variable by a local
// the call's slots hold or a constant run in that loop too, their codes kSlotSelfFieldCode and
// kSlotSelfVariableCode + their operation's place among FAST_ADD ... FAST_MOD (self and the code's
// tables found through the running activation, g_VM.CurrentVMFrame). Where anything is not what
// the step takes there, the loop stops at it and the fast loop runs it in its own form.
constexpr uint8_t kSlotSelfFieldCode = kSlotAppendCode + 1;
constexpr uint8_t kSlotSelfVariableCode = kSlotSelfFieldCode + 4;

// An element write of an int32 constant pushed as a number, a[I] = K ("a[i] = 0"), of slots alone
// (VM_TranslateElementSteps): a step only that loop runs, its code kSlotConstantWriteCode. The
// constant's push keeps its own form (FAST_CONSTANT_VARIABLE), which runs it wherever the loop
// does not take the step.
constexpr uint8_t kSlotConstantWriteCode = kSlotSelfVariableCode + 4;

// Whether a step is a loop's count step.
inline bool VM_IsCountStep(const VMRegisterStep& step) {
    return step.slotCode >= kSlotCountCode && step.slotCode < kSlotElementCode;
}

// Member steps: runs that update a member of the struct a local holds, in place,
//   M, X, op, store into member N       N = M op X
// M a member read (a local's push and "push" of the member named in the word), X a local's push,
// an argument's, an int32 constant's or another member read, op one of add, sub, mul and mod, and
// the store a local's push and "pop" of a member ("p.x = p.x + 1", "p.y = p.y + p.x"). The step
// reads M and X where they live and writes N where it lives: no value is pushed or popped. Where a
// struct, a member or an operand is not what the fast forms take (fast_forms.h's
// LocalStructMember), the first instruction runs in its own form (FAST_LOCAL_MEMBER_PUSH).
// `left` names the local's slot (-1: none), `leftId` the member and `leftWord` the operand word of
// its read, whose member hint finds it (for the loop of steps: kSlotMemberCode); where X is
// another member read, `inner`, `innerId` and `innerWord` name it the same way.
// `fast` holds the forms chosen so far, `forms` each instruction's form alone; the first
// instruction of each run translated becomes FAST_MEMBER_STEP, its step in `steps`.
void VM_TranslateMemberSteps(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                             const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps);

// Element steps: runs that read or write an element of the array a local holds, in place, its
// index a local converted to an int32 ("a[i]"):
//   A, I, conv, element read, op, store into local C     C = A op a[I]   ("s += a[i]")
//   V, I, conv, element write                            a[I] = V        ("a[i] = v")
// A and V a local's push or an argument's, op one of add, sub, mul and mod. The step reads its
// operands and writes its result where they live, as the fast forms of the element read and write
// do (fast_loop.cpp); where they would not take them, the first instruction runs in its own form.
// The first instruction of each run becomes FAST_ELEMENT_READ_STEP or FAST_ELEMENT_WRITE_STEP.
// An int32 constant's push and conversion, I, conv, element write, I and the array locals with
// slots, is a step of the loop of steps of locals and constants alone (kSlotConstantWriteCode).
void VM_TranslateElementSteps(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                              const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps);

// Element updates: runs that update an element of the array a local holds, in place, its index a
// local converted to an int32, in either of the compiler's two ways:
//   I, conv, dup.i 0, element read, V, op, pop.i.v element write        a[I] = a[I] op V  ("a[i] += v")
//   I, conv, element read, V, op, I, conv, element write                 ("a[i] = a[i] + v")
// (the compound assignment copies the index, reads the element with one copy and writes the
// result, on top, with the other), V a local's push, an argument's or a constant's, op one of add,
// sub, mul and mod, the reads and the writes naming the same array local and index local. The
// step reads the index, the element and V where they live and writes the element in place, under
// the element read's and the element write's own conditions (a number element in range of an
// array it may write in place: neither shared nor fixed); where they do not hold, the first
// instruction runs in its own form (FAST_LOCAL_INT32). `inner` names the index local, `right` V,
// `destinationAt` the byte offset of the element read from the run's first instruction. The first
// instruction of each run becomes FAST_ELEMENT_UPDATE_STEP.
void VM_TranslateElementUpdates(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                                const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps);

// Self field updates: a variable of self that is a float field of an instance, a local's push, an
// argument's or a double constant's, an operation (add, sub, mul or mod) and the store into such a
// field ("x += spd", "hp = hp - d"), as one step:
//   F, V, op, pop into G            G = F op V
// read and written where they live, as the fast forms of the field's push and pop read and write
// them (self an instance, no rollback session running); where that does not hold, or V is no
// number, the first instruction runs in its own form (FAST_PUSH_SELF_FIELD). An int32 constant's
// run is FAST_SELF_FIELD_CONSTANT_OPERATION's already. `right` names V, `destinationAt` the byte
// offset of the store from the run's first instruction. The first instruction of each run becomes
// FAST_SELF_FIELD_STEP.
void VM_TranslateSelfFieldSteps(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                                const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps);

// Self variable updates: a variable of self that is no built-in, a local's push, an argument's or a
// constant's, an operation (add, sub, mul or mod) and the store back into the same variable
// ("hp -= d", "x += spd" where x is self's own), as one step:
//   S, V, op, pop into S            S = S op V
// The variable's slot is found as the push finds it (self's own, not its prototype's), through the
// member hint of the push's operand word, kept from one run to the next; the number is written
// into it as the store writes it. Where self is no object, the variable is one of an instance's
// built-ins, self's slot holds no number, V is none, or a rollback session or the managed objects'
// checks run (the store asks them), the first instruction runs in its own form (FAST_PUSH_SELF).
// `leftId` names the variable, `leftWord` the push's operand word, `right` V. The first
// instruction of each run becomes FAST_SELF_VARIABLE_STEP.
void VM_TranslateSelfVariableSteps(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                                   const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps);

// String appends: a string constant joined to the string a local holds and stored back into it
// ("s = s + "ab""), as one step:
//   S, K, add.s.v, store into S
// S a local's push, K a string constant's push. The step writes the constant's text after the
// local's text where the local holds the string's only reference and its block has room
// (RefString_Append), else into a new string that replaces it; where the local holds no string
// with a text, or the constant has no shared string yet, the first instruction runs in its own
// form. The first instruction of each run becomes FAST_STRING_APPEND_STEP, `left` naming the local
// and `right` the byte offset of the constant's operand from the run's first instruction.
void VM_TranslateStringAppends(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                               const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps);

// Call arguments: the pushes of one to three values right before a script call by index (its fast
// form FAST_CALL_SCRIPT), each a local's, an argument's or a constant's (an int32 or a double with
// its conversion to a variable), as one step:
//   V2, V1, V0, call            the callee's arguments 0, 1 and 2 written where the pushes put them
// (the values nearest the call, where a call takes more). The step writes each value into the
// stack slot its push would have taken (the callee's arguments in place, or the operands of a call
// its handler makes), then dispatches the call's own form (going to it directly made GCC's layout of
// the fast loop cost more than the dispatch). V0 is named by
// the step's left operand, V1 by its right, V2 by its inner one; a constant's value is `constant`
// (V0), `innerConstant` (V1) or, whole in int32's range, `inner` (V2: a double that is not is no
// part of the run). `destinationAt` holds the bytes the values take, `callForm` the form the call
// goes on in: FAST_CALL_SCRIPT, until the call finds, where the values are all its arguments (its
// step names the run's then, `argumentsIndex`), that its callee makes a short call and writes none
// of them: then FAST_CALL_SCRIPT_PLAIN, which tells the call that none holds a reference. Where a local is not set, an
// argument is missing or a value holds a reference (or anything else the pushes' own forms would
// not take), the first instruction runs in its own form, so errors, their positions, the debugger
// and the step budget see the stack code. The first instruction of each run becomes
// FAST_CALL_ARGUMENTS.
void VM_TranslateCallArguments(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                               const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps);

// Translates the runs of a bytecode's instructions into steps. `offsets` holds each instruction's
// byte offset (`count` of them), `forms` the fast form each would have alone (vm_fast_ops.h: a
// breakpoint's is none, so no run covers an armed breakpoint), `fast` the forms chosen so far,
// whose entries for the first instructions of translated runs become a step's form (the step in
// `steps` at the same index): one of the forms of its operation where it reads only locals and
// constants (VM_StepForm), else FAST_STEP_STORE, FAST_STEP_BRANCH or FAST_STEP_PUSH; a step of
// locals and constants that leads into two more of them, FAST_STEP_CHAIN. Entries of `steps` not
// starting a run are left as they are.
void VM_TranslateSteps(const uint8_t* code, int32_t size, const int32_t* offsets, int32_t count,
                       const int32_t* wordMap, const int32_t* slotAt, const uint8_t* forms, uint8_t* fast,
                       VMRegisterStep* steps);

// Fills `nextAt` and `branchAt` of each step the loop of steps of locals and constants runs, from
// its span and the index its branch leads to. Run last on the steps every translation above has
// chosen (whichever choice of the forms made them).
void VM_LinkSlotSteps(int32_t count, VMRegisterStep* steps);

// A store step into local C of the general form (FAST_STEP_STORE, no "b" after it) that a push
// step (FAST_STEP_PUSH) of C and an argument added, subtracted or multiplied follows, its result
// pushed ("var t = a + b; return t - c;"), takes that step in: the fast loop runs the push step
// right after the store, the number stored as its left operand, with no dispatch or read of C
// between them; where the argument is no number, the push step runs in its own form. The store step is marked `takesPush` and `jumps` (which only the
// general store step's form reads of such a step, and tests first: a store step that takes
// neither costs nothing more). Run on the forms and steps every translation above has chosen.
void VM_TakePushesIntoStores(int32_t count, const uint8_t* fast, VMRegisterStep* steps);

// The regions of the difference of a comparison's operands (StepRegion) where a branch on it is
// taken: the comparison `kind` (CMP_LESS ... CMP_GREATER) true there, or false where the branch is
// a "bf" (`whenTrue` false).
uint8_t VM_TakenRegions(uint32_t kind, bool whenTrue);

// The form of a step: its operation's own where the operands are all locals or constants and the
// operation is one of the plain ones, the general step's otherwise.
uint8_t VM_StepForm(const VMRegisterStep& step);

// Whether a fast form is one of a step's.
bool VM_IsStepForm(uint8_t form);

// The steps of a bytecode whose arrays the pre-decoder holds (one entry per instruction), or null.
const VMRegisterStep* VM_RegisterSteps(const uint8_t* bytecode);
