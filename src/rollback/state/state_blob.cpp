/*
 * Saves a whole game state as one byte blob, puts such a blob back, and prints or compares blobs.
 * Save and load must keep one order: the 64-bit frame, the instance part, the live bytes of the
 * last input block, the random state. With a scratch, a successful save records its block's
 * address, and freeing the blob finds that record and puts the block among the free ones for a
 * later save. The identities travel with the block, so a load can pick up those of its blob.
 */
#include "rollback/state/state_blob.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/random_well512.h"
#include "foundation/run/run_state.h"
#include "foundation/text/console.h"
#include "foundation/text/console_hex_dump.h"
#include "rollback/input_blocks.h"
#include "rollback/rollback_globals.h"
#include "rollback/state/state_bytes.h"
#include "rollback/state/state_diff.h"
#include "rollback/state/state_load.h"
#include "rollback/state/state_reports.h"
#include "rollback/state/state_writer.h"

namespace {

constexpr const char* kRule = "--------------------------\n";

} // namespace

namespace {

// The block a save writes into: the last block the session gave back when it is large enough for
// a blob a little larger than the last one, else a new one; the identities' storage comes with it.
StateOut TakeBlock(RollbackWriteScratch* scratch) {
    if (scratch == nullptr) return StateOut{};
    // The margin leaves the next state room to be larger: after a save of 8000 bytes this asks for
    // 8000 + 1000 + 512 = 9512.
    const size_t wanted = scratch->lastSize + scratch->lastSize / 8 + 512;
    auto& blocks = scratch->freeBlocks;
    while (!blocks.empty()) {
        RollbackWriteScratch::FreeBlock block = std::move(blocks.back());
        blocks.pop_back();
        // A block too small is already off the list and is freed as `block` goes out of scope.
        if (block.capacity < wanted) continue;
        scratch->identities.swap(block.identities);
        return StateOut(std::move(block.bytes), block.capacity);
    }
    return StateOut(std::unique_ptr<uint8_t[]>(new uint8_t[wanted]), wanted);
}

// The blocks the session holds are told from others (id lists, blobs of an earlier scratch) by
// their addresses; so few are out at a time that a walk finds them.
constexpr size_t kMostLentBlocks = 64;
constexpr size_t kMostFreeBlocks = 2;

void Lend(RollbackWriteScratch& scratch, const uint8_t* block, size_t capacity, size_t size) {
    auto& lent = scratch.lentBlocks;
    // An entry of the same address is of a block freed some other way: it is no longer ours.
    lent.erase(std::remove_if(lent.begin(), lent.end(), [&](const auto& entry) { return entry.bytes == block; }),
               lent.end());
    // The record goes, not its block: a load of that blob then finds no identities, and freeing it
    // ends in delete[].
    if (lent.size() >= kMostLentBlocks) lent.erase(lent.begin());
    lent.push_back({block, capacity, size, {}});
    // The new entry's identities are empty, so the swap ties this save's to its blob and leaves
    // the scratch with none.
    lent.back().identities.swap(scratch.identities);
}

// The size must match too, since an address alone may by now belong to another allocation. The
// pointer answered holds until lentBlocks next changes.
const RollbackWriteScratch::LentBlock* FindLent(const RollbackWriteScratch* scratch, const uint8_t* blob, size_t size) {
    if (scratch == nullptr) return nullptr;
    for (const auto& entry : scratch->lentBlocks)
        if (entry.bytes == blob && entry.size == size) return &entry;
    return nullptr;
}

} // namespace

bool Rollback_SaveStateBlob(uint8_t** blob, int32_t* size, int32_t** ids, int32_t* idsBytes,
                            RollbackWriteScratch* scratch) {
    *blob = nullptr;
    *size = 0;
    *ids = nullptr;
    *idsBytes = 0;
    const int64_t frame = Rollback_Globals().currentFrame;
    StateOut out = TakeBlock(scratch);
    out.Put(static_cast<uint64_t>(frame));
    if (!Rollback_WriteInstances(out, ids, idsBytes, scratch)) return false;
    const InputBuffer& last = Rollback_GetLastInputs();
    // The size is not stored: a load takes as many bytes as its own `last.size` says, so the two
    // must agree for the random state to be found.
    out.Bytes(last.data(), static_cast<size_t>(last.size));
    RandomState random{};
    Random_GetState(&random);
    out.Bytes(&random, sizeof random);
    const size_t bytes = out.Position();
    // On this failure the block goes with `out`, unrecorded, while an id list already made stays
    // the caller's.
    if (!StateBytes_CheckSize(bytes)) return false;
    size_t capacity = 0;
    std::unique_ptr<uint8_t[]> block = out.Release(&capacity);
    if (scratch != nullptr) {
        scratch->lastSize = bytes;
        Lend(*scratch, block.get(), capacity, bytes);
    }
    *blob = block.release();
    *size = static_cast<int32_t>(bytes);
    if (frame == 0) {
        OutputConsole->Output("%s", kRule);
        Rollback_PrintStateSummary(*blob, bytes);
        OutputConsole->Output("%s", kRule);
    }
    return true;
}

void Rollback_FreeStateBlock(void* pointer, RollbackWriteScratch* scratch) {
    auto* block = static_cast<uint8_t*>(pointer);
    if (scratch != nullptr) {
        auto& lent = scratch->lentBlocks;
        for (auto entry = lent.begin(); entry != lent.end(); ++entry) {
            if (entry->bytes != block) continue;
            // The identities must leave the entry before it is erased.
            RollbackWriteScratch::FreeBlock freed{std::unique_ptr<uint8_t[]>(block), entry->capacity,
                                                  std::move(entry->identities)};
            lent.erase(entry);
            if (scratch->freeBlocks.size() >= kMostFreeBlocks) scratch->freeBlocks.erase(scratch->freeBlocks.begin());
            scratch->freeBlocks.push_back(std::move(freed));
            return;
        }
    }
    // Id lists, blocks without a record and null end here.
    delete[] block;
}

bool Rollback_LoadStateBlob(const uint8_t* blob, int32_t size, const int32_t* ids, RollbackWriteScratch* scratch) {
    ByteReader in(blob, size > 0 ? static_cast<size_t>(size) : 0);
    StateReuse reuse;
    if (scratch != nullptr) {
        reuse.orders = &scratch->orders;
        // Done before the first read, while Remaining is still the blob's full size.
        if (const auto* lent = FindLent(scratch, blob, in.Remaining()); lent != nullptr) reuse.identities = &lent->identities;
    }
    const uint64_t frame = in.U64();
    if (!in.Ok() || ids == nullptr || ids[0] < 0) {
        StateBytes_ReportCutShort();
        return false;
    }
    Rollback_Globals().currentFrame = static_cast<int64_t>(frame);
    Run_SetCurrentFrame(static_cast<int64_t>(frame));
    // The size in bytes includes the leading count: 3 ids make 4 * 3 + 4 = 16.
    if (!Rollback_ReadInstances(in, ids, 4 * ids[0] + 4, reuse)) return false;
    InputBuffer& last = Rollback_GetLastInputs();
    RandomState random{};
    // Read aside first, so a blob cut short here leaves the live inputs and generator as they
    // were; the frame and instances have been replaced by then.
    std::vector<uint8_t> inputs(static_cast<size_t>(last.size));
    if (!in.Copy(inputs.data(), inputs.size()) || !in.Copy(&random, sizeof random)) {
        StateBytes_ReportCutShort();
        return false;
    }
    if (!inputs.empty()) std::memcpy(last.data(), inputs.data(), inputs.size());
    Random_SetState(&random);
    return true;
}

bool Rollback_LogStateBlob(const uint8_t* blob, int32_t size, RollbackDetachedInstances* decoded) {
    const size_t bytes = size > 0 ? static_cast<size_t>(size) : 0;
    OutputConsole->Output("%s", kRule);
    const bool whole = Rollback_PrintStateSummary(blob, bytes, decoded);
    OutputConsole->Output("\n");
    Console_HexBytes(OutputConsole, blob, bytes, 32);
    OutputConsole->Output("\n%s", kRule);
    return whole;
}

void Rollback_CompareStateBlobs(const uint8_t* base, int32_t baseSize, const uint8_t* rollback, int32_t rollbackSize,
                                const RollbackDetachedInstances* baseDecoded,
                                const RollbackDetachedInstances* rollbackDecoded) {
    // The diff remembers the values it has seen from one instance to the next, so each comparison
    // needs its own.
    StateDiff diff;
    Rollback_PrintStateDiff(diff, base, baseSize > 0 ? static_cast<size_t>(baseSize) : 0, rollback,
                            rollbackSize > 0 ? static_cast<size_t>(rollbackSize) : 0, baseDecoded, rollbackDecoded);
}
