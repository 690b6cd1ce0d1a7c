// Constants onto the stack, items off it, and items duplicated on it.
#include <algorithm>
#include <cstring>

#include "script/errors/runtime_error.h"
#include "script/package/string_table.h"
#include "script/values/ref_string.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/stack_check.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_handlers.h"

namespace {

// The stack check made room for every push before the code started (vm_stack.h).
uint8_t* PushInt32Value(uint8_t* stack, int32_t value) {
    stack -= 4;
    VM_Store(stack, value);
    return stack;
}

uint8_t* PushBytes(uint8_t* stack, const uint8_t* bytes, size_t width) {
    stack -= width;
    std::memcpy(stack, bytes, width);
    return stack;
}

// The duplicated items own what the originals own: a further reference for variables, a copy
// of the text for strings.
void TakeReferences(uint8_t* items, uint32_t type, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (type == VMT_VARIABLE) {
            uint8_t* at = items + 16 * static_cast<size_t>(i);
            RValue value = VM_Load<RValue>(at);
            if (RValue_HoldsReference(value.kind)) {
                RValue copy = value;
                RValue_CopyRef(&copy, &value);
                VM_Store(at, copy);
            }
        } else {
            uint8_t* at = items + 8 * static_cast<size_t>(i);
            auto* record = VM_Load<RefString*>(at);
            VM_Store(at, record != nullptr ? RefString_Create(record->text) : static_cast<RefString*>(nullptr));
        }
    }
}

} // namespace

uint8_t* DoPush(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    const uint32_t type = VM_FirstType(word);
    if (type == VMT_IMMEDIATE) return PushInt32Value(stack, VM_Immediate(word));
    if (type == VMT_VARIABLE) return VM_PushVariable(word, stack, operand, frame);
    if (!VM_HasOperand(word)) return stack;
    switch (type) {
    case VMT_DOUBLE:
    case VMT_INT64:
        return PushBytes(stack, operand, 8);
    case VMT_FLOAT:
    case VMT_INT32:
    case VMT_BOOL:
        return PushBytes(stack, operand, 4);
    case VMT_STRING: {
        // The table entry's text, as one string that every run of the instruction shares (strings
        // never change once made); an entry without text pushes a null string.
        RefString** shared = VMBuffer_StringConstant(frame != nullptr ? frame->buffer : nullptr, operand);
        RefString* record = shared != nullptr ? *shared : nullptr;
        if (record == nullptr) {
            const char* text = Strings_Get(VM_ReadWord(operand));
            if (text != nullptr) {
                record = RefString_Create(text);
                if (shared != nullptr) {
                    RefString_AddRef(record);
                    *shared = record;
                }
            }
        } else {
            RefString_AddRef(record);
        }
        stack -= 8;
        VM_Store(stack, record);
        return stack;
    }
    case VMT_DEBUG_STRING: {
        // A text of the string table of the debugger's expression being evaluated; a null string
        // outside one, or past its table.
        const uint32_t index = VM_ReadWord(operand);
        const bool inTable = g_VM.ExpressionStrings != nullptr && index < static_cast<uint32_t>(g_VM.ExpressionStringCount);
        stack -= 8;
        VM_Store(stack, inTable ? RefString_Create(g_VM.ExpressionStrings[index]) : static_cast<RefString*>(nullptr));
        return stack;
    }
    default:
        return stack;
    }
}

uint8_t* DoPushImmediate(uint32_t word, uint8_t* stack, uint8_t*, VMFrame*) {
    return PushInt32Value(stack, VM_Immediate(word));
}

uint8_t* DoPopNull(uint32_t word, uint8_t* stack, uint8_t*, VMFrame* frame) {
    if (word >= 0xFF000000u) return VM_Break(word, stack, frame);
    switch (VM_FirstType(word)) {
    case VMT_VARIABLE: {
        RValue value = VM_Load<RValue>(stack);
        if (RValue_Kind(&value) == KIND_UNSET) ReportReferenceError("DoPopNull : Could not find variable");
        if (RValue_HoldsReference(value.kind)) RValue_Free(&value);
        return stack + 16;
    }
    case VMT_STRING: {
        auto* record = VM_Load<RefString*>(stack);
        if (record != nullptr) RefString_Release(record);
        return stack + 8;
    }
    case VMT_DOUBLE:
    case VMT_INT64:
        return stack + 8;
    case VMT_FLOAT:
    case VMT_INT32:
    case VMT_BOOL:
        return stack + 4;
    default:
        return stack;
    }
}

// The stack check made sure of the items it duplicates or moves.
uint8_t* DoDup(uint32_t word, uint8_t* stack, uint8_t*, VMFrame* frame) {
    const uint32_t type = VM_FirstType(word);
    if ((word & 0x8000u) != 0) {
        // Swap mode: the top `moved` items go below the next `over` items.
        const int32_t moved = static_cast<int32_t>(word & 0x7FF);
        const int32_t over = static_cast<int32_t>((word >> 11) & 0xF);
        if (type != VMT_INT32 && type != VMT_VARIABLE) {
            ReportRuntimeError("Argument type %d currently unhandled by DoDup swap mode", static_cast<int>(type));
            return stack;
        }
        const size_t width = VM_ItemWidth(type);
        const size_t top = width * static_cast<size_t>(moved);
        const size_t below = width * static_cast<size_t>(over);
        std::rotate(stack, stack + top, stack + top + below);
        return stack;
    }
    const size_t width = VM_ItemWidth(type);
    if (width == 0) return stack;
    const auto count = static_cast<int32_t>((word & 0x7FFF) + 1);
    const size_t bytes = width * static_cast<size_t>(count);
    std::memcpy(stack - bytes, stack, bytes);
    stack -= bytes;
    // Numbers copied under a wider type own nothing (the check saw every item).
    if ((type == VMT_VARIABLE || type == VMT_STRING) && VM_RunningStackForm(frame) != STACK_FORM_PLAIN_COPY)
        TakeReferences(stack, type, count);
    return stack;
}
