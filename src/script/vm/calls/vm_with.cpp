// With-blocks: "pushenv" selects the instances a target names and saves self and other in a
// record on the stack; each "popenv" moves on to the next instance, and the last one (or the
// leaving form) removes the record and restores self and other.
//
// The record, in 8-byte words from the top of the stack:
//   single  0, saved other, saved self                       one instance, or none
//   pair    waiting instance, 0, saved other, saved self      two instances
//   list    -1, cursor, list, saved other, saved self         three or more
// A list holds n entries: entry 0 null, then the first n - 1 instances; the last instance is
// visited first and the cursor points just past the entry of the instance visited last, so the
// instances are visited from the last to the first.
#include "script/vm/calls/vm_with.h"

#include <cstddef>
#include <initializer_list>

#include "foundation/memory/memory_manager.h"
#include "script/calls/instance_seam.h"
#include "script/calls/instance_selector.h"
#include "script/errors/runtime_error.h"
#include "script/values/value_converters.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/stack_check.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/vm_handlers.h"

namespace {

constexpr int64_t kListMarker = -1;

// A list block: the entries, behind a header that keeps every open block findable, newest
// first, so that abandoned records can give theirs back.
struct ListBlock {
    ListBlock* older;
    VMFrame* frame;
    int32_t position; // of its record's top word, from the chunk's end
    int32_t count;
    CVObjectBase* entries[1];
};

ListBlock* g_openBlocks = nullptr;
int32_t g_openCount = 0;

ListBlock* BlockOf(CVObjectBase** entries) {
    return reinterpret_cast<ListBlock*>(reinterpret_cast<uint8_t*>(entries) - offsetof(ListBlock, entries));
}

CVObjectBase** NewList(int32_t count, VMFrame* frame) {
    auto* block = static_cast<ListBlock*>(
        MEMORY_ALLOC_ZERO(offsetof(ListBlock, entries) + sizeof(CVObjectBase*) * static_cast<size_t>(count)));
    block->older = g_openBlocks;
    block->frame = frame;
    block->count = count;
    g_openBlocks = block;
    ++g_openCount;
    return block->entries;
}

void FreeList(CVObjectBase** entries) {
    ListBlock* block = BlockOf(entries);
    for (ListBlock** link = &g_openBlocks; *link != nullptr; link = &(*link)->older) {
        if (*link != block) continue;
        *link = block->older;
        --g_openCount;
        break;
    }
    MemoryManager_Free(block);
}

// What a with-block is about to visit, in order, gathered from the objects floor into one block
// that grows as needed and is kept for the next block (a visit runs no code, so blocks never
// gather at the same time).
struct Gathered {
    CVObjectBase** items;
    int32_t count;
    int32_t capacity;
};
Gathered g_gathered{nullptr, 0, 0};

void Gather(void*, CVObjectBase* instance) {
    if (g_gathered.count == g_gathered.capacity) {
        const int32_t capacity = g_gathered.capacity < 16 ? 16 : g_gathered.capacity * 2;
        g_gathered.items = static_cast<CVObjectBase**>(
            MEMORY_REALLOC(g_gathered.items, sizeof(CVObjectBase*) * static_cast<size_t>(capacity)));
        g_gathered.capacity = capacity;
    }
    g_gathered.items[g_gathered.count++] = instance;
}

} // namespace

void VM_FreeWithBlocks(VMFrame* frame, const uint8_t* stack) {
    const int32_t above = stack != nullptr ? VMFrame_PositionOf(frame, stack) : -1;
    for (ListBlock** link = &g_openBlocks; *link != nullptr;) {
        ListBlock* block = *link;
        if (block->frame != frame || block->position <= above) {
            link = &block->older;
            continue;
        }
        *link = block->older;
        --g_openCount;
        MemoryManager_Free(block);
    }
}

void VM_ReleaseWithRecord(const uint8_t* record) {
    if (VM_Load<int64_t>(record) != kListMarker) return;
    const auto list = static_cast<uintptr_t>(VM_Load<intptr_t>(record + 16));
    for (ListBlock** link = &g_openBlocks; *link != nullptr; link = &(*link)->older) {
        ListBlock* block = *link;
        if (reinterpret_cast<uintptr_t>(block->entries) != list) continue;
        *link = block->older;
        --g_openCount;
        MemoryManager_Free(block);
        return;
    }
}

int32_t VM_WithBlockCount() { return g_openCount; }

namespace {

struct EnvPush {
    VMFrame* frame;
    uint8_t* stack;
    CVObjectBase* savedSelf;
    CVObjectBase* savedOther;
};

uint8_t* PushWord(EnvPush& e, int64_t word) {
    e.stack -= 8;
    VM_Store(e.stack, word);
    return e.stack;
}

uint8_t* PushPointer(EnvPush& e, const void* pointer) { return PushWord(e, reinterpret_cast<intptr_t>(pointer)); }

void PushSaved(EnvPush& e) {
    PushPointer(e, e.savedSelf);
    PushPointer(e, e.savedOther);
}

uint8_t* PushSingle(EnvPush& e) {
    PushSaved(e);
    return PushWord(e, 0);
}

// No instance to visit: the record is made all the same, and the block's end (the "popenv")
// takes it off again.
uint8_t* Skip(uint32_t word, EnvPush& e) {
    uint8_t* stack = PushSingle(e);
    VMFrame* frame = e.frame;
    frame->pc = frame->currentPc + 4 * VM_BranchOffset(word);
    frame->instructionIndex = frame->buffer->m_wordMap[frame->pc / 4];
    return stack;
}

bool Visitable(const CVObjectBase* instance) {
    return InstanceState_IsLive(Instances().stateOf(instance));
}

// One or two instances (or none) need no list block.
uint8_t* VisitFew(uint32_t word, EnvPush& e, int32_t count, CVObjectBase* first, CVObjectBase* second) {
    if (count == 0) return Skip(word, e);
    e.frame->other = e.savedSelf;
    e.frame->self = first;
    if (count == 1) return PushSingle(e);
    PushSaved(e);
    PushWord(e, 0);
    return PushPointer(e, second);
}

// Three or more: the caller filled entries 1 .. count - 1 of the list; the last instance comes
// first.
uint8_t* VisitList(EnvPush& e, CVObjectBase** list, int32_t count, CVObjectBase* last) {
    e.frame->other = e.savedSelf;
    e.frame->self = last;
    PushSaved(e);
    PushPointer(e, list);
    PushPointer(e, list + count);
    uint8_t* top = PushWord(e, kListMarker);
    BlockOf(list)->position = VMFrame_PositionOf(e.frame, top);
    return top;
}

// Every live instance of the room (-3), or of an object and its descendants, each once.
uint8_t* VisitGathered(uint32_t word, EnvPush& e, int32_t target) {
    g_gathered.count = 0;
    Instances().forEachWith(target, Gather, nullptr);
    const int32_t count = g_gathered.count;
    CVObjectBase** items = g_gathered.items;
    if (count < 3) return VisitFew(word, e, count, count > 0 ? items[0] : nullptr, count > 1 ? items[1] : nullptr);
    CVObjectBase** list = NewList(count, e.frame);
    for (int32_t i = 1; i < count; ++i) list[i] = items[i - 1];
    return VisitList(e, list, count, items[count - 1]);
}

uint8_t* VisitTarget(uint32_t word, EnvPush& e, int32_t target) {
    VMFrame* frame = e.frame;
    switch (target) {
    case SELECTOR_SELF:
    case SELECTOR_BUILTIN:
        frame->other = e.savedSelf;
        return PushSingle(e);
    case SELECTOR_OTHER:
        frame->self = e.savedOther;
        frame->other = e.savedSelf;
        return PushSingle(e);
    case SELECTOR_ALL:
        return VisitGathered(word, e, SELECTOR_ALL);
    case SELECTOR_GLOBAL:
        ReportRuntimeErrorInFrame(frame, "Cannot use global in with statement");
        return e.stack;
    case SELECTOR_LOCAL:
        ReportRuntimeErrorInFrame(frame, "Cannot use local in with statement");
        return e.stack;
    default:
        break;
    }
    if (target >= SELECTOR_FIRST_INSTANCE_ID) {
        CVObjectBase* instance = Instances().findById(target);
        if (instance == nullptr || !Visitable(instance)) return Skip(word, e);
        frame->other = e.savedSelf;
        frame->self = instance;
        return PushSingle(e);
    }
    if (target >= 0) return VisitGathered(word, e, target);
    return Skip(word, e);
}

} // namespace

uint8_t* DoPushEnv(uint32_t word, uint8_t* stack, uint8_t*, VMFrame* frame) {
    EnvPush e{frame, stack, frame->self, frame->other};
    if ((word & 0x800000u) != 0) {
        // A struct on the stack, without a selector.
        RValue value = VM_Load<RValue>(stack);
        e.stack = stack + sizeof(RValue);
        if (RValue_Kind(&value) != KIND_OBJECT) {
            RValue_SetUndefined(&value);
            ReportRuntimeErrorInFrame(frame, "FOo");
            return e.stack;
        }
        frame->other = e.savedSelf;
        frame->self = value.obj;
        return PushSingle(e);
    }
    int32_t target = VM_Load<int32_t>(stack);
    e.stack = stack + 4;
    // A value lies below the selector only where the stack check saw -9 pushed as a constant
    // (stack_check.h); any other -9 is a selector that names nothing.
    if (target != SELECTOR_STACK_TARGET || VM_RunningStackForm(frame) != STACK_FORM_KNOWN)
        return VisitTarget(word, e, target);
    RValue value = VM_Load<RValue>(e.stack);
    e.stack += sizeof(RValue);
    switch (RValue_Kind(&value)) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_REF:
        target = RValue_ToInt32(&value);
        RValue_SetUndefined(&value);
        return VisitTarget(word, e, target);
    case KIND_UNDEFINED:
        return Skip(word, e);
    case KIND_OBJECT:
        break;
    default:
        // Errors being captured return here: the block is skipped rather than run with whatever
        // address the value holds as its self.
        ReportRuntimeError("invalid with reference");
        RValue_SetUndefined(&value);
        return Skip(word, e);
    }
    frame->other = e.savedSelf;
    frame->self = value.obj;
    return PushSingle(e);
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* stack, uint8_t*, VMFrame* frame) {
    const bool leaving = ((word >> 16) & 0xFF) == 0xF0;
    int64_t top = VM_Load<int64_t>(stack);
    CVObjectBase* next = nullptr;
    if (top == kListMarker) {
        auto** cursor = reinterpret_cast<CVObjectBase**>(VM_Load<intptr_t>(stack + 8));
        auto** list = reinterpret_cast<CVObjectBase**>(VM_Load<intptr_t>(stack + 16));
        if (!leaving) {
            --cursor;
            next = *cursor;
            VM_Store(stack + 8, reinterpret_cast<intptr_t>(cursor));
        }
        if (next == nullptr) {
            FreeList(list);
            stack += 24;
        }
    } else if (leaving) {
        // Up to and including the first 0 word.
        while (VM_Load<int64_t>(stack) != 0) stack += 8;
        stack += 8;
    } else {
        next = reinterpret_cast<CVObjectBase*>(static_cast<intptr_t>(top));
        stack += 8;
    }
    if (next != nullptr) {
        frame->self = next;
        frame->pc = frame->currentPc + 4 * VM_BranchOffset(word);
        frame->instructionIndex = frame->buffer->m_wordMap[frame->pc / 4];
        return stack;
    }
    frame->other = reinterpret_cast<CVObjectBase*>(VM_Load<intptr_t>(stack));
    frame->self = reinterpret_cast<CVObjectBase*>(VM_Load<intptr_t>(stack + 8));
    return stack + 16;
}
