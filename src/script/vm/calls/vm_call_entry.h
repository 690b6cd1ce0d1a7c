#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/profiler.h"
#include "script/calls/access_state.h"
#include "script/calls/code_entry.h"
#include "script/calls/scripts.h"
#include "script/errors/script_exceptions.h"
#include "script/gc/collector.h"
#include "script/gc/object_base.h"
#include "script/structs/method_values.h"
#include "script/values/value.h"
#include "script/vm/calls/vm_calls.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_local_slots.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/register_steps.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_execute.h"

// The frame switch of a script call and of its return, in one place for the call handler
// (VM_CallScript, VM_Return) and the fast loop, which runs a call that needs nothing else (no
// padding, no locals, nothing to prepare or bind) and the return of a variable without leaving
// the loop.

// What a call begins with, once its checks are made and its room reserved.
struct VMCallEntry {
    CCode* code;
    VMBuffer* buffer;
    CVObjectBase* self;   // the callee's self
    CVObjectBase* locals; // its locals object (null: none, or its locals are in `slots`)
    RValue* slots;        // its locals in the locals stack (null: none)
    int32_t slotBase;     // their place there, or -1
    int32_t argumentCount;
    int32_t localSlots; // the slots its locals object counts while it runs
    int32_t slotTop;    // the locals stack's top as it began
    int32_t shift;      // bytes its arguments were moved down for alignment
    bool localsOwned;
};

// Whether the profiler records script calls now: the fast loop then makes none of its own
// (VM_LearnCallSite) and the handler makes each with the whole header (VM_CallScript), whose return is
// never a quick one. The frame switches below open and close no record: the handler's call opens
// it and VM_LeaveCall closes it. A quick call is made only while this is false, and its return
// (VM_LeaveQuickCall) closes nothing: where the profiler started since, by a frame's begin, which
// empties the open records, every record opened since nests inside the call and is closed by its
// return (or emptied again by the next frame's begin), so that the close an inactive-then-active
// return once made found nothing open. Starting and stopping move the call stamp on (the
// foundation hook `profilerSwitched`), so that the fast loop's calls find their way again.
inline bool VM_ProfilingCalls() {
#if defined(KESTLE_NO_PROFILER_HOOKS)
    return false;
#else
    return g_Profiler.active;
#endif
}

// Writes the call header and the caller's saved state below `arguments` (the callee's argument
// area, on an 8-byte boundary, with room reserved below it) and switches the frame to the callee.
// The frame's pc is the caller's next instruction. Answers the callee's stack pointer (the header).
[[gnu::always_inline]] inline uint8_t* VM_EnterCall(VMFrame* frame, uint8_t* arguments, const VMCallEntry& entry) {
    CCode* code = entry.code;
    auto* full = reinterpret_cast<VMFullCallHeader*>(arguments - sizeof(VMFullCallHeader));
    CVObjectBase* const caller = frame->self;
    CVObjectBase* const callee = entry.self;
    full->head = VMCallHeader{.code = frame->code,
                              .pc = frame->pc,
                              .argumentCount = frame->argumentCount,
                              .callerHeaderOffset = VM_CallerHeaderOffset(frame->header, &full->head),
                              .marker = VM_CALL_HEADER_MARKER};
    full->saved = VMCallSaved{.self = caller,
                              .other = frame->other,
                              .locals = frame->locals,
                              .selfPrototype = callee != nullptr ? callee->m_prototype : nullptr,
                              .localsFlag = frame->localsFlag,
                              .slotBase = frame->slotBase,
                              .alignmentShift = entry.shift,
                              .localSlots = entry.localSlots,
                              .slotTop = entry.slotTop};
    const int32_t start = code->m_startOffset;
    VMFrame_CallState(frame) = VMCallState{.self = callee,
                                           .other = frame->other,
                                           .code = code,
                                           .buffer = entry.buffer,
                                           .locals = entry.locals,
                                           .pc = start,
                                           .localsFlag = entry.locals != nullptr && entry.localsOwned ? 0 : 1,
                                           .argumentCount = entry.argumentCount,
                                           .slotBase = entry.slots != nullptr ? entry.slotBase : -1};
    // (The values just stored are handed over, not read back from the frame.)
    VMFrame_TakeCode(frame, entry.buffer, start);
    frame->header = &full->head;
    frame->arguments = reinterpret_cast<RValue*>(arguments);
    frame->slots = entry.slots;
    if ((code->m_flags & CODE_BINDS_STATIC) != 0 && callee != nullptr) {
        callee->m_prototype = CCode_GetStaticObject(code);
        GC_WriteBarrier(callee, callee->m_prototype);
    }
    g_Access.CurrentArrayOwner = reinterpret_cast<intptr_t>(caller);
    ++frame->nestedCalls;
    ++g_VM.VMCallDepth;
    return reinterpret_cast<uint8_t*>(&full->head);
}

// The frame switch of a call whose header (32 bytes, at `header`, right below `arguments`) is
// written: the callee's code (`buffer` its bytecode), its `count` arguments at `arguments`. The
// frame's pc and instruction index are left as they were: the fast loop goes on in the callee with
// them in its own locals and writes them where anything reads them (VM_TakeCallee for the rest).
// (The code's size is read through the buffer where anything needs it: VMFrame_CodeSize.)
[[gnu::always_inline]] inline void VM_SwitchToCallee(VMFrame* frame, VMCallHeader* header, uint8_t* arguments,
                                                    CCode* code, VMBuffer* buffer, int32_t count) {
    frame->code = code;
    frame->buffer = buffer;
    frame->argumentCount = count;
    frame->header = header;
    frame->arguments = reinterpret_cast<RValue*>(arguments);
    g_Access.CurrentArrayOwner = reinterpret_cast<intptr_t>(frame->self);
    ++frame->nestedCalls;
    ++g_VM.VMCallDepth;
}

// The frame's pc and index at the first instruction of its (just switched to) code, `startIndex`
// its index: what a call made outside the fast loop leaves for the loop to read.
inline void VM_TakeCallee(VMFrame* frame, int32_t startIndex) {
    frame->pc = frame->code->m_startOffset;
    frame->instructionIndex = startIndex;
}

// The index of the first instruction of `code`, prepared.
inline int32_t VM_StartIndex(const CCode* code) {
    return code->m_bytecode->m_wordMap[static_cast<uint32_t>(code->m_startOffset) / 4];
}

// Writes the header of a short or slot call (marked `marker`) that the running code makes at
// `header`, its caller going on at `returnPc`; the caller's slot base is a slot call's alone (-1
// otherwise). The marker and the slot base go in one store: the compiler writes them one by one.
[[gnu::always_inline]] inline void VM_WriteQuickHeader(VMCallHeader* header, const VMFrame* frame, int32_t returnPc,
                                                      uint16_t marker, int32_t callerSlotBase) {
    // (The code and the empty try list in one store of 16 bytes, the list's half zero.)
    static_assert(offsetof(VMCallHeader, tryList) == offsetof(VMCallHeader, code) + 8, "the code and the list adjoin");
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(header), _mm_cvtsi64_si128(reinterpret_cast<intptr_t>(frame->code)));
#else
    header->code = frame->code;
    header->tryList = nullptr;
#endif
    header->pc = returnPc;
    header->argumentCount = frame->argumentCount;
    header->callerHeaderOffset =
        static_cast<int32_t>(reinterpret_cast<uint8_t*>(frame->header) - reinterpret_cast<uint8_t*>(header));
    static_assert(offsetof(VMCallHeader, callerSlotBase) == offsetof(VMCallHeader, marker) + 2 &&
                      std::endian::native == std::endian::little,
                  "the marker and the slot base make one little-endian word");
    const uint32_t tail = marker | static_cast<uint32_t>(static_cast<uint16_t>(callerSlotBase)) << 16;
    std::memcpy(reinterpret_cast<uint8_t*>(header) + offsetof(VMCallHeader, marker), &tail, sizeof tail);
}

// A call of code that runs in its caller's self, other and locals (its bytecode keeps the caller's
// state: VMBuffer::m_keepsCallerState), with exactly its arguments at `arguments` (on an 8-byte
// boundary, room reserved below): only the code, the pc and the arguments change, and the header
// says only where the caller goes on (`returnPc`). `buffer` is the code's bytecode; the frame's pc
// and index are the caller's to set (VM_SwitchToCallee). `marker` is VM_SHORT_PLAIN_CALL_MARKER
// where the arguments hold no reference and the code writes none. Answers the callee's stack
// pointer (the header).
[[gnu::always_inline]] inline uint8_t* VM_EnterShortCall(VMFrame* frame, uint8_t* arguments, CCode* code,
                                                         VMBuffer* buffer, int32_t count, int32_t returnPc,
                                                         uint16_t marker = VM_SHORT_CALL_MARKER) {
    auto* header = reinterpret_cast<VMCallHeader*>(arguments - sizeof(VMCallHeader));
    VM_WriteQuickHeader(header, frame, returnPc, marker, -1);
    VM_SwitchToCallee(frame, header, arguments, code, buffer, count);
    return reinterpret_cast<uint8_t*>(header);
}

// The part of VM_TakesSlotCall that is the code's own: it leaves self and other as it finds them
// (no with-block, no static binding) and keeps its locals in slots or has none (a code of no
// locals that is not marked so gets an object of none, which takes no stores).
inline bool VM_CodeTakesSlotCall(const CCode* code) {
    return code->m_bytecode->m_keepsSelf && (code->m_flags & CODE_BINDS_STATIC) == 0 &&
           ((code->m_flags & CODE_NO_LOCALS) != 0 || code->m_locals > 0);
}
// And the caller's: it keeps no locals object.
inline bool VM_CallerTakesSlotCall(const VMFrame* frame) { return frame->locals == nullptr && frame->localsFlag == 1; }

// Whether a call of `code` (with exactly its arguments, on an 8-byte boundary) may be a slot call:
// both parts above. Its header then keeps, besides where the caller goes on, only the place of
// the caller's slots: the callee's own locals, their count and their slots' place are its code
// record's and its own.
inline bool VM_TakesSlotCall(const VMFrame* frame, const CCode* code) {
    return VM_CallerTakesSlotCall(frame) && VM_CodeTakesSlotCall(code);
}

// Makes the slot call of `code` (`buffer` its bytecode) with `count` arguments at `arguments` (room
// reserved below), its locals' slots (held, pushed) at `slotBase` of the locals stack, or none
// (null, -1); the caller goes on at `returnPc`. The frame's pc and index are the caller's to set
// (VM_SwitchToCallee). `marker` is VM_SLOT_PLAIN_CALL_MARKER where the call has its locals' slots,
// its arguments hold no reference and the code writes none. Answers the callee's stack pointer
// (the header).
[[gnu::always_inline]] inline uint8_t* VM_EnterSlotCall(VMFrame* frame, uint8_t* arguments, CCode* code,
                                                        VMBuffer* buffer, int32_t count, RValue* slots,
                                                        int32_t slotBase, int32_t returnPc,
                                                        uint16_t marker = VM_SLOT_CALL_MARKER) {
    auto* header = reinterpret_cast<VMCallHeader*>(arguments - sizeof(VMCallHeader));
    VM_WriteQuickHeader(header, frame, returnPc, marker, frame->slotBase);
    frame->slotBase = slotBase;
    frame->slots = slots;
    VM_SwitchToCallee(frame, header, arguments, code, buffer, count);
    return reinterpret_cast<uint8_t*>(header);
}
// The same, the caller going on at the frame's pc, and the frame's pc and index at the callee's
// first instruction.
[[gnu::always_inline]] inline uint8_t* VM_EnterSlotCall(VMFrame* frame, uint8_t* arguments, CCode* code, int32_t count,
                                                        RValue* slots, int32_t slotBase) {
    uint8_t* header = VM_EnterSlotCall(frame, arguments, code, code->m_bytecode, count, slots, slotBase, frame->pc);
    VM_TakeCallee(frame, VM_StartIndex(code));
    return header;
}

// The code of `script` where a call of it with `count` arguments may need nothing but its frame
// switch (and its locals' slots), as far as the code alone decides: prepared bytecode with the
// fast forms, exactly its declared arguments, no static binding. Null otherwise. What it checks
// stays so while the code lives prepared. (Anything else goes to VM_CallScript, which knows every
// case and every error.)
inline CCode* VM_QuickCallee(const CScript* script, int32_t count) {
    if (script == nullptr) return nullptr;
    CCode* code = script->m_code;
    if (code == nullptr) return nullptr;
    const VMBuffer* buffer = code->m_bytecode;
    if (buffer == nullptr || buffer->m_stackDepth < 0 || buffer->m_fastOps == nullptr) return nullptr;
    if ((code->m_flags & CODE_BINDS_STATIC) != 0 || code->m_arguments != count) return nullptr;
    return code;
}

// The bytes a quick call of the (prepared) code needs below the stack: its header, the alignment
// reserve, the most its items take.
inline int32_t VM_QuickCallRoom(const CCode* code) {
    return static_cast<int32_t>(VM_CALL_HEADER_ROOM + 4 + static_cast<size_t>(code->m_bytecode->m_stackDepth));
}

// The rest of the quick call's conditions, the running code's: arguments on an 8-byte boundary,
// `room` bytes below the stack (VM_QuickCallRoom), a call depth below the limit.
inline bool VM_QuickCallFits(const uint8_t* stack, const VMFrame* frame, int32_t room) {
    return (reinterpret_cast<uintptr_t>(stack) & 7) == 0 && stack - frame->stackLimit >= room &&
           g_VM.VMCallDepth < VM_MAX_CALL_DEPTH;
}

// How the fast loop makes a quick call of a code, as the code decides it (VM_QuickCallWay).
enum VMQuickCallWay : uint8_t {
    VM_QUICK_CALL_NONE,        // never: the handler makes the call
    VM_QUICK_CALL_SHORT,       // in its caller's state (VM_EnterShortCall)
    VM_QUICK_CALL_SLOT,        // no locals: a slot call where the caller keeps no locals object, else a full one
    VM_QUICK_CALL_SLOT_LOCALS, // a slot call with its locals' slots, where the caller keeps no locals object
                               // and they have room; else the handler's
    VM_QUICK_CALL_FULL,        // no locals, with the header and the saved state (VM_EnterCall)
};

inline VMQuickCallWay VM_QuickCallWay(const CCode* code) {
    const bool noLocals = (code->m_flags & CODE_NO_LOCALS) != 0;
    if (noLocals && code->m_bytecode->m_keepsCallerState) return VM_QUICK_CALL_SHORT;
    if (VM_CodeTakesSlotCall(code)) return noLocals ? VM_QUICK_CALL_SLOT : VM_QUICK_CALL_SLOT_LOCALS;
    return noLocals ? VM_QUICK_CALL_FULL : VM_QUICK_CALL_NONE;
}

// What a call site keeps of a callee a quick call may be made of (VM_QuickCallee): its way, its
// first instruction, the room its call needs below the stack, and, for a slot call with locals,
// the most the locals stack's top and the slots of the running calls' locals may be as its call
// begins for its locals to fit (each a bound less what the callee takes, so that one comparison
// tests it). Null: the handler makes every call (the room no stack has, so that the one test of
// the room sends it there).
struct VMQuickCallFacts {
    uint8_t way = VM_QUICK_CALL_NONE;
    VMCalleePlace at{0, INT32_MAX};
    int32_t slotTopLimit = 0;
    int32_t localsLimit = 0;
};
inline VMQuickCallFacts VM_QuickCallFactsOf(const CCode* callee) {
    static_assert(VM_MAX_STACK_BYTES < static_cast<size_t>(INT32_MAX), "no stack has the room of a call that is never quick");
    VMQuickCallFacts facts;
    if (callee == nullptr) return facts;
    facts.way = VM_QuickCallWay(callee);
    if (facts.way == VM_QUICK_CALL_NONE) return facts;
    facts.at = VMCalleePlace{.index = VM_StartIndex(callee), .room = VM_QuickCallRoom(callee)};
    if (facts.way == VM_QUICK_CALL_SLOT_LOCALS) {
        facts.slotTopLimit = VM_LOCAL_STACK_SLOTS - callee->m_bytecode->m_localSlotCount;
        const int64_t most = VM_MAX_LOCALS_BYTES / static_cast<int64_t>(sizeof(RValue)) - callee->m_locals;
        static_assert(VM_MAX_LOCALS_BYTES / static_cast<int64_t>(sizeof(RValue)) < INT32_MAX, "the bound less a count is an int32");
        facts.localsLimit = static_cast<int32_t>(most < INT32_MIN ? INT32_MIN : most);
    }
    return facts;
}

// Whether any of the `count` values at `values` may hold a reference: their kind words' low bits
// together, one test for them all (a number's are zero; a set bit only sends them to the value's
// own test).
[[gnu::always_inline]] inline bool VM_MayHoldReferences(const RValue* values, int32_t count) {
    uint32_t kinds = 0;
    switch (count) {
    case 4: kinds |= values[3].kind; [[fallthrough]];
    case 3: kinds |= values[2].kind; [[fallthrough]];
    case 2: kinds |= values[1].kind; [[fallthrough]];
    case 1: kinds |= values[0].kind; [[fallthrough]];
    case 0: break;
    default: return true;
    }
    return (kinds & 31u) != 0;
}

// The same for a call's arguments, in a chain of tests that the count of one callee's calls
// always takes the same way (a table's jump costs more).
[[gnu::always_inline]] inline bool VM_ArgumentsMayHoldReferences(const RValue* values, int32_t count) {
    if (count <= 0) return false;
    uint32_t kinds = values[0].kind;
    if (count > 1) {
        kinds |= values[1].kind;
        if (count > 2) {
            kinds |= values[2].kind;
            if (count > 3) {
                if (count > 4) return true;
                kinds |= values[3].kind;
            }
        }
    }
    return (kinds & 31u) != 0;
}

// A slot call's return undoes the callee's locals: as many as its code counts, in the slots it
// pushed last (or moved into an object made since, whose slots stand empty); the caller's were in
// slots or none.
[[gnu::always_inline]] inline void VM_LeaveSlotLocals(VMFrame* frame, const VMCallHeader* header) {
    const CCode* callee = frame->code;
    // (The call began with no locals object and unowned, and only the object's making
    // (VM_FrameLocals) changes either: only one made since needs undoing.)
    if (frame->locals != nullptr) {
        if (frame->localsFlag == 0) VM_FreeLocals(frame->locals);
        frame->locals = nullptr;
        frame->localsFlag = 1;
    }
    if ((callee->m_flags & CODE_NO_LOCALS) == 0) {
        VM_DropLocals(callee->m_locals);
        const int32_t named = frame->buffer->m_localSlotCount; // (a slot call's callee has its bytecode)
        RValue* const slots = frame->slots;
        if (slots == nullptr) {
            g_VM.LocalStackTop -= named;
        } else {
            // (One test of their kinds first: locals mostly hold numbers. A single local's is its own.)
            const bool mayHold = named == 1 ? RValue_HoldsReference(slots[0].kind) : VM_MayHoldReferences(slots, named);
            VM_PopLocalSlots(__builtin_expect(mayHold, 0) ? slots : nullptr, named, frame->slotBase);
        }
    }
    frame->slotBase = header->callerSlotBase;
    frame->slots = header->callerSlotBase >= 0 ? VM_LocalSlotsAt(header->callerSlotBase) : nullptr;
}

// What every return ends with once the callee's own state is undone: the caller's code, header and
// arguments back, the callee's arguments released. (The array owner, its self again, is the
// return's to set: a short call's callee leaves it as its call set it.) Answers the stack pointer above the arguments
// as the caller pushed them (`headerBytes` above the header: its own and the alignment shift). The
// frame's pc and index are left to the caller (the header's pc, which the return leaves in place);
// `resumed` learns the caller's bytecode and its size, which the frame has just been given (read
// back from it, they would wait for the stores). `beforeRelease` runs before anything is released
// (the fast loop notes there what a handler would find noted). Where `plain` (a plain short call's),
// the arguments hold no reference: their kinds are not read.
struct VMResumedCode {
    const VMBuffer* buffer;
    int32_t size;
};
struct VMNothingToNote {
    void operator()() const {}
};
template <typename BeforeRelease = VMNothingToNote>
[[gnu::always_inline]] inline uint8_t* VM_ResumeCaller(VMFrame* frame, VMCallHeader* header, size_t headerBytes,
                                                      VMResumedCode& resumed, BeforeRelease beforeRelease = {},
                                                      bool plain = false) {
    RValue* arguments = frame->arguments;
    const int32_t count = frame->argumentCount;
    // The arguments end up below the caller's stack (the result takes the place of the last one),
    // where nothing reads them again: what they hold is released, nothing need be written. (First,
    // while little else is live across the release's calls.)
    if (!plain && __builtin_expect(VM_ArgumentsMayHoldReferences(arguments, count), 0)) {
        beforeRelease();
        RValue* const end = arguments + count;
        for (RValue* argument = arguments; argument != end; ++argument) {
            if (RValue_HoldsReference(argument->kind)) RValue_Free(argument);
        }
    }
    CCode* code = header->code;
    VMBuffer* buffer = code->m_bytecode;
    const int32_t callerCount = header->argumentCount;
    const int32_t size = buffer->m_size;
    resumed = VMResumedCode{buffer, size};
    frame->code = code;
    frame->buffer = buffer;
    frame->argumentCount = callerCount;
    // (A call's caller always stands on a header: the activation's base one at least.)
    auto* callerHeader = reinterpret_cast<VMCallHeader*>(reinterpret_cast<uint8_t*>(header) + header->callerHeaderOffset);
    frame->header = callerHeader;
    frame->arguments = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(callerHeader) + VM_HeaderBytes(callerHeader));
    return reinterpret_cast<uint8_t*>(header) + headerBytes + sizeof(RValue) * static_cast<size_t>(count);
}

// Whether the innermost call's `header` is a short or a slot call's that opened no try block:
// VM_LeaveQuickCall returns from it.
inline bool VM_IsQuickReturn(const VMCallHeader* header) {
    return (header->marker == VM_SHORT_CALL_MARKER || header->marker == VM_SLOT_CALL_MARKER) && header->tryList == nullptr;
}

// Whether the innermost call's `header` is a plain short call's that opened no try block:
// VM_LeavePlainShortCall returns from it; or a plain slot call's: VM_LeavePlainSlotCall. (Tested
// where VM_IsQuickReturn is not true, in this order: a plain call's return costs the others nothing.)
inline bool VM_IsPlainShortReturn(const VMCallHeader* header) {
    return header->marker == VM_SHORT_PLAIN_CALL_MARKER && header->tryList == nullptr;
}
inline bool VM_IsPlainSlotReturn(const VMCallHeader* header) {
    return header->marker == VM_SLOT_PLAIN_CALL_MARKER && header->tryList == nullptr;
}

// VM_LeaveQuickCall's way for a plain short call: nothing of it is released.
[[gnu::always_inline]] inline uint8_t* VM_LeavePlainShortCall(VMFrame* frame, VMCallHeader* header,
                                                              VMResumedCode& resumed) {
    --frame->nestedCalls;
    --g_VM.VMCallDepth;
    return VM_ResumeCaller(frame, header, sizeof(VMCallHeader), resumed, VMNothingToNote{}, true);
}

// The locals of a plain slot call that may hold a reference go with its return: the locals object
// its callee made (VM_FrameLocals), and with it the slots that object emptied, or the values its
// slots hold. (Out of line: the fast return's way is that of slots holding numbers.)
[[gnu::noinline, gnu::cold]] inline void VM_ReleaseSlotCallLocals(VMFrame* frame) {
    const int32_t named = frame->buffer->m_localSlotCount;
    if (frame->locals == nullptr) {
        VM_PopLocalSlots(frame->slots, named, frame->slotBase);
        return;
    }
    // (The call began with no locals object and unowned: one made since is the callee's.)
    if (frame->localsFlag == 0) VM_FreeLocals(frame->locals);
    frame->locals = nullptr;
    frame->localsFlag = 1;
    g_VM.LocalStackTop -= named;
}

// VM_LeaveQuickCall's way for a plain slot call: its locals' values are released where they may
// hold a reference, none of its arguments. Its call took its slots from the locals stack, which
// stays while the activation runs, and its caller kept its locals in slots (VM_SLOT_PLAIN_CALL_MARKER):
// the caller's slots are found there without a test.
template <typename BeforeRelease>
[[gnu::always_inline]] inline uint8_t* VM_LeavePlainSlotCall(VMFrame* frame, VMCallHeader* header,
                                                             VMResumedCode& resumed, BeforeRelease beforeRelease) {
    --frame->nestedCalls;
    --g_VM.VMCallDepth;
    VM_DropLocals(frame->code->m_locals);
    // (One test of their kinds first: locals mostly hold numbers. A single local's is its own. A
    // locals object made since holds them all.)
    const int32_t named = frame->buffer->m_localSlotCount;
    RValue* const slots = frame->slots;
    if (__builtin_expect(frame->locals != nullptr ||
                             (named == 1 ? RValue_HoldsReference(slots[0].kind) : VM_MayHoldReferences(slots, named)),
                         0)) {
        beforeRelease();
        VM_ReleaseSlotCallLocals(frame);
    } else {
        g_VM.LocalStackTop = frame->slotBase;
    }
    const int32_t callerBase = header->callerSlotBase;
    frame->slotBase = callerBase;
    frame->slots = g_VM.LocalStack + callerBase;
    g_Access.CurrentArrayOwner = reinterpret_cast<intptr_t>(frame->self);
    return VM_ResumeCaller(frame, header, sizeof(VMCallHeader), resumed, VMNothingToNote{}, true);
}

// VM_LeaveCall's way for such a call (the fast loop's return), without the checks every other
// header needs; the frame's pc and index are left to the loop, and `beforeRelease` runs before
// anything the call holds is released (VM_ResumeCaller). The short call's and the slot call's
// ways are their own, for a return that knows its call's marker without reading it.
// (No profile record: see VM_ProfilingCalls.) A short call's callee asks for no array owner and
// calls nothing that leaves it changed (a built-in puts it back, a script call's return sets it to
// self): it is still the self its call set.
template <typename BeforeRelease>
[[gnu::always_inline]] inline uint8_t* VM_LeaveQuickShortCall(VMFrame* frame, VMCallHeader* header,
                                                              VMResumedCode& resumed, BeforeRelease beforeRelease) {
    --frame->nestedCalls;
    --g_VM.VMCallDepth;
    return VM_ResumeCaller(frame, header, sizeof(VMCallHeader), resumed, beforeRelease);
}
template <typename BeforeRelease>
[[gnu::always_inline]] inline uint8_t* VM_LeaveQuickSlotCall(VMFrame* frame, VMCallHeader* header,
                                                             VMResumedCode& resumed, BeforeRelease beforeRelease) {
    --frame->nestedCalls;
    --g_VM.VMCallDepth;
    beforeRelease();
    VM_LeaveSlotLocals(frame, header);
    g_Access.CurrentArrayOwner = reinterpret_cast<intptr_t>(frame->self);
    return VM_ResumeCaller(frame, header, sizeof(VMCallHeader), resumed, beforeRelease);
}
template <typename BeforeRelease>
[[gnu::always_inline]] inline uint8_t* VM_LeaveQuickCall(VMFrame* frame, VMCallHeader* header, VMResumedCode& resumed,
                                                         BeforeRelease beforeRelease) {
    if (header->marker == VM_SLOT_CALL_MARKER) return VM_LeaveQuickSlotCall(frame, header, resumed, beforeRelease);
    return VM_LeaveQuickShortCall(frame, header, resumed, beforeRelease);
}

// Returns from the innermost pending script call (see VM_Return).
[[gnu::always_inline]] inline uint8_t* VM_LeaveCall(VMFrame* frame) {
    VMCallHeader* header = frame->header;
    if (!VM_IsCallHeader(header)) VM_StackCorrupted(header);
    --frame->nestedCalls;
    if (header->code == nullptr) return reinterpret_cast<uint8_t*>(header) + VM_HeaderBytes(header);
    --g_VM.VMCallDepth;
    // Every return passes here, the unwinding of an error's pending calls too: the profile record
    // the call opened closes with it.
    KESTLE_PROFILE_END();
    if (header->tryList != nullptr) VM_FreeTryRecords(header);

    size_t headerBytes = sizeof(VMCallHeader);
    if (VM_CallMarker(header) == VM_SLOT_CALL_MARKER) {
        VM_LeaveSlotLocals(frame, header);
    } else if (VM_HeaderSavesState(header)) {
        // (What follows reads the caller's state from the header, where it has long stood.)
        const VMCallSaved& saved = *VM_HeaderSaved(header);
        if (saved.localSlots != 0) VM_DropLocals(saved.localSlots);
        if ((frame->code->m_flags & CODE_BINDS_STATIC) != 0 && frame->self != nullptr) {
            frame->self->m_prototype = saved.selfPrototype;
        }
        if (frame->localsFlag == 0 && frame->locals != nullptr) VM_FreeLocals(frame->locals);
        if (frame->slots != nullptr) {
            VM_PopLocalSlots(frame->slots, VM_LocalSlotCount(frame), saved.slotTop);
        } else {
            g_VM.LocalStackTop = saved.slotTop;
        }
        frame->self = saved.self;
        frame->other = saved.other;
        frame->locals = saved.locals;
        frame->localsFlag = saved.localsFlag;
        frame->slotBase = saved.slotBase;
        frame->slots = saved.slotBase >= 0 ? VM_LocalSlotsAt(saved.slotBase) : nullptr;
        headerBytes = sizeof(VMFullCallHeader) + static_cast<size_t>(saved.alignmentShift);
    }
    VMResumedCode resumed;
    uint8_t* const stack = VM_ResumeCaller(frame, header, headerBytes, resumed);
    g_Access.CurrentArrayOwner = reinterpret_cast<intptr_t>(frame->self);
    VMFrame_TakeCode(frame, frame->buffer, header->pc);
    frame->pc = header->pc;
    return stack;
}
