#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/structs/object_model.h"
#include "script/values/ref_array.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/vm_fast_ops.h"
#include "script/vm/vm_handlers.h"
#include "support/vm_fixture.h"

namespace {

// One operand item as the test pushes it. Variables name their value's kind; strings and arrays
// are made when the item is pushed.
struct Operand {
    uint32_t type; // item type code; kNone for no item
    double real;
    int64_t integer;
    const char* text;
    uint32_t kind; // variables: the value's kind
    bool missing;  // strings: a null record (or a null text in a variable)
};

constexpr uint32_t kNone = 0xFF;
constexpr uint32_t kSharedArray = 0xFE; // a variable holding the test's one array

constexpr Operand None() {
    return {kNone, 0, 0, nullptr, 0, false};
}
constexpr Operand D(double x) {
    return {VMT_DOUBLE, x, 0, nullptr, 0, false};
}
constexpr Operand F(double x) {
    return {VMT_FLOAT, x, 0, nullptr, 0, false};
}
constexpr Operand I(int64_t x) {
    return {VMT_INT32, 0, x, nullptr, 0, false};
}
constexpr Operand L(int64_t x) {
    return {VMT_INT64, 0, x, nullptr, 0, false};
}
constexpr Operand B(int64_t x) {
    return {VMT_BOOL, 0, x, nullptr, 0, false};
}
constexpr Operand S(const char* text) {
    return {VMT_STRING, 0, 0, text, 0, text == nullptr};
}
// A destination type of conv, pushed as nothing.
constexpr Operand To(uint32_t type) {
    return {type | 0x100, 0, 0, nullptr, 0, false};
}
constexpr Operand V(uint32_t kind, double real = 0, int64_t integer = 0, const char* text = nullptr) {
    return {VMT_VARIABLE, real, integer, text, kind, false};
}
constexpr Operand VNum(double x) {
    return V(KIND_NUMBER, x);
}
constexpr Operand VStr(const char* text) {
    return V(KIND_STRING, 0, 0, text);
}
constexpr Operand VArr() {
    return V(kSharedArray);
}

constexpr double kOperandNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

uint8_t OpcodeOf(const std::string& name) {
    static const std::pair<const char*, uint8_t> kOpcodes[] = {
        {"conv", OP_CONV}, {"mul", OP_MUL}, {"div", OP_DIV}, {"rem", OP_REM}, {"mod", OP_MOD},
        {"add", OP_ADD},   {"sub", OP_SUB}, {"and", OP_AND}, {"or", OP_OR},   {"xor", OP_XOR},
        {"neg", OP_NEG},   {"not", OP_NOT}, {"shl", OP_SHL}, {"shr", OP_SHR}, {"set", OP_SET},
    };
    for (const auto& [mnemonic, byte] : kOpcodes)
        if (name == mnemonic) return byte;
    ADD_FAILURE() << "no opcode " << name;
    return 0;
}

// The expected forms of result items.
std::string Int32(int32_t x) {
    return "i " + std::to_string(x);
}
std::string Int64(int64_t x) {
    return "l " + std::to_string(x);
}
std::string Format(const char* format, double x) {
    char text[64];
    std::snprintf(text, sizeof text, format, x);
    return text;
}
std::string Double(double x) {
    return Format("d %.15g", x);
}
std::string Float(float x) {
    return Format("f %.9g", x);
}
const std::string kTrue = "b 1";
const std::string kFalse = "b 0";

struct OperatorCase {
    const char* op;
    Operand left;
    Operand right;
    uint32_t immediate; // subcode << 8 (comparison kind for set), 0x8000 unsigned shr
    std::string expected;
};

// Runs one operator on a stack of its own and describes the result item: "i 12" (int32), "l"
// (int64), "d" (double), "f" (float), "b" (bool), "s" (string item), "v" followed by the
// variable's description; or "error" and the runtime error's text. The result must end where
// the deepest operand ended. Every string and array the operands held must have been released
// once, whatever happened.
class Operators : public testing::Test {
protected:
    void SetUp() override {
        CreateArrayOfReals(&m_array, 0);
        m_arrayCount = m_array.arr->m_refCount;
    }
    void TearDown() override {
        g_VM.MathEpsilon = 0.00001;
        RValue_SetUndefined(&m_array);
    }

    // `running`, when given, is the frame the instruction runs in (its pc, code size and pending
    // calls), and receives them back afterwards.
    std::string Run(const char* op, Operand left, Operand right, uint32_t immediate,
                    const std::string& expected, VMFrame* running = nullptr) {
        alignas(16) uint8_t memory[512];
        VMFrame frame{};
        if (running != nullptr) {
            frame.pc = running->pc;
            frame.codeSize = running->codeSize;
            frame.nestedCalls = running->nestedCalls;
        }
        frame.stackLimit = memory;
        uint8_t* end = memory + sizeof memory;
        uint8_t* stack = end;
        const bool unary = left.type == kNone;
        uint32_t secondType = 0;
        if ((left.type & 0x100) != 0) {
            secondType = left.type & 0xFF;
        } else if (!unary) {
            secondType = left.type;
            stack = Push(stack, left);
        }
        stack = Push(stack, right);
        const uint32_t word =
            VM_MakeWord(OpcodeOf(op), right.type, secondType, static_cast<uint16_t>(immediate));
        std::string outcome;
        try {
            uint8_t* result = VM_HandlerTable[VM_Slot(word)](word, stack, nullptr, &frame);
            outcome = Describe(result, end, expected[0]);
        } catch (const CVVTLException& error) {
            outcome = std::string("error ") + error.Message();
        }
        if (running != nullptr) {
            running->pc = frame.pc;
            running->nestedCalls = frame.nestedCalls;
        }
        for (RefString* string : m_strings) {
            EXPECT_EQ(string->refCount, 1) << op << ": an operand string was not released exactly once";
            RefString_Release(string);
        }
        m_strings.clear();
        EXPECT_EQ(m_array.arr->m_refCount, m_arrayCount) << op << ": the array was not released exactly once";
        return outcome;
    }

    void Check(const std::vector<OperatorCase>& cases) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const OperatorCase& c = cases[i];
            SCOPED_TRACE("case " + std::to_string(i) + ": " + c.op + " -> " + c.expected);
            EXPECT_EQ(Run(c.op, c.left, c.right, c.immediate, c.expected), c.expected);
        }
    }

    RValue m_array{};
    int32_t m_arrayCount = 0;

private:
    // A string record the test holds a reference to, to see it released.
    RefString* Tracked(const Operand& operand) {
        if (operand.missing) return nullptr;
        RefString* string = RefString_Create(operand.text);
        ++string->refCount;
        m_strings.push_back(string);
        return string;
    }

    uint8_t* Push(uint8_t* stack, const Operand& operand) {
        stack -= VM_ItemWidth(operand.type);
        switch (operand.type) {
        case VMT_DOUBLE:
            VM_Store(stack, operand.real);
            break;
        case VMT_FLOAT:
            VM_Store(stack, static_cast<float>(operand.real));
            break;
        case VMT_INT64:
            VM_Store(stack, operand.integer);
            break;
        case VMT_INT32:
        case VMT_BOOL:
            VM_Store(stack, static_cast<int32_t>(operand.integer));
            break;
        case VMT_STRING:
            VM_Store(stack, Tracked(operand));
            break;
        default: {
            RValue value = RawValue(operand.kind, operand.integer);
            if (operand.kind == KIND_NUMBER || operand.kind == KIND_BOOL) value.real = operand.real;
            if (operand.kind == KIND_STRING) value.str = Tracked(operand);
            if (operand.kind == kSharedArray) {
                value = m_array;
                RefDynamicArray_AddRef(value.arr);
            }
            VM_Store(stack, value);
            break;
        }
        }
        return stack;
    }

    // Reads (and releases) the result item in the expected form ("i", "b", "f", "l", "d", "s" or
    // "v"), checking that it ends where the operands ended.
    std::string Describe(uint8_t* result, uint8_t* end, char form) {
        const ptrdiff_t width = end - result;
        const ptrdiff_t expected = std::string("ibf").find(form) != std::string::npos ? 4
                                   : form == 'v'                                      ? 16
                                                                                      : 8;
        if (width != expected) return "a result of " + std::to_string(width) + " bytes";
        switch (form) {
        case 'i':
            return Int32(VM_Load<int32_t>(result));
        case 'b':
            return "b " + std::to_string(VM_Load<int32_t>(result));
        case 'f':
            return Float(VM_Load<float>(result));
        case 'l':
            return Int64(VM_Load<int64_t>(result));
        case 'd':
            return Double(VM_Load<double>(result));
        case 's': {
            auto* string = VM_Load<RefString*>(result);
            std::string description = std::string("s ") + (string->text != nullptr ? string->text : "(null)");
            RefString_Release(string);
            return description;
        }
        default: {
            RValue value = VM_Load<RValue>(result);
            std::string description = "v " + ::Describe(value);
            RValue_SetUndefined(&value);
            return description;
        }
        }
    }

    std::vector<RefString*> m_strings;
};

constexpr uint32_t LT = CMP_LESS << 8, LE = CMP_LESS_EQUAL << 8, EQ = CMP_EQUAL << 8, NE = CMP_NOT_EQUAL << 8,
                   GE = CMP_GREATER_EQUAL << 8, GT = CMP_GREATER << 8;
constexpr uint32_t kUnsigned = 0x8000;
const std::string kNotNumber = "error unable to convert string \"x\" to float";

TEST_F(Operators, TypedFormsByOperandTypes) {
    const int64_t kInt64Min = std::numeric_limits<int64_t>::min();
    Check({
        // add: numbers widen to the wider type; integers wrap; strings join or are read.
        {"add", I(7), I(5), 0, Int32(12)},
        {"add", V(KIND_INT32, 0, 7), VNum(5), 0, "v number 12"},
        {"add", V(KIND_INT64, 0, 5), I(2), 0, "v int64 7"},
        {"add", V(KIND_INT32, 0, 5), I(2), 0, "v int32 7"},
        {"add", VNum(2.5), I(3), 0, "v number 5.5"},
        {"add", VNum(1), D(2), 0, "v number 3"},
        {"add", I(1), L(2), 0, Int64(3)},
        {"add", L(int64_t{1} << 62), L(int64_t{1} << 62), 0, Int64(kInt64Min)},
        {"add", I(INT32_MAX), I(1), 0, Int32(INT32_MIN)},
        {"add", VStr("ab"), VStr("cd"), 0, "v string abcd"},
        {"add", S("ab"), S("cd"), 0, "s abcd"},
        {"add", S("ab"), S(nullptr), 0, "s ab"},
        {"add", D(1), S("2.7"), 0, Double(3)},
        {"add", I(5), S(" 12x"), 0, Int32(17)},
        {"add", L(5), S("-7"), 0, Int64(-2)},
        {"add", D(1), S("x"), 0, kNotNumber},
        {"add", S("a"), D(1), 0, "error DoAdd :: Execution Error"},
        {"add", F(1), F(2), 0, "error DoAdd :: Execution Error"},
        {"add", B(1), B(1), 0, "error DoAdd :: Execution Error"},
        {"add", VNum(1), V(KIND_PTR, 0, 0x10), 0, "error DoAdd :1: illegal pointer use"},
        {"add", V(KIND_UNDEFINED), VNum(1), 0, "error DoAdd :2: undefined value"},
        {"add", VNum(1), VArr(), 0, "error DoAdd :1: illegal array use"},
        {"add", V(KIND_NULL), VNum(1), 0, "error DoAdd :2: Malformed variable"},
        {"add", VNum(1), V(KIND_REF, 0, 3), 0, "error DoAdd :1: Malformed variable"},
        // sub: strings are read as numbers first.
        {"sub", S("10"), I(3), 0, Double(7)},
        {"sub", I(INT32_MIN), I(1), 0, Int32(INT32_MAX)},
        {"sub", VNum(1), VStr("x"), 0, kNotNumber},
        {"sub", VArr(), D(1), 0, "error DoSub :2: illegal array use"},
        {"sub", F(1), D(1), 0, "error DoSub:: Execution Error"},
        // mul: a count and a string repeat the string.
        {"mul", D(3), S("ab"), 0, "s ababab"},
        {"mul", D(-2), S("ab"), 0, "s "},
        {"mul", I(2), VStr("xy"), 0, "v string xyxy"},
        {"mul", D(2), S(nullptr), 0, "s "},
        {"mul", L(3), S("ab"), 0, "error DoMul :: Execution Error"},
        {"mul", I(65536), I(65536), 0, Int32(0)},
        {"mul", V(KIND_PTR, 0, 8), D(1), 0, "error illegal pointer use"},
        {"mul", VArr(), D(1), 0, "error Variable is malformed"},
        {"mul", D(1), VArr(), 0, "error illegal array use"},
        {"mul", D(1), V(KIND_NULL), 0, "error Variable is malformed"},
        // div: integer pairs check their divisor, doubles do not.
        {"div", I(7), I(2), 0, Int32(3)},
        {"div", D(7), I(2), 0, Double(3.5)},
        {"div", I(7), I(0), 0, "error DoDiv :: Divide by zero"},
        {"div", D(1), D(0), 0, Double(kInf)},
        {"div", I(INT32_MIN), I(-1), 0, Int32(INT32_MIN)},
        {"div", L(kInt64Min), L(-1), 0, Int64(kInt64Min)},
        {"div", VNum(9), VNum(2), 0, "v number 4.5"},
        // rem: whole quotients; a double divisor is truncated first.
        {"rem", D(7.5), D(2), 0, Double(3)},
        {"rem", D(7), D(0.5), 0, "error DoRem :: Divide by zero"},
        {"rem", I(-7), I(2), 0, Int32(-3)},
        {"rem", D(7.9), L(2), 0, Int64(3)},
        {"rem", D(9), I(2), 0, Double(4)},
        {"rem", I(9), D(2.9), 0, Double(4)},
        {"rem", L(9), I(0), 0, "error DoRem :: Divide by zero"},
        {"rem", I(INT32_MIN), I(-1), 0, Int32(INT32_MIN)},
        {"rem", S("x"), I(1), 0, kNotNumber},
        // mod: the remainder takes the dividend's sign.
        {"mod", D(7.5), D(2), 0, Double(1.5)},
        {"mod", D(-7), D(2), 0, Double(-1)},
        {"mod", D(1), D(1e-11), 0, "error DoMod :: Divide by zero"},
        {"mod", I(7), I(0), 0, "error DoMod :: Divide by zero"},
        {"mod", I(-7), I(3), 0, Int32(-1)},
        {"mod", L(7), I(4), 0, Int64(3)},
        {"mod", I(INT32_MIN), I(-1), 0, Int32(0)},
        {"mod", I(7), D(2.5), 0, Double(2)},
        {"mod", D(7), I(4), 0, Double(3)},
        {"mod", D(-6), D(3), 0, Double(-0.0)},
        {"mod", D(1e300), D(7), 0, Double(std::fmod(1e300, 7))},
        {"mod", VNum(-6), I(4), 0, "v number -2"},
        {"mod", VNum(-6), I(3), 0, "v number -0"},
        {"mod", VNum(kOperandNaN), I(3), 0, "v number nan"},
        {"mod", VNum(7), I(0), 0, "error DoMod :: Divide by zero"},
        {"mod", VNum(7), VNum(1e-11), 0, "error DoMod :: Divide by zero"},
        {"mod", VNum(-2147483648.0), VNum(-1), 0, "v number -0"},
        {"mod", VNum(-2147483648.0), VNum(2147483647.0), 0, "v number -1"},
        {"mod", VNum(2147483648.0), VNum(10), 0, "v number 8"},
        {"mod", VNum(-0.0), VNum(3), 0, "v number -0"},
        // and, or, xor: doubles on their 64-bit truncations; bools among themselves and with doubles.
        {"and", B(1), B(0), 0, kFalse},
        {"or", B(1), B(0), 0, kTrue},
        {"xor", B(1), B(1), 0, kFalse},
        {"or", B(1), D(4), 0, Double(5)},
        {"or", B(2), D(4), 0, Double(4)},
        {"and", B(2), D(7), 0, Double(2)},
        {"xor", B(1), D(4), 0, "error DoXor :: Execution Error"},
        {"and", D(12.9), I(10), 0, Double(8)},
        {"or", I(12), I(10), 0, Int32(14)},
        {"and", I(-1), L(0xF0), 0, Int64(0xF0)},
        {"xor", VNum(6), VNum(3), 0, "v number 5"},
        {"and", S("6"), I(3), 0, Double(2)},
        {"and", B(1), I(1), 0, "error DoAnd :: Execution Error"},
        {"or", F(1), I(1), 0, "error DoOr :: Execution Error"},
        {"xor", VNum(1), V(KIND_UNDEFINED), 0, "error DoXor :1: undefined value"},
        // shl, shr: counts modulo the width; the unsigned flag clears the top bit.
        {"shl", I(1), I(33), 0, Int32(2)},
        {"shl", I(1), I(-1), 0, Int32(INT32_MIN)},
        {"shl", D(1), I(33), 0, Double(8589934592.0)},
        {"shl", I(1), L(40), 0, Int64(int64_t{1} << 40)},
        {"shr", I(-8), I(1), 0, Int32(-4)},
        {"shr", I(-8), I(1), kUnsigned, Int32(0x7FFFFFFC)},
        {"shr", I(-8), D(1), 0, Double(4294967292.0)},
        {"shr", D(-8), I(1), 0, Double(18446744073709551612.0)},
        {"shr", L(-8), L(1), kUnsigned, Int64(0x7FFFFFFFFFFFFFFC)},
        {"shl", B(1), I(1), 0, "error DoShl :: Execution Error"},
        {"shl", I(1), V(KIND_UNDEFINED), 0, "error DoShl :: undefined value"},
        {"shl", V(KIND_PTR, 0, 8), I(1), 0, "error DoShl :2: illegal pointer use"},
        {"shr", VArr(), I(1), 0, "error DoShr :2: illegal array use"},
        // neg and not change the item in place; strings become number variables.
        {"neg", None(), D(2.5), 0, Double(-2.5)},
        {"neg", None(), F(2.5), 0, Float(-2.5f)},
        {"neg", None(), I(INT32_MIN), 0, Int32(INT32_MIN)},
        {"neg", None(), L(kInt64Min), 0, Int64(kInt64Min)},
        {"neg", None(), B(1), 0, Int32(-1)},
        {"neg", None(), V(KIND_INT32, 0, 5), 0, "v int32 -5"},
        {"neg", None(), V(KIND_BOOL, 1), 0, "v bool -1"},
        {"neg", None(), S("4"), 0, "v number -4"},
        {"neg", None(), VStr("2.5"), 0, "v number -2.5"},
        {"neg", None(), S("x"), 0, kNotNumber},
        {"neg", None(), V(KIND_PTR, 0, 8), 0, "error DoNeg :1: illegal pointer use"},
        {"neg", None(), V(KIND_UNDEFINED), 0, "error DoNeg :1: undefined value"},
        {"neg", None(), VArr(), 0, "error DoNeg :1: illegal array use"},
        {"neg", None(), V(KIND_NULL), 0, "error DoNeg :1: Malformed variable"},
        {"not", None(), D(5.7), 0, Double(-6)},
        {"not", None(), F(2.5), 0, Float(-3.0f)},
        {"not", None(), I(0), 0, Int32(-1)},
        {"not", None(), B(1), 0, kFalse},
        {"not", None(), B(0), 0, kTrue},
        {"not", None(), V(KIND_BOOL, 1), 0, "v bool -2"},
        {"not", None(), V(KIND_INT64, 0, 0), 0, "v int64 -1"},
        {"not", None(), S("3"), 0, "v number -4"},
        {"not", None(), V(KIND_PTR, 0, 8), 0, "error DoNot :: Malformed variable"},
        {"not", None(), V(KIND_UNDEFINED), 0, "error DoNot :: Malformed variable"},
        {"not", None(), VArr(), 0, "error DoNot :: illegal array use"},
        // set: numbers within the epsilon are equal; NaN is unordered but equals NaN.
        {"set", D(0.1 + 0.2), D(0.3), EQ, kTrue},
        {"set", D(1), D(1.00002), EQ, kFalse},
        {"set", D(1), D(1.00002), LT, kTrue},
        {"set", D(1), D(1.000002), GE, kTrue},
        {"set", D(kOperandNaN), D(kOperandNaN), NE, kTrue},
        {"set", D(kOperandNaN), D(kOperandNaN), EQ, kFalse},
        {"set", D(kOperandNaN), D(kOperandNaN), GT, kTrue},
        {"set", D(kOperandNaN), D(kOperandNaN), LT, kFalse},
        {"set", D(kOperandNaN), D(1), NE, kFalse},
        {"set", D(kOperandNaN), D(1), LT, kFalse},
        {"set", VNum(kOperandNaN), VNum(kOperandNaN), NE, kTrue},
        {"set", D(kInf), D(kInf), EQ, kTrue},
        {"set", D(-kInf), D(kInf), LT, kTrue},
        {"set", VNum(1), I(2), LT, kTrue},
        {"set", VNum(2), VNum(2.000001), EQ, kTrue},
        {"set", V(KIND_REF, 0, 5), I(5), EQ, kTrue},
        {"set", I(5), B(1), GT, kTrue},
        {"set", D(0.9), B(1), EQ, kTrue}, // the difference is truncated to an int32
        {"set", L(INT64_MAX), L(-1), GT, kTrue},
        {"set", L(kInt64Min), L(1), LT, kTrue},
        {"set", F(1), D(1), EQ, kFalse},
        {"set", F(1), D(1), NE, kTrue},
        {"set", L(5), B(1), NE, kTrue},
        {"set", L(1), B(1), EQ, kFalse},
        {"set", V(KIND_UNDEFINED), D(0), EQ, kFalse},
        {"set", V(KIND_UNDEFINED), V(KIND_UNDEFINED), EQ, kTrue},
        {"set", D(1), D(2), 0, kFalse},
        // Strings: byte order; a missing or empty text stands above a non-empty one.
        {"set", S("abc"), S("abd"), LT, kTrue},
        {"set", S("ab"), S("abc"), LT, kTrue},
        {"set", S("\xc3\xa9"), S("z"), GT, kTrue},
        {"set", S(nullptr), S("a"), LT, kFalse},
        {"set", S(nullptr), S("a"), GT, kTrue},
        {"set", S("a"), S(""), GT, kTrue},
        {"set", S(nullptr), S(""), EQ, kTrue},
        {"set", VStr("same"), S("same"), EQ, kTrue},
        // A string against a number is read as that number's kind.
        {"set", S("ab"), D(1), EQ, kFalse},
        {"set", S("ab"), D(1), NE, kTrue},
        {"set", S("x"), D(1), LT, kNotNumber},
        {"set", S("inf"), D(kInf), EQ, kTrue},
        {"set", S("5"), I(7), LT, kTrue},
        {"set", I(7), S("5"), GT, kTrue},
        {"set", S("x"), I(1), LT, "error unable to convert string \"x\" to int64"},
        {"set", S("TRUE"), B(1), EQ, kTrue},
        {"set", S("x"), B(1), LE, "error unable to convert string \"x\" to bool"},
        {"set", S("2"), F(2), EQ, kTrue},
        // References compare by identity; arrays order only against arrays and undefined.
        {"set", VArr(), VArr(), EQ, kTrue},
        {"set", VArr(), VArr(), LT, kFalse},
        {"set", D(1), VArr(), LT, "error illegal array use"},
        {"set", D(1), VArr(), NE, kTrue},
        {"set", VArr(), V(KIND_UNDEFINED), LT, kFalse},
        {"set", V(KIND_PTR, 0, 8), V(KIND_PTR, 0, 16), LT, kTrue},
        {"set", V(KIND_NULL), D(1), EQ, "error DoSet :2: Malformed variable"},
        {"set", D(1), V(KIND_UNSET), EQ, "error DoSet :1: Malformed variable"},
        // conv, beside the operators: the remaining conversions the instruction tests leave.
        {"conv", To(VMT_FLOAT), D(1e300), 0, Float(std::numeric_limits<float>::infinity())},
        {"conv", To(VMT_FLOAT), D(-1e300), 0, Float(-std::numeric_limits<float>::infinity())},
        {"conv", To(VMT_FLOAT), D(3.4028235e38), 0, Float(std::numeric_limits<float>::max())},
        {"conv", To(VMT_INT32), D(kOperandNaN), 0, Int32(INT32_MIN)},
        {"conv", To(VMT_INT64), D(1e30), 0, Int64(kInt64Min)},
        {"conv", To(VMT_INT32), V(KIND_REF, 0, 9), 0, Int32(9)},
        {"conv", To(VMT_VARIABLE), S("kept"), 0, "v string kept"},
        {"conv", To(VMT_INT32), VArr(), 0, "error DoConv :1: illegal array use"},
        {"conv", To(VMT_BOOL), V(KIND_NULL), 0, kFalse},
        {"conv", To(VMT_DOUBLE), V(KIND_UNSET), 0, "error DoConv :1: Could not find variable"},
    });
}

constexpr uint32_t JS1 = 1 << 8, JS2 = 2 << 8;
constexpr uint32_t JLT = CMP_JS_LESS << 8, JGT = CMP_JS_GREATER << 8, JLE = CMP_JS_LESS_EQUAL << 8,
                   JGE = CMP_JS_GREATER_EQUAL << 8, JIN = CMP_IN << 8, JEQ = CMP_JS_EQUAL << 8,
                   JNE = CMP_JS_NOT_EQUAL << 8, SEQ = CMP_STRICT_EQUAL << 8, SNE = CMP_STRICT_NOT_EQUAL << 8;

// The script-style forms: operands as values, converted by the object model's rules; a number or
// string variable for arithmetic and bit operations, a bool item for logical not and comparisons.
// The remainder the fast loop and the handlers compute on two numbers is the C library's fmod,
// bit for bit (zeros keep the dividend's sign), on both sides of int32's range and of whole
// numbers, for every divisor the interpreter does not report as zero; and so is the remainder by a
// whole constant divisor (the steps' "i % 3"), for every divisor of int32's range but 0.
TEST(RealRemainder, MatchesTheLibrarysFmod) {
    const double numbers[] = {0.0, -0.0, 1, -1, 2, 3, -3, 7.5, -7.5, 1e-3, 2147483647.0, -2147483647.0,
                              -2147483648.0, 2147483648.0, -2147483649.0, 4294967296.0, 9007199254740991.0,
                              9007199254740992.0, -9007199254740993.0, 1e300, -1e300, kInf, -kInf, kOperandNaN, 0.1,
                              33333330000000.0, 1073741824.0, -1073741825.0, 4.9e-324, -2147483647.5};
    const auto matches = [](double got, double expected, double dividend, double divisor, const char* how) {
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got)) << how << dividend << " mod " << divisor;
        } else {
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                << how << dividend << " mod " << divisor << ": " << got << " against " << expected;
        }
    };
    for (double dividend : numbers) {
        for (double divisor : numbers) {
            if (std::fabs(divisor) < 1e-10) continue;
            const double expected = std::fmod(dividend, divisor);
            matches(VM_RealRemainder(dividend, divisor), expected, dividend, divisor, "");
            if (!(divisor >= -2147483648.0 && divisor <= 2147483647.0)) continue;
            const auto whole = static_cast<int32_t>(divisor);
            if (static_cast<double>(whole) == divisor)
                matches(VM_RemainderByWhole(dividend, whole), expected, dividend, divisor, "by a whole divisor: ");
        }
    }
}

TEST_F(Operators, ScriptForms) {
    Check({
        // add 1: strings join when either side is one; anything else adds as numbers.
        {"add", VNum(1), VNum(2), JS1, "v number 3"},
        {"add", I(1), I(2), JS1, "v number 3"},
        {"add", VStr("ab"), VNum(1), JS1, "v string ab1"},
        {"add", D(1.5), S("x"), JS1, "v string 1.5x"},
        {"add", S(nullptr), S("a"), JS1, "v string a"},
        {"add", VNum(1e21), S(""), JS1, "v string 1e+21"},
        {"add", V(KIND_NULL), VStr("x"), JS1, "v string nullx"},
        {"add", B(1), I(2), JS1, "v number 3"},
        {"add", V(KIND_UNDEFINED), VNum(1), JS1, "v number 1"}, // undefined reads as 0
        {"add", V(KIND_INT64, 0, 5), I(2), JS1, "v number 7"},
        {"add", V(KIND_UNSET), VNum(1), JS1, "error " + UncaughtReferenceError("could not find variable before '+' operator")},
        {"add", VNum(1), V(KIND_UNSET), JS1, "error " + UncaughtReferenceError("could not find variable after '+' operator")},
        {"add", VArr(), VNum(1), JS1, "error unhandled type for F_JS_ToPrimitive (2)"},
        // add 2: numbers only.
        {"add", VStr("2"), VNum(3), JS2, "v number 5"},
        {"add", VStr("x"), VNum(1), JS2, "v number nan"},
        {"add", V(KIND_UNSET), VNum(1), JS2, "error " + UncaughtReferenceError("could not find variable before '+'")},
        // The other arithmetic forms.
        {"sub", VStr("10"), I(4), JS1, "v number 6"},
        {"sub", VNum(1), V(KIND_UNSET), JS1, "error " + UncaughtReferenceError("could not find variable after '-'")},
        {"mul", S("3"), S("4"), JS1, "v number 12"},
        {"mul", VNum(1), V(KIND_UNSET), JS1, "error " + UncaughtReferenceError("could not find lhs variable on multiply")},
        {"div", D(1), D(0), JS1, "v number inf"},
        {"div", I(7), I(2), JS1, "v number 3.5"},
        {"div", V(KIND_UNSET), I(2), JS1, "error " + UncaughtReferenceError("could not find lhs variable on div")},
        {"mod", D(5), D(0), JS1, "v number nan"},
        {"mod", D(5), D(kInf), JS1, "v number 5"},
        {"mod", D(-0.0), D(3), JS1, "v number -0"},
        {"mod", D(-7), D(2), JS1, "v number -1"},
        {"mod", D(kInf), D(2), JS1, "v number nan"},
        {"mod", VStr("7"), VStr("4"), JS1, "v number 3"},
        {"mod", V(KIND_UNSET), I(2), JS1, "error " + UncaughtReferenceError("could not find lhs variable on mod")},
        // Bit operations on ToInt32 and ToUint32.
        {"and", D(-1), D(255), JS1, "v number 255"},
        {"and", D(4294967301.0), I(7), JS1, "v number 5"},
        {"or", D(1.9), D(2), JS1, "v number 3"},
        {"xor", S("6"), I(3), JS1, "v number 5"},
        {"or", V(KIND_UNSET), I(3), JS1, "error " + UncaughtReferenceError("could not find variable before '|'")},
        {"shl", I(1), I(33), JS1, "v number 2"},
        {"shl", D(1), I(31), JS1, "v number -2147483648"},
        {"shr", D(-8), I(1), JS1, "v number -4"},
        {"shr", I(-8), I(33), JS1, "v number -4"},
        {"shr", D(-8), I(1), JS1 | kUnsigned, "v number 2147483644"},
        {"shr", D(-1), I(0), JS1 | kUnsigned, "v number 4294967295"},
        {"shr", I(1), V(KIND_UNSET), JS1, "error " + UncaughtReferenceError("could not find variable after '>>'")},
        // Unary forms.
        {"neg", None(), VStr("5"), JS1, "v number -5"},
        {"neg", None(), V(KIND_UNDEFINED), JS1, "v number -0"},
        {"neg", None(), VStr("x"), JS1, "v number nan"},
        {"neg", None(), I(3), JS1, "v number -3"},
        {"neg", None(), VStr(" 12 "), JS2, "v number 12"},
        {"neg", None(), V(KIND_UNSET), JS1, "error " + UncaughtReferenceError("could not find lhs variable in unary-")},
        {"neg", None(), V(KIND_UNSET), JS2, "error " + UncaughtReferenceError("could not find lhs variable in unary - #2")},
        {"not", None(), VStr(""), JS1, kTrue},
        {"not", None(), VStr("0"), JS1, kFalse},
        {"not", None(), D(kOperandNaN), JS1, kTrue},
        {"not", None(), I(0), JS1, kTrue},
        {"not", None(), VArr(), JS1, "error unhandled type (2) for JS_ToBoolean"},
        {"not", None(), V(KIND_UNSET), JS1, "error " + UncaughtReferenceError("could not find lhs variable in logical not")},
        {"not", None(), D(5), JS2, "v number -6"},
        {"not", None(), D(4294967295.0), JS2, "v number 0"},
        {"not", None(), V(KIND_UNSET), JS2, "error " + UncaughtReferenceError("could not find lhs variable in binary not")},
        // Relational comparisons: texts by code point, anything else as numbers; NaN makes all false.
        {"set", VStr("ab"), VStr("abc"), JLT, kTrue},
        {"set", S("10"), S("9"), JLT, kTrue},
        {"set", D(10), S("9"), JLT, kFalse},
        {"set", VNum(1), VNum(kOperandNaN), JLT, kFalse},
        {"set", D(2), D(1), JGT, kTrue},
        {"set", D(kOperandNaN), D(1), JGT, kFalse},
        {"set", D(1), D(1), JLE, kTrue},
        {"set", D(2), D(1), JLE, kFalse},
        {"set", D(kOperandNaN), D(1), JLE, kFalse},
        {"set", D(1), D(2), JGE, kFalse},
        {"set", D(2), D(2), JGE, kTrue},
        {"set", D(1), D(kOperandNaN), JGE, kFalse},
        {"set", V(KIND_UNSET), D(1), JLT, "error " + UncaughtReferenceError("could not find lhs variable on assignment")},
        {"set", D(1), V(KIND_UNSET), JGE, "error " + UncaughtReferenceError("could not find lhs variable on assignment")},
        // Equalities.
        {"set", V(KIND_NULL), V(KIND_UNDEFINED), JEQ, kTrue},
        {"set", VStr("1"), D(1), JEQ, kTrue},
        {"set", B(1), VStr("1"), JEQ, kTrue},
        {"set", D(kOperandNaN), D(kOperandNaN), JEQ, kFalse},
        {"set", D(kOperandNaN), D(kOperandNaN), JNE, kTrue},
        {"set", VStr("a"), VStr("a"), JNE, kFalse},
        {"set", V(KIND_UNSET), D(1), JEQ, "error " + UncaughtReferenceError("could not find variable before comparison")},
        {"set", D(1), V(KIND_UNSET), JNE, "error " + UncaughtReferenceError("could not find variable after comparison")},
        {"set", D(1), B(1), SEQ, kTrue}, // a bool and a number of the same value
        {"set", VStr("1"), D(1), SEQ, kFalse},
        {"set", V(KIND_NULL), V(KIND_UNDEFINED), SNE, kTrue},
        {"set", VArr(), VArr(), SEQ, kFalse}, // arrays have no strict equality
        {"set", V(KIND_UNSET), D(1), SNE, "error " + UncaughtReferenceError("could not find variable before '==='/'!=='")},
        {"set", D(1), V(KIND_UNSET), SEQ, "error " + UncaughtReferenceError("could not find variable after '==='/'!=='")},
        // "in" asks a struct for a member.
        {"set", VStr("x"), VNum(1), JIN, "error right-hand side of in operator must be an object"},
        {"set", V(KIND_UNSET), VNum(1), JIN, "error " + UncaughtReferenceError("could not find variable before 'in'")},
        {"set", VStr("x"), V(KIND_UNSET), JIN, "error " + UncaughtReferenceError("could not find variable after 'in'")},
    });
}

TEST_F(Operators, ScriptInAsksTheStructAndItsPrototypes) {
    TestGlobalRoots();
    RValue holder{};
    CVObjectBase* prototype = JS_NewPlainObject(&holder);
    const RValue one = Number(1);
    JS_Put(prototype, &one, "inherited", false);
    RValue structValue{};
    CVObjectBase* object = JS_NewPlainObject(&structValue);
    object->m_prototype = prototype;
    JS_Put(object, &one, "x", false);
    JS_Put(object, &one, "12", false);
    const auto objectOperand = V(KIND_OBJECT, 0, reinterpret_cast<int64_t>(object));
    Check({
        {"set", VStr("x"), objectOperand, JIN, kTrue},
        {"set", VStr("inherited"), objectOperand, JIN, kTrue},
        {"set", VStr("y"), objectOperand, JIN, kFalse},
        {"set", D(12), objectOperand, JIN, kTrue}, // the name is the number's text
    });
}

// The ECMAScript negation and remainder write NaN with every bit but the sign set.
TEST_F(Operators, ScriptNaNResultsHaveOneBitPattern) {
    for (const auto& [op, left, right] : {std::tuple{"neg", None(), D(-kOperandNaN)}, std::tuple{"mod", D(1), D(0)},
                                          std::tuple{"mod", D(-kOperandNaN), D(1)}}) {
        alignas(16) uint8_t memory[128];
        VMFrame frame{};
        frame.stackLimit = memory;
        uint8_t* end = memory + sizeof memory;
        uint8_t* stack = end;
        if (left.type != kNone) {
            stack -= 8;
            VM_Store(stack, left.real);
        }
        stack -= 8;
        VM_Store(stack, right.real);
        const uint32_t word = VM_MakeWord(OpcodeOf(op), VMT_DOUBLE, VMT_DOUBLE, 1 << 8);
        uint8_t* result = VM_HandlerTable[VM_Slot(word)](word, stack, nullptr, &frame);
        ASSERT_EQ(end - result, 16);
        EXPECT_EQ(VM_Load<uint64_t>(result), 0x7FFFFFFFFFFFFFFFull) << op;
    }
}

TEST_F(Operators, ComparisonsUseTheCurrentEpsilon) {
    Check({{"set", D(1), D(1.4), EQ, kFalse}});
    g_VM.MathEpsilon = 0.5;
    Check({
        {"set", D(1), D(1.4), EQ, kTrue},
        {"set", VNum(1), I(2), LT, kTrue},    // 1 - 2 is past the epsilon
        {"set", D(kOperandNaN), D(kOperandNaN), GT, kTrue}, // two NaNs differ by twice the epsilon
        {"set", I(1), I(2), EQ, kFalse},
        {"set", S("a"), S("b"), LT, kTrue}, // texts are not compared with the epsilon
    });
}

// A repeated string too long for a record is an error, not a wrapped length.
TEST_F(Operators, RepeatingPastTheStringLimitIsAnError) {
    Check({{"mul", I(INT32_MAX), S("ab"), 0,
            "error DoMul :: Execution Error - the repeated string would be 4294967294 bytes long"}});
}

TEST_F(Operators, ConvOfAReferenceGivesItsBits) {
    alignas(16) uint8_t memory[64];
    VMFrame frame{};
    frame.stackLimit = memory;
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    uint8_t* stack = memory + 48;
    VM_Store(stack, ObjectValue(object));
    uint8_t* result = DoConv(VM_MakeWord(OP_CONV, VMT_VARIABLE, VMT_INT64, 0), stack, nullptr, &frame);
    ASSERT_EQ(result, stack + 8);
    EXPECT_EQ(VM_Load<int64_t>(result), reinterpret_cast<int64_t>(object));
}

// While errors are captured, the typed forms' reports return: the instruction leaves its default
// result where the operands were (a variable holding undefined, or the result item of the pair's
// type holding 0), releases what the operands held (the harness checks every string and the
// array), marks the pending error, and ends the running code after it: the pc at the code's end
// and no script call left pending, so that nothing after the instruction runs.
TEST_F(Operators, CapturedErrorsGiveTheDefaultResultAndEndTheCode) {
    const std::vector<OperatorCase> cases = {
        {"add", S("a"), D(1), 0, "i 0"},                  // a pair add does not take
        {"add", VStr("a"), VNum(1), 0, "v undefined"},    // the same in variables
        {"add", V(KIND_UNDEFINED), VNum(1), 0, "v undefined"}, // a variable of a kind add cannot use
        {"sub", I(7), S("x"), 0, "d 7"},                  // a string that is no number counts as 0
        {"mul", VArr(), VNum(2), 0, "v undefined"},
        {"div", I(1), I(0), 0, "i 0"},                    // zero divisors
        {"rem", D(5), D(0.5), 0, "d 0"},
        {"mod", L(5), L(0), 0, "l 0"},
        {"and", B(1), I(1), 0, "i 0"},                    // a bool with an integer
        {"shl", F(1), I(1), 0, "i 0"},                    // a float
        {"neg", None(), VArr(), 0, "v undefined"},
        {"set", VArr(), VNum(1), LT, "b 0"},              // an array compared by less
        {"conv", To(VMT_INT32), VArr(), 0, "i 0"},
        {"conv", To(VMT_DOUBLE), V(KIND_UNDEFINED), 0, "d 0"},
        {"conv", To(VMT_INT64), V(KIND_NULL), 0, "l 0"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const OperatorCase& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + c.op + " -> " + c.expected);
        VMFrame running{};
        running.pc = 8;
        running.codeSize = 64;
        running.nestedCalls = 2;
        ErrorCaptureScope capture;
        EXPECT_EQ(Run(c.op, c.left, c.right, c.immediate, c.expected, &running), c.expected);
        EXPECT_TRUE(capture.Failed());
        EXPECT_EQ(running.pc, 64) << "the code ends after the instruction";
        EXPECT_EQ(running.nestedCalls, 0);
    }
}

} // namespace
