// "neg" and "not" in their typed forms. The operand is changed in place and keeps its item type; a
// string (item or variable) is read as a number and becomes a number variable.
#include "script/errors/runtime_error.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_string.h"
#include "script/values/text_to_number.h"
#include "script/values/wrapping_arithmetic.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/operators/typed_operands.h"
#include "script/vm/operators/vm_script_operators.h"
#include "script/vm/vm_handlers.h"

namespace {

// DoNeg and DoNot each pass a table of these, with an operation struct, through Unary to Variable
// and ParseText, so that the shared templates raise errors in the words of the instruction that
// ran. The first four serve variables of a kind without a number, unusableString a text that does
// not parse, unusableType an item type that Unary has no case for.
struct UnaryTexts {
    const char* pointer;
    const char* undefined;
    const char* array;
    const char* malformed;
    const char* unusableString;
    const char* unusableType;
};

const UnaryTexts kNegTexts = {"DoNeg :1: illegal pointer use",
                              "DoNeg :1: undefined value",
                              "DoNeg :1: illegal array use",
                              "DoNeg :1: Malformed variable",
                              "DoNeg :: Execution Engine - Cannot operate on string type",
                              "DoNeg :: Execution Error"};
// Three of the variable texts are the same here, so the message alone does not tell a pointer from
// an undefined or malformed value.
const UnaryTexts kNotTexts = {"DoNot :: Malformed variable",
                              "DoNot :: Malformed variable",
                              "DoNot :: illegal array use",
                              "DoNot :: Malformed variable",
                              "DoNot :: Execution Engine - Cannot operate on string type",
                              "DoNot :: Execution Error"};

// The integers go through the wrapping helpers because a plain minus on the smallest int32 or
// int64 overflows, which C++ leaves undefined.
struct Negate {
    static double Real(double value) { return -value; }
    static float Single(float value) { return -value; }
    static int32_t Int32(int32_t value) { return WrapNeg32(value); }
    static int64_t Int64(int64_t value) { return WrapNeg64(value); }
    static int32_t Bool(int32_t value) { return WrapNeg32(value); }
};

// The complement of a double or float is taken on its truncation; a bool is negated logically.
struct Complement {
    // 5.7 is cut to 5, whose complement is -6; -5.7 is cut to -5 and gives 4.
    static double Real(double value) { return static_cast<double>(~TruncateToInt64(value)); }
    static float Single(float value) { return static_cast<float>(~TruncateToInt32(value)); }
    static int32_t Int32(int32_t value) { return ~value; }
    static int64_t Int64(int64_t value) { return ~value; }
    // A bitwise complement would turn 1 into -2, which still counts as true.
    static int32_t Bool(int32_t value) { return value == 0 ? 1 : 0; }
};

// A string read as a number: the parse reports a text without one, then the handler.
double ParseText(RefString* string, const UnaryTexts& texts, VMFrame* frame) {
    bool failed;
    const double value = String_ToReal(string != nullptr ? string->text : nullptr, true, &failed);
    if (failed) ReportRuntimeErrorInFrame(frame, "%s", texts.unusableString);
    return value;
}

// Works on a copy of the 16-byte variable and writes it back to the same place, so the stack
// pointer returned is the one passed in.
template <typename Op> uint8_t* Variable(uint8_t* stack, const UnaryTexts& texts, VMFrame* frame) {
    RValue value = VM_Load<RValue>(stack);
    switch (RValue_Kind(&value)) {
    case KIND_NUMBER:
    // A bool variable's value is in the double field, so it takes Op::Real, while Unary gives a
    // bool item, an int32, to Op::Bool.
    case KIND_BOOL:
        value.real = Op::Real(value.real);
        break;
    case KIND_INT32:
        value.i32 = Op::Int32(value.i32);
        break;
    case KIND_INT64:
        value.i64 = Op::Int64(value.i64);
        break;
    case KIND_STRING: {
        RefString* string = value.str;
        // The stack still holds the string's reference while the parse may raise an error; the
        // guard releases it in that case.
        ItemReleaseOnError release(VMT_VARIABLE, stack);
        const double number = ParseText(string, texts, frame);
        // Past the parse the release is made by hand, so the guard must be disarmed first or the
        // reference would be dropped twice.
        release.Disarm();
        if (string != nullptr) RefString_Release(string);
        value.real = Op::Real(number);
        value.flags = 0;
        value.kind = KIND_NUMBER;
        break;
    }
    default: {
        // The operand is consumed either way: the code ends here.
        const uint32_t kind = RValue_Kind(&value);
        // Released before the report, which may not come back; the kind was read from the copy
        // beforehand to choose the text.
        VM_ReleaseVariable(stack);
        ReportRuntimeErrorInFrame(frame, "%s",
                                  kind == KIND_PTR         ? texts.pointer
                                  : kind == KIND_UNDEFINED ? texts.undefined
                                  : kind == KIND_ARRAY     ? texts.array
                                                           : texts.malformed);
        return stack;
    }
    }
    VM_Store(stack, value);
    return stack;
}

// Dispatches on the item type in the instruction word and returns the stack pointer to go on with,
// which differs from the one passed in only for a string item.
template <typename Op>
uint8_t* Unary(uint32_t word, uint8_t* stack, const UnaryTexts& texts, VMFrame* frame) {
    switch (VM_FirstType(word)) {
    case VMT_DOUBLE:
        VM_Store(stack, Op::Real(VM_Load<double>(stack)));
        return stack;
    case VMT_FLOAT:
        VM_Store(stack, Op::Single(VM_Load<float>(stack)));
        return stack;
    case VMT_INT32:
        VM_Store(stack, Op::Int32(VM_Load<int32_t>(stack)));
        return stack;
    case VMT_INT64:
        VM_Store(stack, Op::Int64(VM_Load<int64_t>(stack)));
        return stack;
    case VMT_BOOL:
        VM_Store(stack, Op::Bool(VM_Load<int32_t>(stack)));
        return stack;
    case VMT_VARIABLE:
        return Variable<Op>(stack, texts, frame);
    case VMT_STRING: {
        // The 8-byte string item grows into a 16-byte variable that ends where it ended.
        auto* string = VM_Load<RefString*>(stack);
        ItemReleaseOnError release(VMT_STRING, stack);
        const double number = ParseText(string, texts, frame);
        release.Disarm();
        if (string != nullptr) RefString_Release(string);
        // With the string at offset 100, its 8 bytes end at 108; the variable starts at 92 and
        // ends there too. It overwrites the string's pointer, so the release has to come first.
        stack -= 8;
        VM_StoreNumber(stack, Op::Real(number));
        return stack;
    }
    default:
        ReportRuntimeErrorInFrame(frame, "%s", texts.unusableType);
        return stack;
    }
}

} // namespace

uint8_t* DoNeg(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    const uint32_t subcode = VM_Subcode(word);
    // Any subcode but these two, not just 0, takes the typed form, which does not use `operand`.
    if (subcode == 1 || subcode == 2) return VM_ScriptOperator(word, stack, operand, frame);
    return Unary<Negate>(word, stack, kNegTexts, frame);
}

uint8_t* DoNot(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    const uint32_t subcode = VM_Subcode(word);
    if (subcode == 1 || subcode == 2) return VM_ScriptOperator(word, stack, operand, frame);
    return Unary<Complement>(word, stack, kNotTexts, frame);
}
