/*
 * Packs the stacks found for a bytecode into one allocation and answers lookups from it. Building
 * trims unreached instructions off both ends, drops runs no kept stack uses and renumbers the
 * rest, so the input's run indices don't fit the result. An index from a lookup, once known not to
 * be -1, can start a VMItemWalk over the same layouts, which must outlive the walk.
 */
#include "script/vm/bytecode/stack_layouts.h"

#include <cstring>

#include "foundation/memory/memory_manager.h"

VMStackLayouts* VM_MakeStackLayouts(const std::vector<VMStackRun>& runs, const std::vector<int32_t>& before,
                                    const std::vector<int32_t>& kept, int32_t end) {
    const auto instructions = static_cast<int32_t>(before.size());
    // With before = {-1, 0, 2, -1, 5, -1}, first becomes 1 and last 5, so four entries are
    // covered; the gap inside stays as -1. If nothing is reached, covered is 0.
    int32_t first = 0;
    while (first < instructions && before[static_cast<size_t>(first)] < 0) ++first;
    int32_t last = instructions;
    while (last > first && before[static_cast<size_t>(last - 1)] < 0) --last;
    const int32_t covered = last - first;

    // Only the runs the kept stacks are made of, renumbered in the order they were made (a run
    // is always made after the one below it), so that the empty stack stays run 0.
    std::vector<int32_t> number(runs.size(), -1);
    number[0] = 0;
    // Stops at a run already marked, since everything below it was marked with it.
    const auto use = [&](int32_t stack) {
        for (int32_t run = stack; run > 0 && number[static_cast<size_t>(run)] < 0; run = runs[static_cast<size_t>(run)].below)
            number[static_cast<size_t>(run)] = 1;
    };
    for (int32_t i = first; i < last; ++i) {
        use(before[static_cast<size_t>(i)]);
        use(kept[static_cast<size_t>(i)]);
    }
    if (end >= 0) use(end);
    int32_t runCount = 1;
    // Marks turn into new indices in place: if runs 1, 3 and 4 are marked, they become 1, 2 and 3.
    for (size_t run = 1; run < runs.size(); ++run)
        if (number[run] > 0) number[run] = runCount++;
    const auto renumbered = [&](int32_t stack) { return stack < 0 ? -1 : number[static_cast<size_t>(stack)]; };

    const size_t arrays = sizeof(int32_t) * 2 * static_cast<size_t>(covered);
    // Header, before, kept and runs lie in this order, so a single free releases them all.
    auto* block = static_cast<uint8_t*>(
        MEMORY_ALLOC(sizeof(VMStackLayouts) + arrays + sizeof(VMStackRun) * static_cast<size_t>(runCount)));
    auto* layouts = reinterpret_cast<VMStackLayouts*>(block);
    auto* beforeOut = reinterpret_cast<int32_t*>(block + sizeof(VMStackLayouts));
    int32_t* keptOut = beforeOut + covered;
    auto* runsOut = reinterpret_cast<VMStackRun*>(block + sizeof(VMStackLayouts) + arrays);
    for (int32_t i = 0; i < covered; ++i) {
        beforeOut[i] = renumbered(before[static_cast<size_t>(first + i)]);
        keptOut[i] = renumbered(kept[static_cast<size_t>(first + i)]);
    }
    runsOut[0] = VMStackRun{0, 0, ITEM_NONE};
    for (size_t run = 1; run < runs.size(); ++run) {
        if (number[run] <= 0) continue;
        const VMStackRun& from = runs[run];
        // The run below has a number too, because marking followed the whole chain down.
        runsOut[number[run]] = VMStackRun{number[static_cast<size_t>(from.below)], from.count, from.kind};
    }
    *layouts = VMStackLayouts{first, covered, instructions, renumbered(end), runCount, beforeOut, keptOut, runsOut};
    return layouts;
}

void VM_FreeStackLayouts(VMStackLayouts* layouts) {
    if (layouts != nullptr) MemoryManager_Free(layouts);
}

int32_t VM_StackBefore(const VMStackLayouts* layouts, int32_t instruction) {
    const int32_t at = instruction - layouts->first;
    return at >= 0 && at < layouts->covered ? layouts->before[at] : -1;
}

int32_t VM_StackKept(const VMStackLayouts* layouts, int32_t instruction) {
    const int32_t at = instruction - layouts->first;
    return at >= 0 && at < layouts->covered && layouts->before[at] >= 0 ? layouts->kept[at] : -1;
}

// The stack must be a run index, as it is used unchecked; -1 would read outside the runs.
VMItemWalk::VMItemWalk(const VMStackLayouts* layouts, int32_t stack)
    : m_layouts(layouts), m_run(stack), m_left(layouts->runs[stack].count) {}

void VMItemWalk::Next() {
    if (m_run == 0) return;
    if (--m_left == 0) Settle();
}

void VMItemWalk::Settle() {
    // Run 0 has count 0, so the walk comes to rest there and further Next calls do nothing.
    while (m_left == 0 && m_run != 0) {
        m_run = m_layouts->runs[m_run].below;
        m_left = m_layouts->runs[m_run].count;
    }
}

bool VMItemWalk::Leaves(int32_t stack) const {
    const VMStackRun& run = m_layouts->runs[m_run];
    // An untouched run is compared by index alone. A partly walked one needs a sibling: with 3 of
    // 5 items left, the match is a run of 3 of the same kind on the same run below.
    if (m_left == run.count) return m_run == stack;
    const VMStackRun& other = m_layouts->runs[stack];
    return stack != 0 && other.below == run.below && other.kind == run.kind && other.count == m_left;
}
