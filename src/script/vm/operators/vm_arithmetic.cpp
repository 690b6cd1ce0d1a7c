// "add", "sub", "mul", "div", "rem" and "mod" in their typed forms. The right operand is the top
// item (first type), the left lies above it (second type).
#include <cmath>
#include <cstring>

#include "script/errors/runtime_error.h"
#include "script/values/number_truncation.h"
#include "script/values/text_to_number.h"
#include "script/values/wrapping_arithmetic.h"
#include "script/vm/operators/typed_operands.h"
#include "script/vm/operators/vm_script_operators.h"
#include "script/vm/vm_fast_ops.h"
#include "script/vm/vm_handlers.h"

namespace {

const OperatorTexts kAddTexts = KESTLE_OPERATOR_TEXTS("DoAdd", nullptr, "DoAdd :: Execution Error");
const OperatorTexts kSubTexts = KESTLE_OPERATOR_TEXTS("DoSub", nullptr, "DoSub:: Execution Error");
const OperatorTexts kMulTexts = {"",
                                 "",
                                 "illegal pointer use",
                                 "undefined value",
                                 "illegal array use",
                                 "Variable is malformed",
                                 "Variable is malformed",
                                 nullptr,
                                 nullptr,
                                 "DoMul :: Execution Error"};
const OperatorTexts kDivTexts = KESTLE_OPERATOR_TEXTS(
    "DoDiv", "DoDiv :1: Execution Engine - Cannot operate on string type", "DoDiv :: Execution Error");
const OperatorTexts kRemTexts = KESTLE_OPERATOR_TEXTS(
    "DoRem", "DoRem :1: Execution Engine - Cannot operate on string type", "DoRem :: Execution Error");
const OperatorTexts kModTexts = KESTLE_OPERATOR_TEXTS("DoMod", nullptr, "DoMod :: Execution Error");

OperatorResult Real(double value) {
    return OperatorResult{OperandType::Double, value, 0, nullptr};
}
OperatorResult Integer(OperandType type, int64_t value) {
    return OperatorResult{type, 0.0, value, nullptr};
}
OperatorResult Text(RefString* string) {
    return OperatorResult{OperandType::String, 0.0, 0, string};
}

// The common case of two numbers in variables, or a number in a variable and an int32 constant:
// computed in doubles without resolving anything. Answers null when the operands are of another
// kind, or when `takes` refuses the right operand (a divisor the typed path must report).
inline bool AnyDivisor(double) {
    return true;
}

template <typename Op, typename Takes = bool (*)(double)>
inline uint8_t* NumbersInVariables(uint32_t word, uint8_t* stack, Op op, Takes takes = AnyDivisor) {
    switch (VM_TypePair(word)) {
    case VM_Pair(VMT_VARIABLE, VMT_VARIABLE): {
        const RValue right = VM_Load<RValue>(stack);
        const RValue left = VM_Load<RValue>(stack + 16);
        if (RValue_Kind(&right) != KIND_NUMBER || RValue_Kind(&left) != KIND_NUMBER || !takes(right.real))
            return nullptr;
        VM_StoreNumber(stack + 16, op(left.real, right.real));
        return stack + 16;
    }
    case VM_Pair(VMT_VARIABLE, VMT_INT32): {
        const RValue left = VM_Load<RValue>(stack + 4);
        const auto right = static_cast<double>(VM_Load<int32_t>(stack));
        if (RValue_Kind(&left) != KIND_NUMBER || !takes(right)) return nullptr;
        VM_StoreNumber(stack + 4, op(left.real, right));
        return stack + 4;
    }
    default:
        return nullptr;
    }
}

// Whether the word asks for the script-style form: subcode 1 (and 2 for add).
inline bool ScriptForm(uint32_t word, uint32_t last) {
    const uint32_t subcode = VM_Subcode(word);
    return subcode >= 1 && subcode <= last;
}

// The right's text `count` times over; empty for a count of 0 or less or a missing text.
RefString* Repeat(int32_t count, const TypedOperand& text, VMFrame* frame) {
    const int64_t length = text.string != nullptr && text.string->text != nullptr ? text.string->length : 0;
    if (count <= 0 || length == 0) return RefString_Create("");
    const int64_t total = length * count;
    if (total >= INT32_MAX) {
        ReportRuntimeErrorInFrame(frame,
                                  "DoMul :: Execution Error - the repeated string would be %lld bytes long",
                                  static_cast<long long>(total));
        return RefString_Create("");
    }
    RefString* repeated = RefString_CreateSized(static_cast<int32_t>(total));
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(repeated->text + length * i, text.string->text, static_cast<size_t>(length));
    }
    return repeated;
}

// add with a string on the right and a number on the left: the text is read as a number of the
// left's kind (a double's addend truncated to an int32).
bool AddText(const TypedOperand& left, const TypedOperand& right, OperatorResult* result) {
    bool failed;
    const char* text = VM_OperandText(right);
    switch (left.type) {
    case OperandType::Double:
        *result = Real(left.real + TruncateToInt32(String_ToReal(text, true, &failed)));
        return true;
    case OperandType::Int32:
        *result =
            Integer(OperandType::Int32, WrapAdd32(static_cast<int32_t>(left.integer),
                                                  static_cast<int32_t>(String_ToInt64(text, true, &failed))));
        return true;
    case OperandType::Int64:
        *result = Integer(OperandType::Int64, WrapAdd64(left.integer, String_ToInt64(text, true, &failed)));
        return true;
    default:
        return false;
    }
}

enum class Arithmetic { Add, Sub, Mul };

// The numeric pairs of add, sub and mul: in doubles, or in integers that wrap at the wider width.
// False for any other pair.
bool Compute(Arithmetic op, const TypedOperand& left, const TypedOperand& right, OperatorResult* result) {
    const OperandType type = VM_NumericPair(left, right);
    switch (type) {
    case OperandType::Double: {
        const double l = VM_OperandReal(left);
        const double r = VM_OperandReal(right);
        *result = Real(op == Arithmetic::Add ? l + r : op == Arithmetic::Sub ? l - r : l * r);
        return true;
    }
    case OperandType::Int64: {
        const int64_t l = left.integer;
        const int64_t r = right.integer;
        *result = Integer(type, op == Arithmetic::Add   ? WrapAdd64(l, r)
                                : op == Arithmetic::Sub ? WrapSub64(l, r)
                                                        : WrapMul64(l, r));
        return true;
    }
    case OperandType::Int32: {
        const auto l = static_cast<int32_t>(left.integer);
        const auto r = static_cast<int32_t>(right.integer);
        *result = Integer(type, op == Arithmetic::Add   ? WrapAdd32(l, r)
                                : op == Arithmetic::Sub ? WrapSub32(l, r)
                                                        : WrapMul32(l, r));
        return true;
    }
    default:
        return false;
    }
}

uint8_t* TypedAdd(uint32_t word, uint8_t* stack, VMFrame* frame) {
    OperandItems items(word, stack);
    const Operands o = VM_ReadOperands(items, kAddTexts, false, frame);
    OperatorResult result;
    if (Compute(Arithmetic::Add, o.left, o.right, &result)) return items.Finish(result);
    // A string on the right: joined to a string, or read as a number of the left's kind.
    if (o.right.type != OperandType::String) return items.Reject(kAddTexts, frame);
    if (o.left.type == OperandType::String) return items.Finish(Text(VM_Concatenate(o.left, o.right, frame)));
    if (!AddText(o.left, o.right, &result)) return items.Reject(kAddTexts, frame);
    return items.Finish(result);
}

uint8_t* TypedMul(uint32_t word, uint8_t* stack, VMFrame* frame) {
    OperandItems items(word, stack);
    const Operands o = VM_ReadOperands(items, kMulTexts, false, frame);
    OperatorResult result;
    if (Compute(Arithmetic::Mul, o.left, o.right, &result)) return items.Finish(result);
    // A string repeated: a double or int32 count on the left.
    if (o.right.type != OperandType::String) return items.Reject(kMulTexts, frame);
    if (o.left.type == OperandType::Double)
        return items.Finish(Text(Repeat(TruncateToInt32(o.left.real), o.right, frame)));
    if (o.left.type == OperandType::Int32)
        return items.Finish(Text(Repeat(static_cast<int32_t>(o.left.integer), o.right, frame)));
    return items.Reject(kMulTexts, frame);
}

// An integer divisor of 0 is reported; the quotient is then 0.
bool DivisorIsZero(int64_t divisor, const char* text, VMFrame* frame) {
    if (divisor != 0) return false;
    ReportRuntimeErrorInFrame(frame, "%s", text);
    return true;
}

// "div": doubles divide with no check; integers truncate, and a zero divisor is an error.
bool Divide(const TypedOperand& left, const TypedOperand& right, VMFrame* frame, OperatorResult* result) {
    const OperandType type = VM_NumericPair(left, right);
    switch (type) {
    case OperandType::Double:
        *result = Real(VM_OperandReal(left) / VM_OperandReal(right));
        return true;
    case OperandType::Int64:
    case OperandType::Int32:
        if (DivisorIsZero(right.integer, "DoDiv :: Divide by zero", frame)) {
            *result = Integer(type, 0);
        } else if (type == OperandType::Int64) {
            *result = Integer(type, WrapDiv64(left.integer, right.integer));
        } else {
            *result = Integer(
                type, WrapDiv32(static_cast<int32_t>(left.integer), static_cast<int32_t>(right.integer)));
        }
        return true;
    default:
        return false;
    }
}

// "rem" divides to a whole quotient. A double divisor is truncated first, so one below 1 in
// magnitude is a zero divisor; a double dividend is truncated to 64 bits. The quotient is a double
// when the divisor was one or when a double dividend meets an int32 divisor.
bool Quotient(const TypedOperand& left, const TypedOperand& right, VMFrame* frame, OperatorResult* result) {
    const char* zero = "DoRem :: Divide by zero";
    const OperandType l = left.type;
    const OperandType r = right.type;
    if (l == OperandType::Int32 && r == OperandType::Double) {
        const int32_t divisor = TruncateToInt32(right.real);
        *result = Real(DivisorIsZero(divisor, zero, frame)
                           ? 0.0
                           : WrapDiv32(static_cast<int32_t>(left.integer), divisor));
        return true;
    }
    if (l == OperandType::Int32 && r == OperandType::Int32) {
        *result = Integer(OperandType::Int32, DivisorIsZero(right.integer, zero, frame)
                                                  ? 0
                                                  : WrapDiv32(static_cast<int32_t>(left.integer),
                                                              static_cast<int32_t>(right.integer)));
        return true;
    }
    const OperandType pair = VM_NumericPair(left, right);
    if (pair == OperandType::Invalid) return false;
    const int64_t dividend = l == OperandType::Double ? TruncateToInt64(left.real) : left.integer;
    const int64_t divisor = r == OperandType::Double ? TruncateToInt64(right.real) : right.integer;
    const int64_t quotient = DivisorIsZero(divisor, zero, frame) ? 0 : WrapDiv64(dividend, divisor);
    const bool real = r == OperandType::Double || (l == OperandType::Double && r == OperandType::Int32);
    *result = real ? Real(static_cast<double>(quotient)) : Integer(OperandType::Int64, quotient);
    return true;
}

// The floating-point remainder. Whole numbers below 2^53 divide exactly as integers, which is
// what scripts mostly take remainders of; the library's long division is for the rest. A zero
// remainder keeps the dividend's sign, as fmod gives it.
double RealRemainder(double dividend, double divisor) {
    constexpr double kExact = 9007199254740992.0; // 2^53
    if (std::fabs(dividend) < kExact && std::fabs(divisor) < kExact) {
        const auto a = static_cast<int64_t>(dividend);
        const auto b = static_cast<int64_t>(divisor);
        if (static_cast<double>(a) == dividend && static_cast<double>(b) == divisor && b != 0) {
            const int64_t r = a % b;
            return r != 0 ? static_cast<double>(r) : std::copysign(0.0, dividend);
        }
    }
    return std::fmod(dividend, divisor);
}

// "mod": the remainder, with the dividend's sign. A double divisor closer to 0 than 1e-10 is a
// zero divisor.
bool Remainder(const TypedOperand& left, const TypedOperand& right, VMFrame* frame, OperatorResult* result) {
    const char* zero = "DoMod :: Divide by zero";
    const OperandType pair = VM_NumericPair(left, right);
    if (pair == OperandType::Invalid) return false;
    if (right.type == OperandType::Double) {
        const bool tiny = std::fabs(right.real) < 1e-10;
        if (tiny) ReportRuntimeErrorInFrame(frame, "%s", zero);
        *result = Real(tiny ? 0.0 : RealRemainder(VM_OperandReal(left), right.real));
        return true;
    }
    if (DivisorIsZero(right.integer, zero, frame)) {
        *result = pair == OperandType::Double ? Real(0.0) : Integer(pair, 0);
    } else if (pair == OperandType::Double) {
        *result = Real(RealRemainder(left.real, static_cast<double>(right.integer)));
    } else if (pair == OperandType::Int64) {
        *result = Integer(pair, WrapRem64(left.integer, right.integer));
    } else {
        *result =
            Integer(pair, WrapRem32(static_cast<int32_t>(left.integer), static_cast<int32_t>(right.integer)));
    }
    return true;
}

using Computation = bool (*)(const TypedOperand& left, const TypedOperand& right, VMFrame* frame,
                             OperatorResult* result);

// The typed form of the handlers that compute on numbers only: both operands read (strings as
// numbers), computed, and the result left in their place, or the pair reported.
uint8_t* NumbersOnly(uint32_t word, uint8_t* stack, VMFrame* frame, const OperatorTexts& texts,
                     Computation compute) {
    OperandItems items(word, stack);
    const Operands o = VM_ReadOperands(items, texts, true, frame);
    OperatorResult result;
    if (!compute(o.left, o.right, frame, &result)) return items.Reject(texts, frame);
    return items.Finish(result);
}

bool Subtract(const TypedOperand& left, const TypedOperand& right, VMFrame*, OperatorResult* result) {
    return Compute(Arithmetic::Sub, left, right, result);
}

} // namespace

RefString* VM_Concatenate(const TypedOperand& left, const TypedOperand& right, VMFrame* frame) {
    const int64_t leftLength =
        left.string != nullptr && left.string->text != nullptr ? left.string->length : 0;
    const int64_t rightLength =
        right.string != nullptr && right.string->text != nullptr ? right.string->length : 0;
    if (leftLength + rightLength >= INT32_MAX) {
        ReportRuntimeErrorInFrame(frame,
                                  "DoAdd :: Execution Error - the joined string would be %lld bytes long",
                                  static_cast<long long>(leftLength + rightLength));
        return RefString_Create("");
    }
    RefString* joined = RefString_CreateSized(static_cast<int32_t>(leftLength + rightLength));
    if (leftLength > 0) std::memcpy(joined->text, left.string->text, static_cast<size_t>(leftLength));
    if (rightLength > 0)
        std::memcpy(joined->text + leftLength, right.string->text, static_cast<size_t>(rightLength));
    return joined;
}

double VM_RealRemainderWide(double dividend, double divisor) { return RealRemainder(dividend, divisor); }

uint8_t* DoAdd(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    if (ScriptForm(word, 2)) return VM_ScriptOperator(word, stack, operand, frame);
    if (uint8_t* done = NumbersInVariables(word, stack, [](double l, double r) { return l + r; }))
        return done;
    return TypedAdd(word, stack, frame);
}

uint8_t* DoSub(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    if (ScriptForm(word, 1)) return VM_ScriptOperator(word, stack, operand, frame);
    if (uint8_t* done = NumbersInVariables(word, stack, [](double l, double r) { return l - r; }))
        return done;
    return NumbersOnly(word, stack, frame, kSubTexts, Subtract);
}

uint8_t* DoMul(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    if (ScriptForm(word, 1)) return VM_ScriptOperator(word, stack, operand, frame);
    if (uint8_t* done = NumbersInVariables(word, stack, [](double l, double r) { return l * r; }))
        return done;
    return TypedMul(word, stack, frame);
}

uint8_t* DoDiv(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    if (ScriptForm(word, 1)) return VM_ScriptOperator(word, stack, operand, frame);
    if (uint8_t* done = NumbersInVariables(word, stack, [](double l, double r) { return l / r; }))
        return done;
    return NumbersOnly(word, stack, frame, kDivTexts, Divide);
}

uint8_t* DoRem(uint32_t word, uint8_t* stack, uint8_t*, VMFrame* frame) {
    return NumbersOnly(word, stack, frame, kRemTexts, Quotient);
}

uint8_t* DoMod(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    if (ScriptForm(word, 1)) return VM_ScriptOperator(word, stack, operand, frame);
    // A divisor the typed path reports as zero is left to it.
    const auto divisor = [](double r) { return !(std::fabs(r) < 1e-10); };
    const auto remainder = [](double l, double r) { return VM_RealRemainder(l, r); };
    if (uint8_t* done = NumbersInVariables(word, stack, remainder, divisor)) return done;
    return NumbersOnly(word, stack, frame, kModTexts, Remainder);
}
