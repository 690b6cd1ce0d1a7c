/*
 * Works out from the instruction word alone how many bytes an operator takes off the stack and
 * what item it leaves; no value is read and no state is kept. Declared types are reduced to Read,
 * a rule per operator gives the result type of a pair, and that becomes an OperatorLeaves, from
 * which the width follows. A rejected pair travels through the rules as Invalid and comes out as
 * Nothing, width -1. The rules have to change together with the handlers they mirror, or the stack
 * check would work with wrong widths.
 */
#include "script/vm/operators/operator_results.h"

#include <cstddef>

#include "script/vm/bytecode/instruction.h"
#include "script/vm/calls/vm_stack.h"

namespace {

// How a typed handler reads an operand of a declared type (typed_operands.h); a variable stands
// for whichever of double, int32, int64 and string its value turns out to be.
enum class Read : uint8_t { Double, Float, Int32, Int64, Bool, String, Variable, Invalid };

// An unlisted type code becomes Invalid, which every pair rule below rejects, so callers need no
// check of their own before asking for a pair.
Read ReadOf(uint32_t type) {
    switch (type) {
    case VMT_DOUBLE:
        return Read::Double;
    case VMT_FLOAT:
        return Read::Float;
    case VMT_INT32:
        return Read::Int32;
    case VMT_INT64:
        return Read::Int64;
    case VMT_BOOL:
        return Read::Bool;
    case VMT_STRING:
        return Read::String;
    case VMT_VARIABLE:
        return Read::Variable;
    default:
        return Read::Invalid;
    }
}

// Float and Bool are left out on purpose of the pair rules: a declared float fails every typed
// two-operand form, though conv, neg and not still accept it, and a bool passes only through
// Combine or beside a parsed string's exclusion there.
bool IsNumber(Read r) {
    return r == Read::Double || r == Read::Int32 || r == Read::Int64;
}

// VM_NumericPair.
Read NumericPair(Read left, Read right) {
    if (!IsNumber(left) || !IsNumber(right)) return Read::Invalid;
    // The order of the tests is the widening order: double wins over int64, and int64 over int32,
    // so int32 with int64 gives int64.
    if (left == Read::Double || right == Read::Double) return Read::Double;
    if (left == Read::Int64 || right == Read::Int64) return Read::Int64;
    return Read::Int32;
}

// The result type of each handler's typed form for two operand types (variables already
// resolved, strings already parsed where the handler parses them); Invalid where it rejects the
// pair. Each mirrors the handler named.
Read TypedAdd(Read l, Read r) {
    const Read pair = NumericPair(l, r);
    if (pair != Read::Invalid) return pair;
    if (r != Read::String) return Read::Invalid;
    // With a string on the right the left type decides: int32 + string stays int32, string +
    // string stays a string. A string on the left of a number was already rejected above.
    if (l == Read::String || IsNumber(l)) return l;
    return Read::Invalid;
}

Read TypedMul(Read l, Read r) {
    const Read pair = NumericPair(l, r);
    if (pair != Read::Invalid) return pair;
    // Only a string on the right can be multiplied, and only by a double or int32 on the left; an
    // int64 there is rejected.
    return r == Read::String && (l == Read::Double || l == Read::Int32) ? Read::String : Read::Invalid;
}

Read Quotient(Read l, Read r) {
    if (l == Read::Int32 && r == Read::Double) return Read::Double;
    if (l == Read::Int32 && r == Read::Int32) return Read::Int32;
    if (NumericPair(l, r) == Read::Invalid) return Read::Invalid;
    // This is not plain widening: a double by an int64 gives an int64, while a double by an int32
    // stays a double. An int32 by an int32 must be answered earlier, or it would come out here as
    // an int64.
    return r == Read::Double || (l == Read::Double && r == Read::Int32) ? Read::Double : Read::Int64;
}

Read Remainder(Read l, Read r) {
    // Unlike Quotient, a double by an int64 stays a double here.
    const Read pair = NumericPair(l, r);
    if (pair == Read::Invalid) return pair;
    return r == Read::Double ? Read::Double : pair;
}

Read Combine(Read l, Read r, bool exclusive) {
    const Read pair = NumericPair(l, r);
    if (pair != Read::Invalid) return pair;
    if (l == Read::Bool && r == Read::Bool) return Read::Bool;
    // A bool mixes only with a double, on either side, and only for "and" and "or"; a bool with an
    // int32 or int64 is Invalid for all three operations.
    const bool mixed = (l == Read::Bool && r == Read::Double) || (r == Read::Bool && l == Read::Double);
    return mixed && !exclusive ? Read::Double : Read::Invalid;
}

Read ShiftPair(Read value, Read count) {
    const Read pair = NumericPair(value, count);
    if (pair == Read::Invalid) return pair;
    // The count's type matters too: an int32 shifted by an int64 leaves an int64, so 8 bytes
    // instead of 4.
    if (value == Read::Int32 && count != Read::Int64)
        return count == Read::Int32 ? Read::Int32 : Read::Double;
    return pair == Read::Double ? Read::Double : Read::Int64;
}

// Whether the handler reads a string operand as a number before it computes.
bool Parses(uint8_t opcode) {
    return opcode != OP_ADD && opcode != OP_MUL;
}

Read Typed(uint8_t opcode, Read l, Read r) {
    // Strings turn into doubles before the rule is chosen, so string - int32 is judged as double -
    // int32 and leaves 8 bytes. Add and mul must see the string itself, as their rules give it a
    // meaning of its own.
    if (Parses(opcode)) {
        if (l == Read::String) l = Read::Double;
        if (r == Read::String) r = Read::Double;
    }
    switch (opcode) {
    case OP_ADD:
        return TypedAdd(l, r);
    case OP_SUB:
    case OP_DIV:
        return NumericPair(l, r);
    case OP_MUL:
        return TypedMul(l, r);
    case OP_REM:
        return Quotient(l, r);
    case OP_MOD:
        return Remainder(l, r);
    case OP_AND:
    case OP_OR:
    case OP_XOR:
        return Combine(l, r, opcode == OP_XOR);
    default: // shl, shr
        return ShiftPair(l, r);
    }
}

// A bool shares the 4-byte item of an int32. Float and Variable fall to Nothing here, so a
// declared type that may be either has to go through ItemOf.
OperatorLeaves LeavesOf(Read r) {
    switch (r) {
    case Read::Int32:
    case Read::Bool:
        return OperatorLeaves::Number4;
    case Read::Double:
    case Read::Int64:
        return OperatorLeaves::Number8;
    case Read::String:
        return OperatorLeaves::String;
    default:
        return OperatorLeaves::Nothing;
    }
}

// The item of a declared type (conv's destination, an operand kept in place).
OperatorLeaves ItemOf(uint32_t type) {
    switch (type) {
    case VMT_VARIABLE:
        return OperatorLeaves::Value;
    case VMT_FLOAT:
        return OperatorLeaves::Number4;
    default:
        return LeavesOf(ReadOf(type));
    }
}

// A typed two-operand form: a variable operand makes the result a variable, when any value the
// variable can hold gives a pair the handler takes.
OperatorLeaves TypedBinary(uint8_t opcode, uint32_t leftType, uint32_t rightType) {
    const Read left = ReadOf(leftType);
    const Read right = ReadOf(rightType);
    if (left != Read::Variable && right != Read::Variable) return LeavesOf(Typed(opcode, left, right));
    static constexpr Read kHeld[] = {Read::Double, Read::Int32, Read::Int64, Read::String};
    const Read leftOnly[] = {left};
    const Read rightOnly[] = {right};
    const bool leftHeld = left == Read::Variable;
    const bool rightHeld = right == Read::Variable;
    // An operand of fixed type runs its loop once, a variable once per entry of kHeld, so the 4
    // must match that table's length. One accepted pair is enough: variable "and" bool passes as
    // double with bool, whereas variable "xor" bool finds none and gives Nothing.
    for (size_t i = 0; i < (leftHeld ? 4u : 1u); ++i) {
        for (size_t j = 0; j < (rightHeld ? 4u : 1u); ++j) {
            const Read l = leftHeld ? kHeld[i] : leftOnly[0];
            const Read r = rightHeld ? kHeld[j] : rightOnly[0];
            if (Typed(opcode, l, r) != Read::Invalid) return OperatorLeaves::Value;
        }
    }
    return OperatorLeaves::Nothing;
}

// Whether the word asks for the script-style form (vm_script_operators.h).
bool ScriptForm(uint8_t opcode, uint32_t subcode) {
    switch (opcode) {
    case OP_ADD:
        return subcode == 1 || subcode == 2;
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD:
        return subcode == 1;
    case OP_REM:
        return false;
    case OP_NEG:
    case OP_NOT:
        return subcode == 1 || subcode == 2;
    case OP_SET:
        return subcode > CMP_GREATER;
    case OP_CONV:
        return (subcode & 3) != 0;
    default: // and, or, xor, shl, shr
        return subcode != 0;
    }
}

} // namespace

int32_t VM_OperatorOperandBytes(uint32_t word) {
    const uint8_t opcode = VM_OpcodeByte(word);
    const auto first = static_cast<int32_t>(VM_ItemWidth(VM_FirstType(word)));
    // These three take a single operand; for conv the second type names the destination, which is
    // not on the stack yet and must not be counted.
    if (opcode == OP_CONV || opcode == OP_NEG || opcode == OP_NOT) return first;
    return first + static_cast<int32_t>(VM_ItemWidth(VM_SecondType(word)));
}

OperatorLeaves VM_OperatorLeaves(uint32_t word) {
    const uint8_t opcode = VM_OpcodeByte(word);
    const uint32_t subcode = VM_Subcode(word);
    const uint32_t first = VM_FirstType(word);
    const uint32_t second = VM_SecondType(word);
    // A comparison leaves an int32 truth whatever its types, so it is answered before any type is
    // looked at and never gives Nothing.
    if (opcode == OP_SET) return OperatorLeaves::Number4;
    // Script forms are settled before the type checks below, so their declared types have no say
    // in the result.
    if (ScriptForm(opcode, subcode)) {
        if (opcode == OP_CONV) return (subcode & 1) != 0 ? OperatorLeaves::Number4 : OperatorLeaves::Value;
        if (opcode == OP_NOT && subcode == 1) return OperatorLeaves::Number4;
        return OperatorLeaves::Value;
    }
    switch (opcode) {
    case OP_CONV:
        // Both ends must be usable: a source type that can be read and a destination that has a
        // width.
        if (ReadOf(first) == Read::Invalid || VM_ItemWidth(second) == 0) return OperatorLeaves::Nothing;
        return ItemOf(second);
    case OP_NEG:
    case OP_NOT:
        if (ReadOf(first) == Read::Invalid) return OperatorLeaves::Nothing;
        return first == VMT_STRING ? OperatorLeaves::Value : ItemOf(first);
    default:
        // The word's second type is the left operand and its first the right. Swapping them would
        // change the rules that are not symmetric, such as int32 + string.
        return TypedBinary(opcode, second, first);
    }
}

int32_t VM_OperatorResultWidth(uint32_t word) {
    switch (VM_OperatorLeaves(word)) {
    case OperatorLeaves::Number4:
        return 4;
    case OperatorLeaves::Number8:
    case OperatorLeaves::String:
        return 8;
    case OperatorLeaves::Value:
        // A variable takes a whole RValue on the stack, whatever it holds.
        return static_cast<int32_t>(sizeof(RValue));
    default:
        return -1;
    }
}
