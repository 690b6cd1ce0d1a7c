#pragma once

#include <cstdint>
#include <vector>

#include "foundation/profiler.h"
#include "script/values/value.h"
#include "script/vm/register/register_members.h"
#include "script/vm/register/register_program.h"

class VMBuffer;
class CCode;
struct VMFrame;

// The loop that runs a code's register program (register_program.h) in place of the fast loop.
// A prepared code gets its program when the form is switched on; the fast loop hands a code that
// has one to this loop wherever it enters it at an instruction some op resumes at, and takes the
// code back wherever this loop leaves it (a code without a program, an instruction no op starts
// at, the debugger's attention, breakpoints changed). Everything the stack code's observers see
// stays the stack code's: an instruction no op names runs by its own fast form on the real stack
// (register_forms.h), and an op that cannot take its operands runs the instructions it stands for
// there, each by its own fast form where that takes it and by its handler only where that form
// would call it, every handler called as the fast loop calls it (the frame's pc, instruction index
// and instruction stack noted first) and, in the tests' copy of the loop (KESTLE_COUNT_FALLBACKS),
// counted as the fast loop counts its own (fallback_count.h). A code with a loop and an element's
// access, which the program would run op by op, gets no program: the fast loop runs it faster. A
// member's or an element's step, an update of self's, and a chain of steps of slots (a loop's
// body), are marked in the program instead: the mark of a chain runs it where it lies, in the slot
// steps' own loop (slot_steps.h), and the code goes on at the op that resumes where it stopped; an
// update of self's that no chain runs, and a self field's comparison and its branch, are ops of
// their own; the fast loop takes the code where the chain stops before any other step, or where
// the ops reach one, and runs it as it would have. A string constant appended to a local is an op
// of the program's own (REG_LOOP_APPEND), as is a local's push with the string_length call on it
// (REG_LOOP_STRING_LENGTH). An event pass's next run on its kept activation starts at the
// program's first op, in this loop.
//
// The switch is read once from the environment (on unless KESTLE_REGISTER_FORM=0), and set by the
// tests; it decides whether programs are built at all, so that with it off the fast loop meets no
// program and runs every code itself.

// An op as the loop reads it: 32 bytes. Operand kinds say where a number or item lies.
enum RegisterLoopOperand : uint8_t {
    REG_LOOP_NONE,
    REG_LOOP_TEMP_VALUE,  // the variable item T(index)
    REG_LOOP_TEMP_INT32,  // the int32 item T(index)
    REG_LOOP_TEMP_DOUBLE, // the double item T(index)
    REG_LOOP_LOCAL,       // the call's local slot `index`
    REG_LOOP_ARGUMENT,    // the running call's argument `index`
    REG_LOOP_INT32,       // the int32 constant `index`
    REG_LOOP_DOUBLE,      // the double constant `constants[index]`
    REG_LOOP_NUMBER,      // a variable holding the number `constants[index]`
};

// The loop's own kinds of the ops whose operands are variables where they lie, each named by a
// place (REG_LOOP_PLACE_*) and a byte offset from it: the commonest ops, without a test of the
// operand's kind beyond the number's. Every other op keeps its RegisterOpKind.
enum RegisterLoopKind : uint8_t {
    REG_LOOP_ADD = REG_OP_KIND_COUNT, // T(destination) <- a op b
    REG_LOOP_SUB,
    REG_LOOP_MUL,
    REG_LOOP_MOD,
    REG_LOOP_ADD_STORE, // local slot `destination` <- a op b
    REG_LOOP_SUB_STORE,
    REG_LOOP_MUL_STORE,
    REG_LOOP_MOD_STORE,
    REG_LOOP_COMPARE_BRANCH, // to op `target` where the comparison's region is one of `sub`'s
    // The same, the right operand a constant (its number read without a test of its kind; a
    // remainder's divisor a whole int32 other than 0, kept in `target`).
    REG_LOOP_ADD_K,
    REG_LOOP_SUB_K,
    REG_LOOP_MUL_K,
    REG_LOOP_MOD_K,
    REG_LOOP_ADD_STORE_K,
    REG_LOOP_SUB_STORE_K,
    REG_LOOP_MUL_STORE_K,
    REG_LOOP_MOD_STORE_K,
    REG_LOOP_COMPARE_BRANCH_K,
    // An operation of a constant into a temporary that the next op, a comparison with a constant
    // and its branch, reads as its left operand: both at once (`i % 3 == 0`). The temporary is
    // still written, so that the comparison's handlers find it where it cannot be taken.
    REG_LOOP_ADD_COMPARE,
    REG_LOOP_SUB_COMPARE,
    REG_LOOP_MUL_COMPARE,
    REG_LOOP_MOD_COMPARE,
    // A loop's count step: a local added or less a constant and stored into itself, the "b" after
    // it (the next op) and the comparison at its target that reads the local first, as one
    // (`i += 1; if i < n goto top`). Each op after the first runs as its own where it cannot go on.
    REG_LOOP_COUNT_ADD,
    REG_LOOP_COUNT_SUB,
    // A "ret" of the stack's only item, and of a local's or an argument's pushed right before it.
    REG_LOOP_RET_TOP,
    REG_LOOP_RET_VARIABLE,
    // A local's push written to its temporary (a move), an operation of a constant into the next
    // temporary and an add, sub or mul of the two stored into a local, as one (`s += i * 2`):
    // `bKind` the inner operation (0 add, 1 sub, 2 mul, 3 mod), `sub` the outer one (0 add, 1 sub,
    // 2 mul) and REG_LOOP_THEN_BRANCH where a "b" follows the store. Where anything is not as the
    // one op takes it, the move runs as its own and the ops after it as theirs.
    REG_LOOP_MOVE_OPERATE,
    // The moves of all of a script call's arguments (this op and the `target` - 1 after it, each a
    // local's, an argument's or a number's push to its argument's place, its value also named by
    // place and offset in `bKind` and `b`) and the call after them, as one: arguments so written
    // hold no reference, and the call is a plain one where its callee writes none of them. Where a
    // move cannot be taken it runs as its own, and the ops after it as theirs.
    REG_LOOP_CALL_ARGUMENTS,
    // A script call of no argument: a plain one where its callee may make it so.
    REG_LOOP_CALL_PLAIN,
    // An add (a sub, a mul: REG_LOOP_OPERATE_RETURN_SUB, _MUL; `sub` & 3 0, 1, 2 and
    // REG_LOOP_READS_ARGUMENT as the own kinds') into the stack's only item and the "ret" of it (the next op, REG_LOOP_RET_TOP) as one: the result is
    // returned without its item. Where the return is not the loop's own, the item is written and
    // the "ret" runs as its own.
    REG_LOOP_OPERATE_RETURN,
    // A call of a built-in function by its index, its arguments on the real stack: the call's
    // handler called as the fast loop calls it (`a` the call's byte offset, `b` the next
    // instruction's), and the op after it where the code goes on there, as it does.
    REG_LOOP_CALL_BUILTIN,
    // A string constant appended to a local (`a` its slot, `b` the word of the constant's operand,
    // by which the buffer's strings find its shared string), as the fast loop's step appends it (AppendStringConstant); where the local
    // holds no string or the constant is not made yet, the four instructions run as they stand.
    REG_LOOP_APPEND,
    // A local's push and the call of string_length on it (the op after it, REG_LOOP_CALL_BUILTIN)
    // as one, `b` the built-in's index: the length of the string the local holds written where
    // the call leaves its result, with no reference taken or released (the call's profile record
    // around it while the profiler records calls). Where the local holds no string with a text or
    // the index names another routine, the move and the call run as their own.
    REG_LOOP_STRING_LENGTH,
    // The mark of a self field's comparison with an int32 constant and the branch on it (the fast
    // loop's FAST_SELF_FIELD_BRANCH; `if (x > 1024)` in an event), run where self is an instance:
    // `a` the field's operand word, `destination` the constant, `sub` the regions where the branch
    // is taken (as REG_LOOP_COMPARE_BRANCH's), to op `target` then and to op `b` (the one after the
    // comparison's) otherwise. Anything else goes on at the next op, which stands for the field's
    // push, the comparison after it by its own op.
    REG_LOOP_SELF_FIELD_BRANCH,
    // An instruction that has no fast form of its own (or self's variable's push, whose form is
    // its handler's call) by its handler, called as the fast loop calls it, as REG_LOOP_CALL_BUILTIN
    // calls its built-in's: `a` its byte offset, `b` the next instruction's.
    REG_LOOP_HANDLER_CALL,
    // The mark of an update of self's field or own variable (`sub` the fast loop's form of it,
    // FAST_SELF_FIELD_STEP or FAST_SELF_VARIABLE_STEP; `a` its byte offset) where no chain of steps
    // of slots runs it (outside every loop, or by an argument): the step taken as the fast loop
    // takes it, and op `target` next, which resumes after it; else the next op, which stands for
    // the update's first instruction.
    REG_LOOP_SELF_UPDATE,
    // REG_LOOP_OPERATE_RETURN of a sub and of a mul (the kind itself an add's).
    REG_LOOP_OPERATE_RETURN_SUB,
    REG_LOOP_OPERATE_RETURN_MUL,
    // An add (a sub, a mul) stored into a local, of either right operand (a variable's or a
    // constant's), and the next op, an operation returned (REG_LOOP_OPERATE_RETURN*) whose left
    // operand is that local, as one (`var t = a + b; return t - c;`): the local's number is taken
    // where it was worked out, not read and tested again. The next op keeps its own kind, at which
    // the code goes on where this one could not take its operands.
    REG_LOOP_ADD_STORE_RETURN,
    REG_LOOP_SUB_STORE_RETURN,
    REG_LOOP_MUL_STORE_RETURN,
    // REG_LOOP_COUNT_ADD and _SUB whose comparison's right operand is a constant (its kind
    // REG_LOOP_COMPARE_BRANCH_K), read without a test of the comparison's kind.
    REG_LOOP_COUNT_ADD_BOUND_K,
    REG_LOOP_COUNT_SUB_BOUND_K,
    // The same as REG_LOOP_ADD_STORE_RETURN.. of an operation into a temporary (REG_LOOP_ADD.. and
    // their _K kinds) that the operation returned reads as its left operand (`return a + b - c;`):
    // the temporary is written only where the next op is to go on as its own.
    REG_LOOP_ADD_TEMP_RETURN,
    REG_LOOP_SUB_TEMP_RETURN,
    REG_LOOP_MUL_TEMP_RETURN,
    // An add, a sub or a mul (of a variable right operand; _K: of a constant) into the temporary
    // that is the only argument of the script call after it (the next op, REG_CALL_SCRIPT), and
    // that call as one: the argument a number, the call is a plain one and its callee's first op
    // may take it as a number (RegisterArgumentsTakenKind). Where the operation cannot be taken,
    // its instructions run as they stand and the call as its own op.
    REG_LOOP_ADD_CALL,
    REG_LOOP_SUB_CALL,
    REG_LOOP_MUL_CALL,
    REG_LOOP_ADD_CALL_K,
    REG_LOOP_SUB_CALL_K,
    REG_LOOP_MUL_CALL_K,
    // A member of the struct a local or an argument holds updated by an add (a sub, a mul) and
    // stored back (REG_MEMBER_UPDATE): the struct at place `aKind` and offset `a`, the right
    // operand's number at `bKind` and `b`, or, where `sub` has REG_LOOP_RIGHT_MEMBER, another
    // member of the struct there; `destination` the op's RegisterMemberAccess, which keeps where
    // each member was found (register_members.h). Where anything is not a number of a struct's own
    // member, its instructions run as they stand.
    REG_LOOP_MEMBER_ADD,
    REG_LOOP_MEMBER_SUB,
    REG_LOOP_MEMBER_MUL,
    // Where a profiled call (REG_LOOP_CALL_PROFILED) returns to the point it kept: no op of the
    // program but its site's `closeRecord`, a copy of the op after the call (its depth the
    // result's) of this kind, `target` that op. The callee's record is closed, then that op runs.
    REG_LOOP_CLOSE_RECORD,
    REG_LOOP_KIND_COUNT
};

// Where a variable operand of the loop's own kinds lies: its temporary (below the code's starting
// stack pointer), the call's local slots, its arguments, the program's constants.
enum RegisterLoopPlace : uint8_t {
    REG_LOOP_PLACE_TEMP,
    REG_LOOP_PLACE_LOCAL,
    REG_LOOP_PLACE_ARGUMENT,
    REG_LOOP_PLACE_CONSTANT,
};
// `sub` of the loop's own kinds: an operand is an argument (its read clears what the general read
// clears); a branch leads back; the comparison regions (below, within, above the tolerance) where
// the branch is taken.
inline constexpr uint8_t REG_LOOP_READS_ARGUMENT = 0x40;
// `sub` of a member op: its right operand is another member (REG_LOOP_MEMBER_ADD..).
inline constexpr uint8_t REG_LOOP_RIGHT_MEMBER = 0x20;
inline constexpr uint8_t REG_LOOP_LEADS_BACK = 0x80;
inline constexpr uint8_t REG_LOOP_THEN_BRANCH = 0x80;
// `sub` of a call: the op after it is where its return goes on (its first instruction the one after
// the call, its depth the result's). `a` of a call is its byte offset, `b` its arguments' count.
inline constexpr uint8_t REG_LOOP_RESUMES_AFTER = 1;
// `sub` of a store of a temporary: the temporary is the stack's top item (its `a` the op's depth),
// which a call's return leaves its result in where the store is the op after the call.
inline constexpr uint8_t REG_LOOP_STORES_TOP = 1;
// The most arguments a REG_LOOP_CALL_ARGUMENTS writes.
inline constexpr int32_t REG_LOOP_MOST_ARGUMENT_MOVES = 16;
// `sub` of a "ret": where its value lies.
enum RegisterLoopReturn : uint8_t {
    REG_LOOP_RETURN_SLOW,     // the handler's
    REG_LOOP_RETURN_TOP,      // the stack's only item
    REG_LOOP_RETURN_VARIABLE, // a local's or an argument's, the stack empty
    REG_LOOP_RETURN_NUMBER,   // a number constant's, the stack empty
};

struct RegisterLoopOp {
    uint8_t kind;     // RegisterOpKind
    uint8_t aKind;    // RegisterLoopOperand
    uint8_t bKind;
    uint8_t sub;      // a comparison's kind; for a branch, 1 where it leads back (or to itself)
    int32_t a;
    int32_t b;
    int32_t destination; // a result's temporary, or a store's local slot
    int32_t target;      // a branch's op
    int32_t resume;      // the first instruction the op stands for
    int32_t depth;       // the real stack's bytes before it
    int32_t instruction; // the last
};
static_assert(sizeof(RegisterLoopOp) == 32, "an op of the loop takes 32 bytes");

// What a script call op (its `target` the index) found out about its callee, once for all its
// calls while `stamp` is the interpreter's call stamp (which also moves on wherever the forms'
// stamp does): the way, the room and the limits of the callee's site step, and the callee's
// program where it runs the call (its own kinds' arguments there, its locals in slots where it
// reads them), so that the call tests none of these again.
// While the profiler records calls, a site whose callee a quick call may be made of keeps its way
// with REG_LOOP_CALL_PROFILED added: the call, of its way, writes a profiled marker
// (VM_SHORT_PROFILED_CALL_MARKER, VM_SLOT_PROFILED_CALL_MARKER) and opens the callee's record, its
// node kept in its RegisterProfiledCall; the return to the point it kept goes on at that record's
// `closeRecord`, which closes it. (Every other return of a profiled call is the handler's, which
// closes it too.)
struct RegisterLoopProgram;
inline constexpr uint8_t REG_LOOP_CALL_PROFILED = 0x80;
struct RegisterCallSite {
    uint32_t stamp = 0; // 0: never found out
    uint8_t way = 0;    // VMQuickCallWay, REG_LOOP_CALL_PROFILED added while the profiler records calls
    bool keepsArguments = false;
    // The kind the program's first op is entered at from a call whose arguments are all numbers
    // (REG_LOOP_CALL_ARGUMENTS): its own, or past REG_LOOP_KIND_COUNT its form that reads its
    // arguments without a test of their kinds (RegisterArgumentsTakenKind; a store's, where the
    // call pushes the callee's locals).
    uint8_t firstKind = 0;
    int32_t room = 0;
    CCode* callee = nullptr;
    VMBuffer* buffer = nullptr;
    RegisterLoopProgram* program = nullptr; // null: the fast loop runs the callee
    int32_t index = 0;                      // the callee's first instruction
    int32_t arguments = 0;
    int32_t slotTopLimit = 0;
    int32_t localsLimit = 0;
    int32_t localSlotCount = 0;
    int32_t locals = 0;
};
static_assert(sizeof(RegisterCallSite) == 64, "a call site takes 64 bytes: a call finds its own by a shift");

// What a profiled site (REG_LOOP_CALL_PROFILED) keeps besides, beside its RegisterCallSite.
struct RegisterProfiledCall {
    uint32_t key = 0;             // the callee's record (Profile_Key of its code)
    ProfileNodeCache node;        // where the record's node was found last
    RegisterLoopOp closeRecord{}; // where its return goes on (REG_LOOP_CLOSE_RECORD)
};

// The kinds of ops, REG_LOOP_ADD to REG_LOOP_COMPARE_BRANCH_K, each of which has a form (the loop's
// kind REG_LOOP_KIND_COUNT + its own less REG_LOOP_ADD) that reads its arguments as numbers without
// a test of their kinds.
inline constexpr uint8_t REG_LOOP_ARGUMENTS_TAKEN_KINDS = REG_LOOP_COMPARE_BRANCH_K - REG_LOOP_ADD + 1;
// The same of REG_LOOP_ADD_STORE_RETURN to REG_LOOP_MUL_STORE_RETURN, after those.
inline constexpr uint8_t REG_LOOP_STORE_RETURN_TAKEN = REG_LOOP_KIND_COUNT + REG_LOOP_ARGUMENTS_TAKEN_KINDS;
inline constexpr uint8_t REG_LOOP_STORE_RETURN_TAKEN_KINDS = REG_LOOP_MUL_STORE_RETURN - REG_LOOP_ADD_STORE_RETURN + 1;
// And of REG_LOOP_ADD_TEMP_RETURN to REG_LOOP_MUL_TEMP_RETURN, after those.
inline constexpr uint8_t REG_LOOP_TEMP_RETURN_TAKEN = REG_LOOP_STORE_RETURN_TAKEN + REG_LOOP_STORE_RETURN_TAKEN_KINDS;
inline constexpr uint8_t REG_LOOP_TEMP_RETURN_TAKEN_KINDS = REG_LOOP_MUL_TEMP_RETURN - REG_LOOP_ADD_TEMP_RETURN + 1;

// The kind a call whose arguments are all numbers enters the first op of its callee's program at:
// where that op's variable operands are all the callee's arguments (its right one a constant of the
// _K kinds), its form that takes them as numbers; else its own kind. A store's form also stores
// into its local without a test of what that holds: it is taken only where `freshLocals`, the
// call having just pushed the callee's locals' slots, unset. (A remainder, which tests its
// divisor, keeps its own.)
inline uint8_t RegisterArgumentsTakenKind(const RegisterLoopOp& first, bool freshLocals) {
    const bool stored = first.kind >= REG_LOOP_ADD_STORE_RETURN && first.kind <= REG_LOOP_MUL_STORE_RETURN;
    if (stored || (first.kind >= REG_LOOP_ADD_TEMP_RETURN && first.kind <= REG_LOOP_MUL_TEMP_RETURN)) {
        // (An operation returned after it: its form takes the returned operation's right operand
        // as a number too, an argument or a constant. The op it returns by is the one after it.)
        const auto numbers = [](uint8_t place) {
            return place == REG_LOOP_PLACE_ARGUMENT || place == REG_LOOP_PLACE_CONSTANT;
        };
        const RegisterLoopOp& returned = (&first)[1];
        if ((stored && !freshLocals) || first.aKind != REG_LOOP_PLACE_ARGUMENT || !numbers(first.bKind) ||
            (first.sub & REG_LOOP_READS_ARGUMENT) == 0 || !numbers(returned.bKind))
            return first.kind;
        return static_cast<uint8_t>(stored ? REG_LOOP_STORE_RETURN_TAKEN + (first.kind - REG_LOOP_ADD_STORE_RETURN)
                                           : REG_LOOP_TEMP_RETURN_TAKEN + (first.kind - REG_LOOP_ADD_TEMP_RETURN));
    }
    if (first.kind < REG_LOOP_ADD || first.kind > REG_LOOP_COMPARE_BRANCH_K) return first.kind;
    if (first.kind == REG_LOOP_MOD || first.kind == REG_LOOP_MOD_STORE || first.kind == REG_LOOP_MOD_K ||
        first.kind == REG_LOOP_MOD_STORE_K)
        return first.kind;
    const bool store = (first.kind >= REG_LOOP_ADD_STORE && first.kind <= REG_LOOP_MUL_STORE) ||
                       (first.kind >= REG_LOOP_ADD_STORE_K && first.kind <= REG_LOOP_MUL_STORE_K);
    if (store && !freshLocals) return first.kind;
    const bool constantRight = first.kind >= REG_LOOP_ADD_K;
    if (first.aKind != REG_LOOP_PLACE_ARGUMENT || (!constantRight && first.bKind != REG_LOOP_PLACE_ARGUMENT) ||
        (first.sub & REG_LOOP_READS_ARGUMENT) == 0)
        return first.kind;
    return static_cast<uint8_t>(REG_LOOP_KIND_COUNT + (first.kind - REG_LOOP_ADD));
}

struct RegisterLoopProgram {
    std::vector<RegisterLoopOp> ops;
    std::vector<RegisterCallSite> calls; // per script call op
    std::vector<RegisterProfiledCall> profiledCalls; // the same ops' while the profiler records calls
    std::vector<RegisterMemberAccess> members;      // per member op
    std::vector<double> constants;
    std::vector<RValue> values;   // the constants of the loop's own kinds, as numbers
    int32_t first = -1;           // the op the code starts at
    const RegisterLoopOp* firstOp = nullptr; // (the same op, as a call enters it)
    int32_t arguments = 0;        // the loop's own kinds read arguments below this: the call must have them
    bool readsLocals = false;     // and local slots: the call must keep its locals in slots
    int32_t localSlots = 0;       // the bytecode's local slots (VMBuffer::m_localSlotCount)
    std::vector<int32_t> entryOf; // per instruction: the op that resumes there first, else -1
    std::vector<int32_t> pcOf;    // per instruction, then the code's size
    std::vector<uint8_t> own;     // per instruction: its own fast form (vm_fast_ops.h), none for a breakpoint's
    RegisterProgram full;         // the translation the ops were packed from (errors, tests)
    int32_t start = 0;            // the code's start
    uint32_t stamp = 0;           // the forms' stamp it was built under
    // Its code's declared locals (CCode::m_locals, a bytecode being one code's), which a slot call's
    // return drops from the running count: set where a call's site first keeps the program as its
    // callee's, so that a return to a point that call kept reads it here.
    int32_t locals = 0;
};

// Whether programs are built (unless the environment's KESTLE_REGISTER_FORM is 0, read at the first
// ask, unless set before).
bool VM_RegisterFormOn();
void VM_SetRegisterForm(bool on);

// The fast forms of some bytecode were chosen again (a breakpoint armed or taken out): every
// program is built again before it next runs, its raw words read anew.
void VM_RegisterFormsChanged();

// Builds (or drops, where the code is refused) the buffer's program for the code starting at
// `start`; VM_PrepareCode calls it while the switch is on.
void VM_BuildRegisterLoop(VMBuffer* buffer, int32_t start);
void VM_FreeRegisterLoop(VMBuffer* buffer);

// Runs the frame's code, whose buffer has a program, from its pc on the stack `stack`: null where
// no op starts there (the fast loop runs it then), else the stack as the loop left the code, the
// frame's pc, instruction index and current pc saying where.
uint8_t* VM_RunRegisterLoop(VMFrame* frame, uint8_t* stack);

// Entries made, ops run by handlers and chains run since the start, for the tests (never reset).
struct RegisterLoopCounts {
    uint64_t entries = 0;
    uint64_t slowPaths = 0; // ops whose instructions ran one by one (by their forms or their handlers)
    uint64_t chains = 0;    // chains of steps of slots that took a step or more, run from their marks
};
RegisterLoopCounts VM_RegisterLoopCounts();
