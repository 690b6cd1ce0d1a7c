#include "objects/instances/instance_hot_fields.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct InstanceHotState {
    char** blocks = nullptr; // kInstanceHotMaxBlocks entries, made with the first slot
    int32_t blockCount = 0;
    int32_t highWater = 0;  // slots handed out at least once since the reset
    int32_t inUse = 0;
    int32_t lowestFree = 0; // no slot below it is free
    std::vector<uint64_t> free;      // a bit a slot below highWater, set while the slot is free
    std::vector<uint64_t> freeWords; // a bit a word of `free`, set while the word has a bit set
};

InstanceHotState g_hot;

// Not in the record: the collector's thread gives slots back, and the lock outlives any reset.
// Everything in the record but the block contents is read and written under it.
std::mutex g_hotLock;

// The lowest free slot, taken out of the free bits; -1 when none is free. The search starts at
// lowestFree and steps over 4,096 slots a summary word: slots given back one at a time between
// takes (the collector's thread frees while the game makes instances) would otherwise make every
// take after one walk the taken slots up to the top.
int32_t TakeFreeSlot() {
    for (auto group = static_cast<size_t>(g_hot.lowestFree / 4096); group < g_hot.freeWords.size(); ++group) {
        if (g_hot.freeWords[group] == 0) continue;
        const size_t word = group * 64 + static_cast<size_t>(std::countr_zero(g_hot.freeWords[group]));
        const int bit = std::countr_zero(g_hot.free[word]);
        g_hot.free[word] &= g_hot.free[word] - 1;
        if (g_hot.free[word] == 0) g_hot.freeWords[group] &= ~(uint64_t{1} << (word % 64));
        return static_cast<int32_t>(word * 64) + bit;
    }
    return -1;
}

// A slot never handed out yet, its block made first when it starts one.
int32_t TakeNewSlot() {
    const int32_t slot = g_hot.highWater;
    const int32_t block = slot >> kInstanceHotBlockBits;
    if (block >= kInstanceHotMaxBlocks) throw std::bad_alloc();
    if (g_hot.blocks == nullptr) g_hot.blocks = new char*[kInstanceHotMaxBlocks]();
    if (block == g_hot.blockCount) {
        // Raw storage: each column's entries begin their lives as floats or timers when written.
        g_hot.blocks[block] = static_cast<char*>(::operator new(HOT_COLUMN_COUNT * kInstanceHotColumnStride));
        ++g_hot.blockCount;
    }
    if (static_cast<size_t>(slot / 64) >= g_hot.free.size()) g_hot.free.push_back(0);
    if (static_cast<size_t>(slot / 4096) >= g_hot.freeWords.size()) g_hot.freeWords.push_back(0);
    ++g_hot.highWater;
    return slot;
}

} // namespace

float* InstanceHot_TakeSlot(int32_t* slot) {
    std::unique_lock<std::mutex> guard(g_hotLock);
    int32_t taken = TakeFreeSlot();
    if (taken < 0) taken = TakeNewSlot();
    g_hot.lowestFree = taken + 1;
    ++g_hot.inUse;
    char* block = g_hot.blocks[taken >> kInstanceHotBlockBits];
    guard.unlock();
    auto* entry = reinterpret_cast<float*>(block + (taken & (kInstanceHotBlockSlots - 1)) * 4);
    InstanceHot_At<float>(entry, HOT_XPREVIOUS) = 0.0f;
    InstanceHot_At<float>(entry, HOT_YPREVIOUS) = 0.0f;
    InstanceHot_At<float>(entry, HOT_IMAGE_INDEX) = 0.0f;
    InstanceHot_At<float>(entry, HOT_IMAGE_SPEED) = 1.0f;
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) InstanceHot_Alarm(entry, alarm) = -1;
    *slot = taken;
    return entry;
}

void InstanceHot_GiveBack(int32_t slot) {
    std::lock_guard<std::mutex> guard(g_hotLock);
    if (slot < 0 || slot >= g_hot.highWater) return;
    uint64_t& word = g_hot.free[static_cast<size_t>(slot / 64)];
    const uint64_t bit = uint64_t{1} << (slot % 64);
    if ((word & bit) != 0) return;
    word |= bit;
    g_hot.freeWords[static_cast<size_t>(slot / 4096)] |= uint64_t{1} << (slot / 64 % 64);
    g_hot.lowestFree = std::min(g_hot.lowestFree, slot);
    --g_hot.inUse;
}

int32_t InstanceHot_SlotsInUse() {
    std::lock_guard<std::mutex> guard(g_hotLock);
    return g_hot.inUse;
}

void InstanceHot_ResetState() {
    std::lock_guard<std::mutex> guard(g_hotLock);
    if (g_hot.inUse > 0) return;
    for (int32_t block = 0; block < g_hot.blockCount; ++block) ::operator delete(g_hot.blocks[block]);
    delete[] g_hot.blocks;
    g_hot = InstanceHotState{};
}
