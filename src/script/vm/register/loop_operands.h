#pragma once

// How the loop reads its ops' operands and writes their results: the always-inline readers and
// stores its number ops share, apart from the loop so that its body reads as its ops. (Included by
// register_loop.cpp alone: what it defines is that unit's own.)

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "script/calls/access_state.h"
#include "script/values/value.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/step_operations.h"
#include "script/vm/vm_fast_ops.h"

namespace {

// An operand as a number; false where it is none (or not there: the handler says what).
[[gnu::always_inline]] inline bool LoopNumber(const VMFrame* frame, const uint8_t* base, const double* constants,
                                              uint8_t kind, int32_t value, double* out) {
    const RValue* item;
    switch (kind) {
    case kLoopTempValue:
        if ((VM_Load<uint32_t>(base - value + 12) & RVALUE_KIND_MASK) != KIND_NUMBER) return false;
        *out = VM_Load<double>(base - value);
        return true;
    case kLoopTempInt32:
        *out = VM_Load<int32_t>(base - value);
        return true;
    case kLoopTempDouble:
        *out = VM_Load<double>(base - value);
        return true;
    case kLoopLocal:
        if (frame->slots == nullptr) return false;
        item = &frame->slots[value];
        break;
    case kLoopArgument:
        if (value >= frame->argumentCount) return false;
        item = &frame->arguments[value];
        // What the general read clears for its own use.
        AccessState_ReadFound();
        break;
    case kLoopInt32:
        *out = value;
        return true;
    default:
        *out = constants[value];
        return true;
    }
    if (RValue_Kind(item) != KIND_NUMBER) return false;
    *out = item->real;
    return true;
}

// The plain value (set, holding no reference) that a local's or an argument's push would copy;
// null where the push's handler must run.
[[gnu::always_inline]] inline const RValue* LoopPlainValue(const VMFrame* frame, uint8_t kind, int32_t value) {
    const RValue* item;
    if (kind == kLoopLocal) {
        if (frame->slots == nullptr) return nullptr;
        item = &frame->slots[value];
    } else {
        if (value >= frame->argumentCount) return nullptr;
        item = &frame->arguments[value];
    }
    if (RValue_Kind(item) == KIND_UNSET || RValue_HoldsReference(item->kind)) return nullptr;
    if (kind == kLoopArgument) {
        AccessState_ReadFound();
    }
    return item;
}

// A pushed operand written to its temporary as its push (and conversion) would write it; false
// where its handler must.
[[gnu::always_inline]] inline bool LoopMove(const VMFrame* frame, uint8_t* at, const double* constants, uint8_t kind,
                                            int32_t value) {
    switch (kind) {
    case kLoopInt32:
        VM_Store<int32_t>(at, value);
        return true;
    case kLoopDouble:
        VM_Store<double>(at, constants[value]);
        return true;
    case kLoopNumber:
        VM_StoreNumber(at, constants[value]);
        return true;
    case kLoopLocal:
    case kLoopArgument:
        if (const RValue* item = LoopPlainValue(frame, kind, value)) {
            std::memcpy(at, item, sizeof(RValue));
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The local slot a number result goes into, where it holds no reference; null where the store's
// handler must run.
[[gnu::always_inline]] inline RValue* LoopNumberSlot(const VMFrame* frame, int32_t slot) {
    if (frame->slots == nullptr) return nullptr;
    RValue* local = &frame->slots[slot];
    return RValue_HoldsReference(local->kind) ? nullptr : local;
}

// The remainder of "mod" by a whole int32 divisor other than 0 and -1 (the _K kinds' divisor,
// Specialize): VM_RemainderByWhole without its test of INT32_MIN, which only a divisor of -1 makes
// trap. (INT32_MIN's own double converts to it and back; every other value out of range converts
// to it and does not come back.)
[[gnu::always_inline]] inline double LoopRemainderByWhole(double dividend, int32_t divisor) {
#if defined(__SSE2__)
    const int32_t whole = _mm_cvttsd_si32(_mm_set_sd(dividend));
    if (static_cast<double>(whole) == dividend) return VM_Int32Remainder(whole, divisor, dividend);
    return VM_RealRemainderWide(dividend, static_cast<double>(divisor));
#else
    return VM_RemainderByWhole(dividend, divisor);
#endif
}

// Whether a comparison's branch is taken, `regions` the regions of the tolerance it is taken in
// (bit 0 below it, 1 within, 2 above: HoldingRegions) and `d` the difference, no NaN. (A branch
// for each region rather than their index's sum: a loop's test falls in one region most rounds,
// found by one comparison.)
[[gnu::always_inline]] inline bool LoopTaken(uint32_t regions, double d, const StepTolerance& tolerance) {
    if (d < tolerance.below) return (regions & 1) != 0;
    if (d > tolerance.epsilon) return (regions & 4) != 0;
    return (regions & 2) != 0;
}

// A number stored as a whole value by one store of its 16 bytes, its flags and kind (0) the upper
// half: a read of the whole value after it (the next call's move of that local as its argument, a
// loop's counter read back the next round) then takes it from that store, where the halves' two
// stores would make it wait until both had reached the cache.
[[gnu::always_inline]] inline void LoopStoreNumber(void* at, double number) {
#if defined(__SSE2__)
    static_assert(KIND_NUMBER == 0 && offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12 &&
                      sizeof(RValue) == 16,
                  "a number's value is its double and eight zero bytes");
    _mm_storeu_pd(static_cast<double*>(at), _mm_set_sd(number));
#else
    VM_StoreNumber(static_cast<uint8_t*>(at), number);
#endif
}

} // namespace
