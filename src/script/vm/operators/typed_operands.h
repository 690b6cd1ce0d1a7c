#pragma once

#include <cstdint>

#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/calls/vm_stack.h"

// The operands of the typed operator instructions (add ... shr, neg, not, set), read straight from
// their stack items. The word declares how each item is stored; a variable item stands for the type
// of the value it holds (its effective type), and each handler's table of accepted type pairs is
// looked up by effective types. Nothing is built or copied: a string operand's text stays owned by
// its item until the handler releases the items, after the result is computed.

enum class OperandType : uint8_t {
    Double,
    Float,
    Int32,
    Int64,
    Bool,
    String,
    Reference, // a pointer, struct or array value (set only)
    Undefined, // (set only)
    Invalid,   // reported already, or a declared type no handler takes: every pair fails
};

struct TypedOperand {
    OperandType type;
    double real;       // Double, Float
    int64_t integer;   // Int32 (sign-extended), Int64, Bool (the stored int32), Reference (the pointer's
                       // bits), Undefined (the low 32 bits of the payload)
    RefString* string; // String: the item's record (null for a missing text)
};

// A String operand's text; null for a missing one.
inline const char* VM_OperandText(const TypedOperand& operand) {
    return operand.string != nullptr ? operand.string->text : nullptr;
}

// The error texts of one handler's typed form. A variable of an unusable kind is reported as a
// prefix for its side followed by a word for its kind.
struct OperatorTexts {
    const char* rightPrefix;
    const char* leftPrefix;
    const char* pointer;   // a pointer value
    const char* undefined; // undefined
    const char* rightArray;
    const char* leftArray;
    const char* malformed; // any other kind
    // A string that does not parse as a number (handlers that compute on numbers only); the second
    // is for a string that a right-hand variable held.
    const char* unusableString;
    const char* unusableRightString;
    const char* executionError; // a type pair the handler does not accept
};

// The texts of most handlers, which differ only in the handler's name. The string texts apply to
// the handlers that compute on numbers only; `RIGHT_STRING` is null where a string in the right
// variable has no text of its own.
#define KESTLE_OPERATOR_TEXTS(NAME, RIGHT_STRING, PAIR)                                                      \
    OperatorTexts {                                                                                          \
        NAME " :1: ", NAME " :2: ", "illegal pointer use", "undefined value", "illegal array use",           \
            "illegal array use", "Malformed variable",                                                       \
            NAME " :: Execution Engine - Cannot operate on string type", RIGHT_STRING, PAIR                  \
    }

enum class OperandSide : uint8_t { Right, Left };

// Reads an operand of declared type `type`. A variable resolves to its value's type: numbers and
// bools to Double, int32 and int64 to themselves, strings to String; any other kind is reported
// with the handler's texts and gives Invalid. Declared types past string give Invalid unreported.
TypedOperand VM_ReadOperand(uint32_t type, const uint8_t* item, OperandSide side, const OperatorTexts& texts,
                            VMFrame* frame);

// The handlers that compute on numbers only read a String operand as a decimal number. A text
// without one is reported (the parse's own text, then the handler's) and counts as 0.
void VM_ParseOperandText(TypedOperand* operand, bool inRightVariable, const OperatorTexts& texts,
                         VMFrame* frame);

// Gives up what a consumed item owns: a string item's record, a variable's reference.
inline void VM_ReleaseItem(uint32_t type, uint8_t* item) {
    if (type == VMT_VARIABLE) {
        RValue value = VM_Load<RValue>(item);
        if (RValue_HoldsReference(value.kind)) RValue_Free(&value);
    } else if (type == VMT_STRING) {
        auto* record = VM_Load<RefString*>(item);
        if (record != nullptr) RefString_Release(record);
    }
}

// Releases one item when the handler that reads it is left by an error.
class ItemReleaseOnError {
public:
    ItemReleaseOnError(uint32_t type, uint8_t* item) : m_type(type), m_item(item) {}
    ~ItemReleaseOnError() {
        if (m_armed) VM_ReleaseItem(m_type, m_item);
    }
    ItemReleaseOnError(const ItemReleaseOnError&) = delete;
    ItemReleaseOnError& operator=(const ItemReleaseOnError&) = delete;
    void Disarm() { m_armed = false; }

private:
    uint32_t m_type;
    uint8_t* m_item;
    bool m_armed = true;
};

// The result of an operator. It is placed so that it ends where the deepest operand ended: as a
// variable when either operand was declared a variable, else as an item of its own width.
struct OperatorResult {
    OperandType type; // Double, Int32, Int64, Bool or String
    double real;
    int64_t integer;
    RefString* string;
};

uint8_t* VM_PlaceResult(uint8_t* end, bool asVariable, const OperatorResult& result);

// A new string of the left's text followed by the right's (String operands; a missing text counts
// as empty). A joined length past the record's limit is reported and gives the empty string.
RefString* VM_Concatenate(const TypedOperand& left, const TypedOperand& right, VMFrame* frame);

// Both items of a two-operand instruction: the right at the stack pointer, the left above it. The
// record owns what the items hold until the result takes their place; a handler left by an error
// releases them on the way out (nothing else would: the stack is abandoned, not unwound).
class OperandItems {
public:
    OperandItems(uint32_t word, uint8_t* stack)
        : rightType(VM_FirstType(word)), leftType(VM_SecondType(word)), right(stack),
          left(stack + VM_ItemWidth(rightType)), end(left + VM_ItemWidth(leftType)),
          variableResult(rightType == VMT_VARIABLE || leftType == VMT_VARIABLE) {}
    ~OperandItems() {
        if (!m_consumed) Release();
    }
    OperandItems(const OperandItems&) = delete;
    OperandItems& operator=(const OperandItems&) = delete;

    // Consumes the items and places the result in their place; answers the new stack pointer.
    uint8_t* Finish(const OperatorResult& result) {
        Release();
        return VM_PlaceResult(end, variableResult, result);
    }
    // The same for a bool item (set).
    uint8_t* FinishBool(bool value) {
        Release();
        VM_Store<int32_t>(end - 4, value ? 1 : 0);
        return end - 4;
    }
    // The same for a variable item, which takes over what `value` holds; the stack grows when
    // the operands were narrower (into room the stack check counted).
    uint8_t* FinishValue(const RValue& value, VMFrame*) {
        Release();
        uint8_t* at = end - sizeof(RValue);
        VM_Store(at, value);
        return at;
    }
    // Reports a pair the handler does not accept. Should the report return (errors being
    // captured), the code ends at the next instruction: the items are consumed and an undefined
    // result stands in their place.
    uint8_t* Reject(const OperatorTexts& texts, VMFrame* frame);

    const uint32_t rightType;
    const uint32_t leftType;
    uint8_t* const right;
    uint8_t* const left;
    uint8_t* const end; // where the left item ends
    const bool variableResult;

private:
    void Release() {
        m_consumed = true;
        VM_ReleaseItem(rightType, right);
        VM_ReleaseItem(leftType, left);
    }
    bool m_consumed = false;
};

// Both operands, read right first; with `parse` their strings are read as numbers.
struct Operands {
    TypedOperand left;
    TypedOperand right;
};
Operands VM_ReadOperands(const OperandItems& items, const OperatorTexts& texts, bool parse, VMFrame* frame);

// The left and right type codes of an operator word as one byte, (left << 4) | right, for
// switching on declared pairs.
inline uint32_t VM_TypePair(uint32_t word) {
    return (word >> 16) & 0xFF;
}
constexpr uint32_t VM_Pair(uint32_t left, uint32_t right) {
    return (left << 4) | right;
}

// A number operand as a double (Double, Float, Int32, Int64).
inline double VM_OperandReal(const TypedOperand& operand) {
    return operand.type == OperandType::Double || operand.type == OperandType::Float
               ? operand.real
               : static_cast<double>(operand.integer);
}

// The result type of a pair of numbers (double, int32, int64): Double when either is a double,
// else Int64 when either is an int64, else Int32. Invalid when either is anything else.
OperandType VM_NumericPair(const TypedOperand& left, const TypedOperand& right);
