/*
 * Runs the ECMAScript forms of the operators. VM_ScriptOperator sends neg and not to ScriptUnary,
 * which works on the single item at the stack pointer; for the rest it reads two items into a
 * borrowed Pair and goes on to ScriptComparison or ScriptArithmetic. Unset operands are reported
 * before a conversion runs, and arithmetic converts the left side before the right. An error
 * report may return, so a failing path still places a result, undefined or false, and returns a
 * stack pointer just as a successful one does.
 */
#include "script/vm/operators/vm_script_operators.h"

#include <cmath>

#include "script/errors/runtime_error.h"
#include "script/structs/object_model.h"
#include "script/values/conversions.h"
#include "script/values/ref_string.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/operators/typed_operands.h"

namespace {

// The texts of one two-operand form: the reference errors for an unset left or right operand,
// then the conversion failures of each side.
struct ScriptTexts {
    const char* unsetLeft;
    const char* unsetRight;
    const char* leftFailed;
    const char* rightFailed;
};

constexpr ScriptTexts kScriptAddTexts{"could not find variable before '+' operator",
                                "could not find variable after '+' operator",
                                "Could not convert left-hand-side of add operator to a number",
                                "Could not convert right-hand-side of add operator to a number"};
constexpr ScriptTexts kNumericAddTexts{"could not find variable before '+'", "could not find variable after '+'",
                                       "Could not convert left-hand-side of add operator to a number # 2",
                                       "Could not convert right-hand-side of add operator to a number # 2"};

// Must not be called for add, which would fall to the shr texts. A new opcode needs a case here
// and one in ScriptArithmetic, whose default is shr as well.
ScriptTexts TextsOf(uint8_t opcode) {
    switch (opcode) {
    case OP_SUB:
        return {"could not find variable before '-'", "could not find variable after '-'",
                "Could not convert left-hand-side of subtraction operator to a number",
                "Could not convert right-hand-side of subtraction operator to a number"};
    case OP_MUL:
        return {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                "Could not convert left-hand-side of '*' operator to a number",
                "Could not convert right-hand-side of '*' operator to a number"};
    case OP_DIV:
        return {"could not find lhs variable on div", "could not find lhs variable on div",
                "Could not convert left-hand-side of '/' operator to a number",
                "Could not convert right-hand-side of '/' operator to a number"};
    case OP_MOD:
        return {"could not find lhs variable on mod", "could not find lhs variable on mod",
                "Could not convert left-hand-side of '%' operator to a number",
                "Could not convert right-hand-side of '%' operator to a number"};
    case OP_AND:
        return {"could not find variable before '&'", "could not find variable after '&'",
                "Could not convert left-hand-side of '&' operator to a number",
                "Could not convert right-hand-side of '&' operator to a number"};
    case OP_OR:
        return {"could not find variable before '|'", "could not find variable after '|'",
                "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
    case OP_XOR:
        return {"could not find variable before '^'", "could not find variable after '^'",
                "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"};
    case OP_SHL:
        return {"could not find variable before '<<'", "could not find variable after '<<'",
                "Could not convert left-hand-side of '<<' operator to a number",
                "Could not convert right-hand-side of '<<' operator to a number"};
    default: // shr
        return {"could not find variable before '>>'", "could not find variable after '>>'",
                "Could not convert left-hand-side of '>>' operator to a number",
                "Could not convert right-hand-side of '>>' operator to a number"};
    }
}

RValue NumberValue(double number) {
    RValue value;
    value.real = number;
    value.flags = 0;
    value.kind = KIND_NUMBER;
    return value;
}

RValue UndefinedValue() {
    RValue value;
    RValue_InitUndefined(&value);
    return value;
}

// The two operands of a two-operand form as values, borrowed from their items.
struct Pair {
    RValue left;
    RValue right;
};

// Both start as unset, the kind that BothSet looks for, and nothing is checked here; a caller has
// to run BothSet before it converts either value.
Pair ReadPair(const OperandItems& items) {
    Pair pair;
    RValue_InitUnset(&pair.right);
    RValue_InitUnset(&pair.left);
    VM_ReadTypedItem(&pair.right, items.rightType, items.right);
    VM_ReadTypedItem(&pair.left, items.leftType, items.left);
    return pair;
}

// Raises the reference error of an unset operand; false when one was (and the report returned).
bool BothSet(const Pair& pair, const char* unsetLeft, const char* unsetRight) {
    if (RValue_Kind(&pair.left) == KIND_UNSET) {
        ReportReferenceError("%s", unsetLeft);
        return false;
    }
    if (RValue_Kind(&pair.right) == KIND_UNSET) {
        ReportReferenceError("%s", unsetRight);
        return false;
    }
    return true;
}

// ToNumber (as a double) with the side's text on failure; false when it failed.
bool ToDouble(double* out, const RValue* value, const char* failed) {
    // Code 1 is reported here with the side's text; another nonzero code also fails, but without a
    // report from this function.
    const int32_t code = JS_ToDouble(out, value);
    // The text is passed through "%s" because the one for mod holds a '%' that would otherwise be
    // read as a format specifier.
    if (code == 1) ReportRuntimeError("%s", failed);
    return code == 0;
}

// A failed left side leaves the right one unconverted and `*right` unwritten, so the outputs may
// be read only after a true result.
bool ToNumbers(const Pair& pair, const ScriptTexts& texts, double* left, double* right) {
    return ToDouble(left, &pair.left, texts.leftFailed) && ToDouble(right, &pair.right, texts.rightFailed);
}

// ECMAScript's % : NaN (the text-conversion NaN) for a NaN operand, an infinite dividend or a zero
// divisor; the dividend for an infinite divisor or a zero dividend; else the remainder with the
// dividend's sign.
double ScriptRemainder(double left, double right) {
    if (std::isnan(left) || std::isnan(right) || std::isinf(left) || right == 0.0) return JS_TextNaN();
    if (std::isinf(right) || left == 0.0) return left;
    // -7.5 % 2 gives -1.5, and 7.5 % -2 gives 1.5.
    return std::fmod(left, right);
}

// add 1: strings join when either primitive is a string, anything else adds as numbers.
uint8_t* ScriptAdd(OperandItems& items, const Pair& pair, VMFrame* frame) {
    ScopedValue left, right;
    // The right side is converted only once the left has succeeded. Code 1 gets a report here,
    // other nonzero codes do not, and in either case undefined becomes the result.
    int32_t code = F_JS_ToPrimitive(&left.value, &pair.left, JS_HINT_NONE);
    if (code == 1) ReportRuntimeError("Could not convert left-hand-side of add operator to a primitive");
    if (code == 0) {
        code = F_JS_ToPrimitive(&right.value, &pair.right, JS_HINT_NONE);
        if (code == 1) ReportRuntimeError("Could not convert right-hand-side of add operator to a primitive");
    }
    if (code != 0) return items.FinishValue(UndefinedValue(), frame);
    // The test looks at the primitives, not at the operands, so an object whose primitive is a
    // string joins as well: "1" + 2 is "12", while true + 2 goes on to give 3.
    if (RValue_Kind(&left.value) == KIND_STRING || RValue_Kind(&right.value) == KIND_STRING) {
        ScopedValue leftText, rightText;
        JS_ToString(&leftText.value, &left.value);
        JS_ToString(&rightText.value, &right.value);
        // `a` and `b` only point at the strings held by leftText and rightText, so those two must
        // stay alive until VM_Concatenate has returned.
        const TypedOperand a{OperandType::String, 0.0, 0, leftText.value.str};
        const TypedOperand b{OperandType::String, 0.0, 0, rightText.value.str};
        RValue joined;
        joined.str = VM_Concatenate(a, b, frame);
        joined.flags = 0;
        joined.kind = KIND_STRING;
        return items.FinishValue(joined, frame);
    }
    double a, b;
    if (!ToNumbers({left.value, right.value}, kScriptAddTexts, &a, &b)) return items.FinishValue(UndefinedValue(), frame);
    return items.FinishValue(NumberValue(a + b), frame);
}

// The numeric two-operand forms: add 2, sub, mul, div, mod and the bit operations.
uint8_t* ScriptArithmetic(uint32_t word, OperandItems& items, const Pair& pair, VMFrame* frame) {
    const uint8_t opcode = VM_OpcodeByte(word);
    const ScriptTexts texts =
        opcode != OP_ADD ? TextsOf(opcode) : VM_Subcode(word) == 1 ? kScriptAddTexts : kNumericAddTexts;
    // Both operands are checked before either is converted, so an unset right operand is reported
    // before the left's conversion can run or fail.
    if (!BothSet(pair, texts.unsetLeft, texts.unsetRight)) return items.FinishValue(UndefinedValue(), frame);
    // Has to come before ToNumbers: add 1 must see its operands unconverted to find out whether
    // they are strings.
    if (opcode == OP_ADD && VM_Subcode(word) == 1) return ScriptAdd(items, pair, frame);
    double l, r;
    if (!ToNumbers(pair, texts, &l, &r)) return items.FinishValue(UndefinedValue(), frame);
    double result;
    switch (opcode) {
    case OP_ADD:
        result = l + r;
        break;
    case OP_SUB:
        result = l - r;
        break;
    case OP_MUL:
        result = l * r;
        break;
    case OP_DIV:
        result = l / r;
        break;
    case OP_MOD:
        result = ScriptRemainder(l, r);
        break;
    case OP_AND:
        result = JS_NumberToInt32(l) & JS_NumberToInt32(r);
        break;
    case OP_OR:
        result = JS_NumberToInt32(l) | JS_NumberToInt32(r);
        break;
    case OP_XOR:
        result = JS_NumberToInt32(l) ^ JS_NumberToInt32(r);
        break;
    case OP_SHL:
        // Shifting unsigned avoids overflow of a signed value, and the cast then restores the
        // sign: 1 << 31 gives -2147483648. The count is masked to 0 to 31, so 33 shifts by 1.
        result = static_cast<int32_t>(JS_NumberToUint32(l) << (JS_NumberToUint32(r) & 31));
        break;
    default: // shr: arithmetic, or logical on the unsigned value with bit 15
        // -8 >> 1 gives -4; with bit 15 set, -8 is taken as 4294967288 and gives 2147483644.
        // Storing the uint32 in a double keeps large results positive: -1 shifted by 0 gives
        // 4294967295.
        if ((word & 0x8000) != 0) {
            result = JS_NumberToUint32(l) >> (JS_NumberToUint32(r) & 31);
        } else {
            result = JS_NumberToInt32(l) >> (JS_NumberToUint32(r) & 31);
        }
        break;
    }
    return items.FinishValue(NumberValue(result), frame);
}

// set 7 to 15.
uint8_t* ScriptComparison(uint32_t word, OperandItems& items, const Pair& pair) {
    const uint32_t kind = VM_Subcode(word);
    switch (kind) {
    case CMP_JS_LESS:
    case CMP_JS_GREATER:
    case CMP_JS_LESS_EQUAL:
    case CMP_JS_GREATER_EQUAL: {
        if (!BothSet(pair, "could not find lhs variable on assignment", "could not find lhs variable on assignment"))
            return items.FinishBool(false);
        // greater and less-or-equal ask whether right < left, evaluating the left first still.
        const bool swapped = kind == CMP_JS_GREATER || kind == CMP_JS_LESS_EQUAL;
        RValue outcome;
        const int32_t code = swapped ? JS_Less(&outcome, &pair.right, &pair.left, false)
                                     : JS_Less(&outcome, &pair.left, &pair.right, true);
        // Undefined means the operands have no order, as with NaN. It has to be caught before the
        // negation below, or NaN <= 1 would come out true.
        if (code != 0 || RValue_Kind(&outcome) == KIND_UNDEFINED) return items.FinishBool(false);
        const bool less = outcome.real != 0.0;
        // The two "or equal" kinds are negations: 3 <= 3 asks whether 3 < 3, which is false, and
        // so yields true.
        return items.FinishBool(kind == CMP_JS_LESS || kind == CMP_JS_GREATER ? less : !less);
    }
    case CMP_IN: {
        if (!BothSet(pair, "could not find variable before 'in'", "could not find variable after 'in'"))
            return items.FinishBool(false);
        if (RValue_Kind(&pair.right) != KIND_OBJECT || pair.right.obj == nullptr) {
            ReportRuntimeError("right-hand side of in operator must be an object");
            return items.FinishBool(false);
        }
        ScopedValue name;
        if (JS_ToString(&name.value, &pair.left) != 0) {
            ReportRuntimeError("could not convert left-hand side of in operator to a string");
            return items.FinishBool(false);
        }
        const char* text = RValue_GetText(&name.value);
        RValue found;
        // The returned kind is the answer and the value is not used: a property holding undefined
        // still counts as present, since KIND_UNSET alone means absent.
        return items.FinishBool(JS_Get(pair.right.obj, &found, text != nullptr ? text : "") != KIND_UNSET);
    }
    case CMP_JS_EQUAL:
    case CMP_JS_NOT_EQUAL: {
        if (!BothSet(pair, "could not find variable before comparison", "could not find variable after comparison"))
            return items.FinishBool(false);
        double outcome = 0.0;
        // On code 2 both kinds give false, so "not equal" is not the opposite of "equal" in that
        // case.
        if (JS_Equals(&outcome, &pair.left, &pair.right) == 2) return items.FinishBool(false);
        return items.FinishBool(kind == CMP_JS_EQUAL ? outcome != 0.0 : outcome == 0.0);
    }
    default: // strict equal, strict not equal
        if (!BothSet(pair, "could not find variable before '==='/'!=='", "could not find variable after '==='/'!=='"))
            return items.FinishBool(false);
        const bool equal = JS_StrictEquals(&pair.left, &pair.right);
        return items.FinishBool(kind == CMP_STRICT_EQUAL ? equal : !equal);
    }
}

// neg 1 and 2, not 1 and 2: the single operand at the stack pointer.
uint8_t* ScriptUnary(uint32_t word, uint8_t* stack) {
    const uint32_t type = VM_FirstType(word);
    // Covers an error that leaves the function before finish runs; finish disarms it and releases
    // the item itself, so the item is given up once.
    ItemReleaseOnError release(type, stack);
    RValue value;
    RValue_InitUnset(&value);
    VM_ReadTypedItem(&value, type, stack);
    const bool negation = VM_OpcodeByte(word) == OP_NEG;
    const uint32_t subcode = VM_Subcode(word);
    const char* unset = negation ? (subcode == 1 ? "could not find lhs variable in unary-"
                                                 : "could not find lhs variable in unary - #2")
                                 : (subcode == 1 ? "could not find lhs variable in logical not"
                                                 : "could not find lhs variable in binary not");
    const bool boolResult = !negation && subcode == 1;
    const auto finish = [&](const RValue& result, bool truth) {
        // `value` borrows from the item, so it must not be used after the release. The results
        // passed in are numbers or undefined and hold no reference to the item.
        release.Disarm();
        VM_ReleaseItem(type, stack);
        const size_t width = VM_ItemWidth(type);
        const size_t resultWidth = boolResult ? 4 : sizeof(RValue);
        // The result ends where the operand ended. A 16-byte variable with a 4-byte bool result
        // gives stack + 12; a 4-byte int32 with a 16-byte value result gives stack - 12.
        uint8_t* at = stack + width - resultWidth;
        if (boolResult) {
            VM_Store<int32_t>(at, truth ? 1 : 0);
        } else {
            VM_Store(at, result);
        }
        return at;
    };
    if (RValue_Kind(&value) == KIND_UNSET) {
        ReportReferenceError("%s", unset);
        return finish(UndefinedValue(), false);
    }
    if (boolResult) return finish(UndefinedValue(), !JS_ToBoolean(&value));
    double number;
    if (!ToDouble(&number, &value, negation ? "Unary - could not convert expr to a number"
                                            : "Unary ~ could not convert expr to a number"))
        return finish(UndefinedValue(), false);
    // ~5 gives -6; 4294967295 wraps to -1 and gives 0.
    if (!negation) return finish(NumberValue(~JS_NumberToInt32(number)), false);
    // Neg 2 keeps the sign: it just converts, so "5" becomes 5.
    if (subcode == 2) return finish(NumberValue(number), false);
    // A NaN is replaced by the text-conversion NaN instead of being negated, which could flip its
    // sign bit.
    return finish(NumberValue(std::isnan(number) ? JS_TextNaN() : -number), false);
}

} // namespace

uint8_t* VM_ScriptOperator(uint32_t word, uint8_t* stack, uint8_t*, VMFrame* frame) {
    const uint8_t opcode = VM_OpcodeByte(word);
    if (opcode == OP_NEG || opcode == OP_NOT) return ScriptUnary(word, stack);
    // The one-operand forms have to branch off above, because OperandItems takes two items from
    // the stack. `pair` borrows from `items`, so it is usable only until the items are finished.
    OperandItems items(word, stack);
    const Pair pair = ReadPair(items);
    if (opcode == OP_SET) return ScriptComparison(word, items, pair);
    return ScriptArithmetic(word, items, pair, frame);
}
