// "and", "or", "xor", "shl" and "shr" in their typed forms. Doubles take part as their 64-bit
// truncations and give doubles back; int32 operands meet wider ones sign-extended.
#include "script/values/number_truncation.h"
#include "script/vm/operators/typed_operands.h"
#include "script/vm/operators/vm_script_operators.h"
#include "script/vm/vm_handlers.h"

namespace {

const OperatorTexts kAndTexts = KESTLE_OPERATOR_TEXTS("DoAnd", nullptr, "DoAnd :: Execution Error");
const OperatorTexts kOrTexts = KESTLE_OPERATOR_TEXTS("DoOr", nullptr, "DoOr :: Execution Error");
const OperatorTexts kXorTexts = KESTLE_OPERATOR_TEXTS("DoXor", nullptr, "DoXor :: Execution Error");
const OperatorTexts kShlTexts = {"DoShl :: ",
                                 "DoShl :2: ",
                                 "illegal pointer use",
                                 "undefined value",
                                 "illegal array use",
                                 "illegal array use",
                                 "Malformed variable",
                                 "DoShl :: Execution Engine - Cannot operate on string type",
                                 nullptr,
                                 "DoShl :: Execution Error"};
const OperatorTexts kShrTexts = KESTLE_OPERATOR_TEXTS("DoShr", nullptr, "DoShr :: Execution Error");

enum class BitOp { And, Or, Xor };

// Works on all 64 bits and leaves any narrowing to Combine. Xor is the default case, so a further
// BitOp would be computed as xor until it had its own case.
int64_t Apply(BitOp op, int64_t left, int64_t right) {
    switch (op) {
    case BitOp::And:
        return left & right;
    case BitOp::Or:
        return left | right;
    default:
        return left ^ right;
    }
}

int64_t Truncated(const TypedOperand& operand) {
    return operand.type == OperandType::Double ? TruncateToInt64(operand.real) : operand.integer;
}

// The pairs of the three bit operations; false for a pair they do not take.
bool Combine(BitOp op, const TypedOperand& left, const TypedOperand& right, OperatorResult* result) {
    const OperandType pair = VM_NumericPair(left, right);
    // Both sides pass through int64 and the result returns to double: 6.9 and 3 gives 6 & 3 = 2,
    // stored as 2.0. A result wider than 53 significant bits is rounded.
    if (pair == OperandType::Double) {
        *result = {OperandType::Double, static_cast<double>(Apply(op, Truncated(left), Truncated(right))), 0,
                   nullptr};
        return true;
    }
    if (pair == OperandType::Int64 || pair == OperandType::Int32) {
        // Sign-extended int32 operands give the 32-bit result in the low half.
        const int64_t value = Apply(op, left.integer, right.integer);
        *result = {pair, 0.0, pair == OperandType::Int32 ? static_cast<int32_t>(value) : value, nullptr};
        return true;
    }
    const bool leftBool = left.type == OperandType::Bool;
    const bool rightBool = right.type == OperandType::Bool;
    if (leftBool && rightBool) {
        // Nonzero counts as true, so stored values 2 and 1 combine to true under and, where 2 & 1
        // on the raw bits would give 0.
        const bool l = left.integer != 0;
        const bool r = right.integer != 0;
        const bool value = op == BitOp::And ? (l && r) : op == BitOp::Or ? (l || r) : (l != r);
        *result = {OperandType::Bool, 0.0, value ? 1 : 0, nullptr};
        return true;
    }
    // A bool with a double: and takes the bool's stored integer, or counts it 1 only when it is
    // exactly 1; xor takes no such pair.
    const bool mixed =
        (leftBool && right.type == OperandType::Double) || (rightBool && left.type == OperandType::Double);
    if (!mixed || op == BitOp::Xor) return false;
    // The sides can be swapped because and and or give the same result in either order; an
    // operation that depends on order could not use this branch.
    const TypedOperand& flag = leftBool ? left : right;
    const TypedOperand& number = leftBool ? right : left;
    // A bool stored as 2 shows the difference: 6.0 and it gives 6 & 2 = 2.0, while 4.0 or it gives
    // 4 | 0 = 4.0. With 1 stored, 4.0 or it gives 5.0.
    const int64_t bits = op == BitOp::And ? flag.integer : (flag.integer == 1 ? 1 : 0);
    *result = {OperandType::Double, static_cast<double>(Apply(op, TruncateToInt64(number.real), bits)), 0,
               nullptr};
    return true;
}

// Shared path of the three typed handlers. A false from Combine means it has not filled in
// `result`, so that path must end in Reject and not in Finish; either call supplies the stack
// pointer to hand back.
uint8_t* TypedBitOperation(BitOp op, const OperatorTexts& texts, uint32_t word, uint8_t* stack,
                           VMFrame* frame) {
    OperandItems items(word, stack);
    const Operands o = VM_ReadOperands(items, texts, true, frame);
    OperatorResult result;
    if (!Combine(op, o.left, o.right, &result)) return items.Reject(texts, frame);
    return items.Finish(result);
}

// Counts are taken modulo the width, as the processor's shifts take them. A right shift copies
// the sign bit; the unsigned flag then clears the top bit. A double result of a right shift reads
// the shifted bits as unsigned.
int32_t Shift32(bool right, bool clearTop, int32_t value, int64_t count) {
    // The mask keeps the count in 0 to 31, as shifting by a negative count or by 32 or more is
    // undefined in C++: 33 shifts by 1 and -1 by 31.
    const auto n = static_cast<uint32_t>(count & 31);
    if (!right) return static_cast<int32_t>(static_cast<uint32_t>(value) << n);
    int32_t shifted = value >> n;
    // One bit is cleared whatever the count: -8 >> 2 is -2, or 0xFFFFFFFE, and becomes 0x7FFFFFFE.
    if (clearTop) shifted &= INT32_MAX;
    return shifted;
}

int64_t Shift64(bool right, bool clearTop, int64_t value, int64_t count) {
    const auto n = static_cast<uint32_t>(count & 63);
    if (!right) return static_cast<int64_t>(static_cast<uint64_t>(value) << n);
    int64_t shifted = value >> n;
    if (clearTop) shifted &= INT64_MAX;
    return shifted;
}

bool ShiftPair(bool right, bool clearTop, const TypedOperand& value, const TypedOperand& count,
               OperatorResult* result) {
    const OperandType pair = VM_NumericPair(value, count);
    if (pair == OperandType::Invalid) return false;
    const int64_t n = Truncated(count);
    // The width follows the value, except that an int64 count widens an int32 value. 1 << 40 with
    // an int32 count shifts by 40 & 31 = 8 and gives 256; with an int64 count it gives 2^40 as an
    // int64.
    if (value.type == OperandType::Int32 && count.type != OperandType::Int64) {
        const int32_t shifted = Shift32(right, clearTop, static_cast<int32_t>(value.integer), n);
        if (count.type == OperandType::Int32) {
            *result = {OperandType::Int32, 0.0, shifted, nullptr};
        } else {
            // -8 >> 1.0 gives the bits of -4, read unsigned as 4294967292.0. A left shift keeps
            // the sign, so -4 << 1.0 is -8.0.
            const double real = right ? static_cast<double>(static_cast<uint32_t>(shifted)) : shifted;
            *result = {OperandType::Double, real, 0, nullptr};
        }
        return true;
    }
    const int64_t shifted = Shift64(right, clearTop, Truncated(value), n);
    if (pair == OperandType::Double) {
        // The same unsigned reading at 64 bits: -8.0 >> 1 yields -4, whose bits read as 2^64 - 4
        // and round to 2^64 as a double.
        const double real =
            right ? static_cast<double>(static_cast<uint64_t>(shifted)) : static_cast<double>(shifted);
        *result = {OperandType::Double, real, 0, nullptr};
    } else {
        *result = {OperandType::Int64, 0.0, shifted, nullptr};
    }
    return true;
}

uint8_t* TypedShift(bool right, const OperatorTexts& texts, uint32_t word, uint8_t* stack, VMFrame* frame) {
    OperandItems items(word, stack);
    const Operands o = VM_ReadOperands(items, texts, true, frame);
    OperatorResult result;
    const bool clearTop = right && (word & 0x8000u) != 0;
    if (!ShiftPair(right, clearTop, o.left, o.right, &result)) return items.Reject(texts, frame);
    return items.Finish(result);
}

} // namespace

// Subcode 0 selects the typed form. Other subcodes go to the ECMAScript form with the whole word,
// since that code reads the opcode and subcode from it again.
uint8_t* DoAnd(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    if (VM_Subcode(word) != 0) return VM_ScriptOperator(word, stack, operand, frame);
    return TypedBitOperation(BitOp::And, kAndTexts, word, stack, frame);
}

uint8_t* DoOr(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    if (VM_Subcode(word) != 0) return VM_ScriptOperator(word, stack, operand, frame);
    return TypedBitOperation(BitOp::Or, kOrTexts, word, stack, frame);
}

uint8_t* DoXor(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    if (VM_Subcode(word) != 0) return VM_ScriptOperator(word, stack, operand, frame);
    return TypedBitOperation(BitOp::Xor, kXorTexts, word, stack, frame);
}

uint8_t* DoShl(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    if (VM_Subcode(word) != 0) return VM_ScriptOperator(word, stack, operand, frame);
    return TypedShift(false, kShlTexts, word, stack, frame);
}

// Bit 15 travels in `word` to either form, and they treat it differently: the typed shift clears
// the top bit after an arithmetic shift, while the ECMAScript one shifts the value as unsigned.
uint8_t* DoShr(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    if (VM_Subcode(word) != 0) return VM_ScriptOperator(word, stack, operand, frame);
    return TypedShift(true, kShrTexts, word, stack, frame);
}
