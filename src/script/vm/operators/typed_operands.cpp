/*
 * Turns the raw stack items of an operator instruction into typed operands and writes the computed
 * result back over them. A handler builds an OperandItems, reads both sides through
 * VM_ReadOperands, picks its arithmetic from the effective types, and ends in Finish or Reject.
 * String operands only borrow the record their item holds, so the result must be computed before
 * the items are released.
 */
#include "script/vm/operators/typed_operands.h"

#include "script/errors/runtime_error.h"
#include "script/values/text_to_number.h"

namespace {

TypedOperand Invalid() {
    return TypedOperand{OperandType::Invalid, 0.0, 0, nullptr};
}

// Usable kinds return at once; the others only choose a word and fall through to the one report at
// the end. An undefined right operand of "add" gives "DoAdd :1: undefined value".
TypedOperand ResolveVariable(const RValue& value, OperandSide side, const OperatorTexts& texts,
                             VMFrame* frame) {
    const char* prefix = side == OperandSide::Right ? texts.rightPrefix : texts.leftPrefix;
    const char* word;
    switch (RValue_Kind(&value)) {
    case KIND_NUMBER:
    // A bool inside a variable keeps its value in `real`, so it computes as a number, while an
    // item declared bool stays Bool and VM_NumericPair refuses it.
    case KIND_BOOL:
        return TypedOperand{OperandType::Double, value.real, 0, nullptr};
    case KIND_INT32:
        return TypedOperand{OperandType::Int32, 0.0, value.i32, nullptr};
    case KIND_INT64:
        return TypedOperand{OperandType::Int64, 0.0, value.i64, nullptr};
    case KIND_STRING:
        return TypedOperand{OperandType::String, 0.0, 0, value.str};
    case KIND_PTR:
        word = texts.pointer;
        break;
    case KIND_UNDEFINED:
        word = texts.undefined;
        break;
    case KIND_ARRAY:
        word = side == OperandSide::Right ? texts.rightArray : texts.leftArray;
        break;
    default:
        word = texts.malformed;
        break;
    }
    ReportRuntimeErrorInFrame(frame, "%s%s", prefix, word);
    return Invalid();
}

} // namespace

TypedOperand VM_ReadOperand(uint32_t type, const uint8_t* item, OperandSide side, const OperatorTexts& texts,
                            VMFrame* frame) {
    switch (type) {
    case VMT_DOUBLE:
        return TypedOperand{OperandType::Double, VM_Load<double>(item), 0, nullptr};
    case VMT_FLOAT:
        return TypedOperand{OperandType::Float, VM_Load<float>(item), 0, nullptr};
    case VMT_INT32:
        return TypedOperand{OperandType::Int32, 0.0, VM_Load<int32_t>(item), nullptr};
    case VMT_INT64:
        return TypedOperand{OperandType::Int64, 0.0, VM_Load<int64_t>(item), nullptr};
    case VMT_BOOL:
        return TypedOperand{OperandType::Bool, 0.0, VM_Load<int32_t>(item), nullptr};
    case VMT_STRING:
        return TypedOperand{OperandType::String, 0.0, 0, VM_Load<RefString*>(item)};
    case VMT_VARIABLE:
        return ResolveVariable(VM_Load<RValue>(item), side, texts, frame);
    default:
        return Invalid();
    }
}

void VM_ParseOperandText(TypedOperand* operand, bool inRightVariable, const OperatorTexts& texts,
                         VMFrame* frame) {
    if (operand->type != OperandType::String) return;
    bool failed;
    const double value = String_ToReal(VM_OperandText(*operand), true, &failed);
    if (failed) {
        // Falls back to the general text when the handler has none for the right side, as "sub"
        // does.
        const bool right = inRightVariable && texts.unusableRightString != nullptr;
        ReportRuntimeErrorInFrame(frame, "%s", right ? texts.unusableRightString : texts.unusableString);
    }
    *operand = TypedOperand{OperandType::Double, value, 0, nullptr};
}

Operands VM_ReadOperands(const OperandItems& items, const OperatorTexts& texts, bool parse, VMFrame* frame) {
    Operands operands;
    operands.right = VM_ReadOperand(items.rightType, items.right, OperandSide::Right, texts, frame);
    operands.left = VM_ReadOperand(items.leftType, items.left, OperandSide::Left, texts, frame);
    // Both sides are resolved before either text is parsed, so an unusable kind on the left is
    // reported ahead of a malformed string on the right.
    if (parse) {
        VM_ParseOperandText(&operands.right, items.rightType == VMT_VARIABLE, texts, frame);
        VM_ParseOperandText(&operands.left, false, texts, frame);
    }
    return operands;
}

// A parsed string arrives here as Double, so int32 5 minus the string "3" is a Double pair and
// gives 2.0.
OperandType VM_NumericPair(const TypedOperand& left, const TypedOperand& right) {
    const auto isNumber = [](OperandType type) {
        return type == OperandType::Double || type == OperandType::Int32 || type == OperandType::Int64;
    };
    if (!isNumber(left.type) || !isNumber(right.type)) return OperandType::Invalid;
    if (left.type == OperandType::Double || right.type == OperandType::Double) return OperandType::Double;
    if (left.type == OperandType::Int64 || right.type == OperandType::Int64) return OperandType::Int64;
    return OperandType::Int32;
}

// With an int32 on top of a variable, `end` is stack + 20 and the result lands at stack + 4. A
// variable result always fits, because one operand already took 16 bytes. A string result's record
// passes to the new item.
uint8_t* VM_PlaceResult(uint8_t* end, bool asVariable, const OperatorResult& result) {
    if (asVariable) {
        RValue value;
        value.flags = 0;
        switch (result.type) {
        case OperandType::Int32:
            // Stored through the 64-bit member so that the whole payload is set, not just the half
            // that `i32` reads.
            value.i64 = result.integer;
            value.kind = KIND_INT32;
            break;
        case OperandType::Int64:
            value.i64 = result.integer;
            value.kind = KIND_INT64;
            break;
        case OperandType::Bool:
            value.real = result.integer != 0 ? 1.0 : 0.0;
            value.kind = KIND_BOOL;
            break;
        case OperandType::String:
            value.str = result.string;
            value.kind = KIND_STRING;
            break;
        default:
            value.real = result.real;
            value.kind = KIND_NUMBER;
            break;
        }
        VM_Store(end - 16, value);
        return end - 16;
    }
    switch (result.type) {
    case OperandType::Int32:
    case OperandType::Bool:
        VM_Store(end - 4, static_cast<int32_t>(result.integer));
        return end - 4;
    case OperandType::Int64:
        VM_Store(end - 8, result.integer);
        return end - 8;
    case OperandType::String:
        VM_Store(end - 8, result.string);
        return end - 8;
    default:
        VM_Store(end - 8, result.real);
        return end - 8;
    }
}

uint8_t* OperandItems::Reject(const OperatorTexts& texts, VMFrame* frame) {
    ReportRuntimeErrorInFrame(frame, "%s", texts.executionError);
    // Must come before the store below: the placeholder overlaps the left item, whose bytes are
    // still needed to find what it owns. If the report above does not return, the destructor
    // releases the items instead.
    Release();
    if (variableResult) {
        VM_StoreUndefined(end - 16);
        return end - 16;
    }
    // Without a variable operand the placeholder is a four-byte zero, whatever the operand widths.
    VM_Store<int32_t>(end - 4, 0);
    return end - 4;
}
