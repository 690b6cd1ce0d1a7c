// "set" in its typed forms (comparison kinds 1 to 6): both operands become one difference, which
// the kind turns into a bool item. Numbers closer than `MathEpsilon` are equal.
#include <cmath>
#include <cstring>

#include "script/errors/runtime_error.h"
#include "script/values/number_truncation.h"
#include "script/values/text_to_number.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/operators/typed_operands.h"
#include "script/vm/operators/vm_script_operators.h"
#include "script/vm/vm_fast_ops.h"
#include "script/vm/vm_handlers.h"

namespace {

// How two operands stand to each other.
struct Difference {
    enum Form : uint8_t {
        Number,    // `d`, compared against the epsilon (NaN: every kind false)
        Order,     // `c`, -1, 0 or 1, compared exactly
        Unrelated, // only "not equal" holds
    } form;
    double d;
    int32_t c;
};

Difference ByNumber(double d) {
    return Difference{Difference::Number, d, 0};
}
Difference ByOrder(int32_t c) {
    return Difference{Difference::Order, 0.0, c};
}
Difference Unrelated() {
    return Difference{Difference::Unrelated, 0.0, 0};
}

template <typename T> int32_t Order(T left, T right) {
    return left < right ? -1 : (left > right ? 1 : 0);
}

// A difference against the epsilon; NaN holds no kind.
inline bool NumberHolds(uint32_t kind, double d) { return VM_NumberHolds(kind, d); }

bool Holds(uint32_t kind, const Difference& difference) {
    switch (difference.form) {
    case Difference::Number:
        return NumberHolds(kind, difference.d);
    case Difference::Unrelated:
        return kind == CMP_NOT_EQUAL;
    default:
        break;
    }
    const int32_t c = difference.c;
    switch (kind) {
    case CMP_LESS:
        return c < 0;
    case CMP_LESS_EQUAL:
        return c <= 0;
    case CMP_EQUAL:
        return c == 0;
    case CMP_NOT_EQUAL:
        return c != 0;
    case CMP_GREATER_EQUAL:
        return c >= 0;
    case CMP_GREATER:
        return c > 0;
    default:
        return false;
    }
}

// The difference of two integers. Where the 64-bit difference would wrap, its sign would be
// wrong; the true difference's sign stands in, at a magnitude past every exact one.
Difference IntegerDifference(int64_t left, int64_t right) {
    int64_t d;
    if (__builtin_sub_overflow(left, right, &d)) return ByNumber(left < right ? -0x1p64 : 0x1p64);
    return ByNumber(static_cast<double>(d));
}

// An operand of set: the operator's operand, with arrays told apart for their rules.
struct Comparand {
    TypedOperand value;
    bool array;
};

Comparand Resolve(uint32_t type, const uint8_t* item, OperandSide side, VMFrame* frame) {
    if (type != VMT_VARIABLE) {
        // Declared items read as every operator reads them; the texts are never needed.
        static const OperatorTexts kNone = {};
        return Comparand{VM_ReadOperand(type, item, side, kNone, frame), false};
    }
    const RValue value = VM_Load<RValue>(item);
    switch (RValue_Kind(&value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return Comparand{{OperandType::Double, value.real, 0, nullptr}, false};
    case KIND_STRING:
        return Comparand{{OperandType::String, 0.0, 0, value.str}, false};
    case KIND_INT32:
    case KIND_REF:
        return Comparand{{OperandType::Int32, 0.0, value.i32, nullptr}, false};
    case KIND_INT64:
        return Comparand{{OperandType::Int64, 0.0, value.i64, nullptr}, false};
    case KIND_PTR:
    case KIND_OBJECT:
    case KIND_ARRAY:
        return Comparand{{OperandType::Reference, 0.0, value.i64, nullptr},
                         RValue_Kind(&value) == KIND_ARRAY};
    case KIND_UNDEFINED:
        return Comparand{{OperandType::Undefined, 0.0, value.i32, nullptr}, false};
    default:
        ReportRuntimeErrorInFrame(frame, side == OperandSide::Right ? "DoSet :1: Malformed variable"
                                                                    : "DoSet :2: Malformed variable");
        return Comparand{{OperandType::Invalid, 0.0, 0, nullptr}, false};
    }
}

// An array may only be ordered against an array or undefined; equality takes anything.
bool ArrayUseAllowed(uint32_t kind, const Comparand& array, const Comparand& other) {
    if (!array.array || kind == CMP_EQUAL || kind == CMP_NOT_EQUAL) return true;
    return other.array || other.value.type == OperandType::Undefined;
}

// Texts compare byte by byte, unsigned. A missing text is empty, and an empty text stands above
// a non-empty one, on either side.
int32_t CompareTexts(const char* left, const char* right) {
    const bool leftEmpty = left == nullptr || *left == '\0';
    const bool rightEmpty = right == nullptr || *right == '\0';
    if (leftEmpty || rightEmpty) return leftEmpty == rightEmpty ? 0 : 1;
    const int result = std::strcmp(left, right);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// A string against a number is read as the number's kind. A text that is not one makes "equal"
// false and "not equal" true; the other kinds report it and go on with 0.
Difference AgainstText(uint32_t kind, const TypedOperand& text, const TypedOperand& number, bool textOnLeft) {
    const char* chars = VM_OperandText(text);
    const bool equality = kind == CMP_EQUAL || kind == CMP_NOT_EQUAL;
    bool failed;
    if (number.type == OperandType::Double || number.type == OperandType::Float) {
        double parsed = 0.0;
        if (!String_TryReal(chars, &parsed)) {
            if (equality) return Unrelated();
            parsed = String_ToReal(chars, true, &failed);
        }
        const double l = textOnLeft ? parsed : number.real;
        const double r = textOnLeft ? number.real : parsed;
        // An infinity against the same infinity (the double case only) is a difference of 0.
        if (number.type == OperandType::Double && std::isinf(l) && l == r) return ByNumber(0.0);
        return ByNumber(l - r);
    }
    int64_t parsed = 0;
    if (number.type == OperandType::Bool) {
        bool truth = false;
        if (!String_TryBool(chars, &truth)) {
            if (equality) return Unrelated();
            truth = String_ToBool(chars, true, &failed);
        }
        parsed = truth ? 1 : 0;
    } else if (!String_TryInt64(chars, &parsed)) {
        if (equality) return Unrelated();
        parsed = String_ToInt64(chars, true, &failed);
    }
    return textOnLeft ? IntegerDifference(parsed, number.integer) : IntegerDifference(number.integer, parsed);
}

bool IsInteger(OperandType type) {
    return type == OperandType::Int32 || type == OperandType::Int64 || type == OperandType::Bool;
}

Difference Compare(uint32_t kind, const TypedOperand& left, const TypedOperand& right) {
    const OperandType l = left.type;
    const OperandType r = right.type;
    if (l == OperandType::Double && r == OperandType::Double) {
        double d = left.real - right.real;
        if (std::isnan(d)) {
            if (std::isinf(left.real) && std::isinf(right.real))
                d = 0.0;
            else if (std::isnan(left.real) && std::isnan(right.real))
                d = 2 * g_VM.MathEpsilon;
        }
        return ByNumber(d);
    }
    const OperandType numeric = VM_NumericPair(left, right);
    if (numeric == OperandType::Double) return ByNumber(VM_OperandReal(left) - VM_OperandReal(right));
    // int64 against a bool is no pair; the other integer pairs take their 64-bit difference.
    if (IsInteger(l) && IsInteger(r) && !(l == OperandType::Int64 && r == OperandType::Bool) &&
        !(l == OperandType::Bool && r == OperandType::Int64)) {
        return IntegerDifference(left.integer, right.integer);
    }
    if ((l == OperandType::Double && r == OperandType::Bool) ||
        (l == OperandType::Bool && r == OperandType::Double)) {
        return ByNumber(TruncateToInt32(VM_OperandReal(left) - VM_OperandReal(right)));
    }
    if (l == OperandType::String && r == OperandType::String) {
        return ByOrder(CompareTexts(VM_OperandText(left), VM_OperandText(right)));
    }
    const auto takesText = [](OperandType type) {
        return type != OperandType::String && type <= OperandType::Bool;
    };
    if (l == OperandType::String && takesText(r)) return AgainstText(kind, left, right, true);
    if (r == OperandType::String && takesText(l)) return AgainstText(kind, right, left, false);
    if (l == OperandType::Reference && r == OperandType::Reference)
        return ByOrder(Order(left.integer, right.integer));
    if (l == OperandType::Undefined && r == OperandType::Undefined) {
        return ByOrder(Order(static_cast<int32_t>(left.integer), static_cast<int32_t>(right.integer)));
    }
    return Unrelated();
}

uint8_t* TypedSet(uint32_t word, uint8_t* stack, VMFrame* frame) {
    const uint32_t kind = VM_Subcode(word);
    OperandItems items(word, stack);
    const Comparand right = Resolve(items.rightType, items.right, OperandSide::Right, frame);
    const Comparand left = Resolve(items.leftType, items.left, OperandSide::Left, frame);
    if (!ArrayUseAllowed(kind, left, right) || !ArrayUseAllowed(kind, right, left)) {
        ReportRuntimeErrorInFrame(frame, "illegal array use");
        return items.FinishBool(false);
    }
    return items.FinishBool(Holds(kind, Compare(kind, left.value, right.value)));
}

// Two numbers in variables, or a number in a variable against an int32 constant, compared
// without resolving anything; null for any other operands (NaN among them).
inline uint8_t* NumbersInVariables(uint32_t word, uint8_t* stack) {
    double left;
    double right;
    uint8_t* end;
    switch (VM_TypePair(word)) {
    case VM_Pair(VMT_VARIABLE, VMT_VARIABLE): {
        const RValue r = VM_Load<RValue>(stack);
        const RValue l = VM_Load<RValue>(stack + 16);
        if (RValue_Kind(&r) != KIND_NUMBER || RValue_Kind(&l) != KIND_NUMBER) return nullptr;
        left = l.real;
        right = r.real;
        end = stack + 32;
        break;
    }
    case VM_Pair(VMT_VARIABLE, VMT_INT32): {
        const RValue l = VM_Load<RValue>(stack + 4);
        if (RValue_Kind(&l) != KIND_NUMBER) return nullptr;
        left = l.real;
        right = VM_Load<int32_t>(stack);
        end = stack + 20;
        break;
    }
    default:
        return nullptr;
    }
    const double d = left - right;
    if (std::isnan(d)) return nullptr;
    VM_Store<int32_t>(end - 4, NumberHolds(VM_Subcode(word), d) ? 1 : 0);
    return end - 4;
}

} // namespace

uint8_t* DoSet(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    if (VM_Subcode(word) > CMP_GREATER) return VM_ScriptOperator(word, stack, operand, frame);
    if (uint8_t* done = NumbersInVariables(word, stack)) return done;
    return TypedSet(word, stack, frame);
}
