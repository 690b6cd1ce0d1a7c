#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/values/value.h"
#include "script/vm/calls/vm_frame.h"

class CBucketPool;

// The operand stack of an activation is one chunk of 32 KB, grown (moved into a larger plain
// block) when it runs short. Chunks come from a pool of 1 MB pages of 31 chunks, so that an
// activation costs no heap allocation; a chunk that grew is freed instead of pooled.
//
// The stack grows toward lower addresses and the top item is at the stack pointer. An item's
// width follows its type code: double and int64 8 bytes, float, int32 and bool 4, a variable 16
// (an `RValue`, which may own a reference), a string 8 (a `RefString` pointer the item owns).
// Items are only 4-byte aligned, so handlers read and write them with `VM_Load` and `VM_Store`.
// Values handed outside the interpreter (arguments of built-ins and scripts) are always moved to
// an 8-byte boundary first.
//
// Pushes do not check their room: before a code runs, the script call or the activation makes
// sure of the most its items will take (the code's checked depth, stack_check.h) above
// `VMFrame::stackLimit`, the chunk's start plus `VM_STACK_RESERVE`, growing the chunk when it must.
// The reserve below the limit holds what a handler writes beyond its result for a moment (an
// argument area moved to an 8-byte boundary, an operator's result before it reports an error).
// Only what the check cannot count (the arguments a method value binds, padding up to a
// callee's argument count) makes room as it goes; a handler whose stack may move so and that may
// still fail after notes where its instruction's items began (`VMFrame::failedStack`), for the
// release of what the abandoned code held (vm_stack_release.h). A stack that would pass `VM_MAX_STACK_BYTES`
// is a runaway script and raises a runtime error instead.

inline constexpr int32_t VM_CHUNK_BYTES = 0x8000;
inline constexpr int32_t VM_POOL_PAGE_BYTES = 0x100000;
inline constexpr int32_t VM_CHUNK_GROWTH = 0x4000;
inline constexpr int32_t VM_STACK_RESERVE = 0x400;
inline constexpr size_t VM_MAX_STACK_BYTES = 64u << 20;

// A chunk of VM_CHUNK_BYTES from the pool (a page of 31 more is carved when none is free).
uint8_t* VMStack_TakeChunk();
// Back to the pool when it lies in one of the pool's pages; otherwise (a grown chunk, or a chunk
// of a larger activation) freed.
void VMStack_GiveChunk(uint8_t* chunk);
// The pool itself, for its counts.
CBucketPool* VMStack_Pool();

// Moves the frame's stack into a larger block with room for `bytes` + VM_STACK_RESERVE at its low
// end (half the old size more, at least VM_CHUNK_GROWTH), keeping every byte's distance from the end;
// the header pointer, the argument pointers and the stack pointer move with it. Answers the new
// stack pointer.
uint8_t* VM_GrowStack(VMFrame* frame, uint8_t* stack, size_t bytes);

// Makes room for `bytes` below the stack pointer; answers the (possibly moved) stack pointer.
inline uint8_t* VM_Reserve(VMFrame* frame, uint8_t* stack, size_t bytes) {
    if (stack - frame->stackLimit < static_cast<ptrdiff_t>(bytes)) stack = VM_GrowStack(frame, stack, bytes);
    return stack;
}

template <typename T>
inline T VM_Load(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
inline void VM_Store(uint8_t* at, const T& value) {
    std::memcpy(at, &value, sizeof value);
}

// A value that was just written field by field (a getter's result), copied field by field: a copy
// of the whole 16 bytes at once would wait for those stores to land before it could read them.
inline void VM_StoreFields(uint8_t* at, const RValue& value) {
    std::memcpy(at, &value.i64, sizeof value.i64);
    std::memcpy(at + 8, &value.flags, sizeof value.flags);
    std::memcpy(at + 12, &value.kind, sizeof value.kind);
}

inline void VM_StoreUndefined(uint8_t* at) {
    RValue value;
    RValue_InitUndefined(&value);
    VM_Store(at, value);
}

inline void VM_StoreNumber(uint8_t* at, double number) {
    RValue value;
    value.real = number;
    value.flags = 0;
    value.kind = KIND_NUMBER;
    VM_Store(at, value);
}

// Releases what the variable item at `at` owns and leaves it undefined.
inline void VM_ReleaseVariable(uint8_t* at) {
    RValue value = VM_Load<RValue>(at);
    if (RValue_HoldsReference(value.kind)) RValue_Free(&value);
    VM_StoreUndefined(at);
}

// Width of a stack item of a type code: 8 for double, int64 and string, 4 for float, int32 and
// bool, 16 for a variable, 0 for the rest.
inline uint32_t VM_ItemWidth(uint32_t type) {
    static constexpr uint8_t kWidths[16] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return type < 16 ? kWidths[type] : 0;
}

// Turns one typed item into a value: double, float and int32 into numbers, int64 into a number
// (converted to double), bool into a bool of 0.0 or 1.0, a variable as it stands, a string into a
// string value holding the item's record (no reference added), type 9 into undefined. Any other
// type leaves `out` untouched. The flags word is written only for a variable. Answers the
// address past the item.
const uint8_t* VM_ReadTypedItem(RValue* out, uint32_t type, const uint8_t* item);
