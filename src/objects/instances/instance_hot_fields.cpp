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
    std::vector<uint64_t> free; // a bit a slot below highWater, set while the slot is free
};

InstanceHotState g_hot;

// Not in the record: the collector's thread gives slots back, and the lock outlives any reset.
// Everything in the record but the block contents is read and written under it.
std::mutex g_hotLock;

// The lowest free slot at or above lowestFree, taken out of the free bits; -1 when none is free.
int32_t TakeFreeSlot() {
    const auto words = static_cast<size_t>((g_hot.highWater + 63) / 64);
    for (auto word = static_cast<size_t>(g_hot.lowestFree / 64); word < words; ++word) {
        if (g_hot.free[word] == 0) continue;
        const int bit = std::countr_zero(g_hot.free[word]);
        g_hot.free[word] &= g_hot.free[word] - 1;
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
        g_hot.blocks[block] = static_cast<char*>(::operator new(HOT_COLUMN_COUNT * kInstanceHotColumnBytes));
        ++g_hot.blockCount;
    }
    if (static_cast<size_t>(slot / 64) >= g_hot.free.size()) g_hot.free.push_back(0);
    ++g_hot.highWater;
    return slot;
}

} // namespace

float* InstanceHot_TakeSlot(int32_t* slot) {
    std::lock_guard<std::mutex> guard(g_hotLock);
    int32_t taken = TakeFreeSlot();
    if (taken < 0) taken = TakeNewSlot();
    g_hot.lowestFree = taken + 1;
    ++g_hot.inUse;
    char* block = g_hot.blocks[taken >> kInstanceHotBlockBits];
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
