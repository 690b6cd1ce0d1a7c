// Releasing the items that code leaves on the operand stack, by the layouts its stack check kept.
#include "script/vm/calls/vm_stack_release.h"

#include <vector>

#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/stack_layouts.h"
#include "script/vm/calls/vm_calls.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/calls/vm_with.h"
#include "script/vm/vm_buffer.h"

namespace {

// Bytes of each kind of item; a with-block's record says its own.
constexpr int32_t kReleaseWidths[] = {0, 4, 8, 16, 8, 0};

// The bytes of a with-block's record, from its top word: a list marker, no waiting instance, or one.
int32_t RecordWidth(const uint8_t* top) {
    const auto word = VM_Load<int64_t>(top);
    return word == -1 ? 40 : word == 0 ? 24 : 32;
}

void ReleaseItem(uint8_t kind, uint8_t* at) {
    switch (kind) {
    case ITEM_VALUE:
        VM_ReleaseVariable(at);
        break;
    case ITEM_STRING: {
        auto* record = VM_Load<RefString*>(at);
        VM_Store(at, static_cast<RefString*>(nullptr));
        if (record != nullptr) RefString_Release(record);
        break;
    }
    case ITEM_WITH:
        VM_ReleaseWithRecord(at);
        break;
    default:
        break;
    }
}

// Walks the items of stack `from`, laid out from `top` towards `limit`, down to the part of it that
// makes stack `to`, releasing (with `release`) what each item after the first `keep` owns. Answers
// where that part begins; null when the items would pass `limit` or `to` is no part of `from`.
uint8_t* WalkItems(const VMStackLayouts* layouts, int32_t from, int32_t to, uint8_t* top, const uint8_t* limit,
                   int32_t keep, bool release) {
    VMItemWalk walk(layouts, from);
    uint8_t* at = top;
    for (int32_t index = 0; !walk.Leaves(to); ++index, walk.Next()) {
        if (walk.Done()) return nullptr;
        const uint8_t kind = walk.Kind();
        if (kind == ITEM_WITH && limit - at < 8) return nullptr;
        const int32_t width = kind == ITEM_WITH ? RecordWidth(at) : kReleaseWidths[kind];
        if (limit - at < width) return nullptr;
        if (release && index >= keep) ReleaseItem(kind, at);
        at += width;
    }
    return at;
}

// What one level of an activation holds: its items, from `top` to its call header.
struct Level {
    const VMStackLayouts* layouts; // null: not known
    int32_t stack;
    uint8_t* top;
    VMCallHeader* header;
};

int32_t RunningInstruction(const VMFrame* frame) {
    return VMFrame_IndexAt(frame, frame->currentPc);
}

// The instruction that ends where `pc` begins: a pending call, whose caller resumes at `pc`.
int32_t InstructionBefore(const VMBuffer* buffer, const VMStackLayouts* layouts, int32_t pc) {
    if (pc <= 0 || pc % 4 != 0 || pc > buffer->m_size) return -1;
    if (pc == buffer->m_size) return layouts->instructions - 1;
    const int32_t next = buffer->m_wordMap[pc / 4];
    return next > 0 ? next - 1 : -1;
}

// The innermost level: what its failing instruction left alone.
Level Innermost(const VMFrame* frame) {
    Level level{nullptr, -1, nullptr, frame->header};
    const VMStackLayouts* layouts = frame->buffer != nullptr ? frame->buffer->m_stackLayouts : nullptr;
    uint8_t* stack = frame->failedStack;
    auto* bottom = reinterpret_cast<uint8_t*>(frame->header);
    if (layouts == nullptr || stack == nullptr || stack < frame->chunk || stack > bottom) return level;
    const int32_t instruction = RunningInstruction(frame);
    const int32_t before = VM_StackBefore(layouts, instruction);
    const int32_t kept = VM_StackKept(layouts, instruction);
    if (before < 0 || kept < 0) return level;
    uint8_t* top = WalkItems(layouts, before, kept, stack, bottom, 0, false);
    if (top != nullptr) level = Level{layouts, kept, top, frame->header};
    return level;
}

// The caller of the level whose header is `callee`, with `count` arguments: what it holds below
// the call. False when the level is an activation's first.
bool Caller(const VMCallHeader* callee, int32_t count, Level* level) {
    VMCallHeader* header = VM_CallerHeader(callee);
    if (callee->code == nullptr || header == nullptr) return false;
    uint8_t* top = reinterpret_cast<uint8_t*>(const_cast<VMCallHeader*>(callee)) + VM_HeaderBytes(callee) +
                   sizeof(RValue) * static_cast<size_t>(count) + static_cast<size_t>(VM_HeaderShift(callee));
    *level = Level{nullptr, -1, top, header};
    const VMBuffer* buffer = callee->code->m_bytecode;
    const VMStackLayouts* layouts = buffer != nullptr ? buffer->m_stackLayouts : nullptr;
    if (layouts == nullptr) return true;
    const int32_t kept = VM_StackKept(layouts, InstructionBefore(buffer, layouts, callee->pc));
    if (kept >= 0) {
        level->layouts = layouts;
        level->stack = kept;
    }
    return true;
}

bool Fits(const Level& level) {
    auto* bottom = reinterpret_cast<uint8_t*>(level.header);
    return level.layouts != nullptr && level.top <= bottom &&
           WalkItems(level.layouts, level.stack, 0, level.top, bottom, 0, false) == bottom;
}

void ReleaseLevel(const Level& level) {
    if (Fits(level))
        WalkItems(level.layouts, level.stack, 0, level.top, reinterpret_cast<uint8_t*>(level.header), 0, true);
}

// The frame's levels from the innermost out, to the one whose header lies at `position` (-1: all).
// False when a header is not one, or that level is not found.
bool Levels(const VMFrame* frame, int32_t position, std::vector<Level>* levels) {
    Level level = Innermost(frame);
    int32_t count = frame->argumentCount;
    for (;;) {
        const VMCallHeader* header = level.header;
        if (!VM_IsCallHeader(header)) return false;
        levels->push_back(level);
        if (VMFrame_PositionOf(frame, header) == position) return true;
        if (!Caller(header, count, &level)) return position == -1;
        count = header->argumentCount;
    }
}

} // namespace

void VM_ReleaseOperands(VMFrame* frame) {
    if (frame->header == nullptr) return;
    std::vector<Level> levels;
    Levels(frame, -1, &levels);
    for (const Level& level : levels) ReleaseLevel(level);
}

uint8_t* VM_UnwindToLevel(VMFrame* frame, int32_t headerPosition, int32_t stack) {
    std::vector<Level> levels;
    if (frame->header == nullptr || !Levels(frame, headerPosition, &levels)) return nullptr;
    for (size_t i = 0; i + 1 < levels.size(); ++i)
        if (!Fits(levels[i])) return nullptr;
    const Level& target = levels.back();
    if (target.layouts == nullptr || stack < 0 || stack >= target.layouts->runCount) return nullptr;
    auto* bottom = reinterpret_cast<uint8_t*>(target.header);
    uint8_t* end = WalkItems(target.layouts, target.stack, stack, target.top, bottom, 0, false);
    if (end == nullptr) return nullptr;
    for (size_t i = 0; i + 1 < levels.size(); ++i) {
        ReleaseLevel(levels[i]);
        VM_Return(frame);
    }
    WalkItems(target.layouts, target.stack, stack, target.top, bottom, 0, true);
    return end;
}

void VM_ReleaseLevelAtEnd(VMFrame* frame, uint8_t* top, int32_t keep, bool atEnd) {
    const VMStackLayouts* layouts = frame->buffer != nullptr ? frame->buffer->m_stackLayouts : nullptr;
    if (layouts == nullptr || frame->header == nullptr) return;
    const int32_t stack = atEnd ? layouts->end : VM_StackBefore(layouts, RunningInstruction(frame));
    if (stack < 0) return;
    auto* bottom = reinterpret_cast<uint8_t*>(frame->header);
    if (top > bottom || WalkItems(layouts, stack, 0, top, bottom, keep, false) != bottom) return;
    WalkItems(layouts, stack, 0, top, bottom, keep, true);
}

uint8_t* VM_ReturnCapturedCalls(VMFrame* frame) {
    frame->nestedCalls = frame->capturedCalls;
    frame->capturedCalls = 0;
    while (frame->nestedCalls > 0) {
        Level caller{};
        const bool known = Caller(frame->header, frame->argumentCount, &caller);
        VM_Return(frame);
        if (known) ReleaseLevel(caller);
    }
    return reinterpret_cast<uint8_t*>(frame->header);
}

int32_t VM_RunningStackKept(const VMFrame* frame) {
    const VMStackLayouts* layouts = frame->buffer != nullptr ? frame->buffer->m_stackLayouts : nullptr;
    return layouts != nullptr ? VM_StackKept(layouts, RunningInstruction(frame)) : -1;
}
