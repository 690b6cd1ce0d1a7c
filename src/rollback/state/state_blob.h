#pragma once

#include <cstdint>

class RollbackDetachedInstances;
struct RollbackWriteScratch;

// The whole saved state a session keeps for a frame, as the game's listener saves, loads, prints
// and compares it: the frame (u64), the instance part, this step's input block of every player
// (`lastInputs`, its live size) and the random generator's 72 bytes.

// A new[] blob of the state and the new[] id list beside it (the count, then the ids), both the
// caller's from the start of the call (null until made). The first state of a game (frame 0) is
// printed as a summary between two dashed lines. False when the instance part fails or the state
// is larger than a session keeps (kMostStateBytes, a runtime error); `scratch`, when given, is the
// writer's storage kept from save to save, and the blob is then written into a block of it
// (larger than the blob), which goes back to it through `Rollback_FreeStateBlock`.
bool Rollback_SaveStateBlob(uint8_t** blob, int32_t* size, int32_t** ids, int32_t* idsBytes,
                            RollbackWriteScratch* scratch = nullptr);
// Frees what a save handed out (a blob or an id list); a blob's block goes back to `scratch`,
// the storage it was saved with, for a later save.
void Rollback_FreeStateBlock(void* pointer, RollbackWriteScratch* scratch);
// Puts the state back: the frame (also the run's current frame), the instances, the input block
// and the random generator. `ids` is the id list saved with the blob. False when the instance
// part fails (a blob cut short is the runtime error "Rollback state ends before its last record").
// With `scratch`, the storage the blob was saved with, the load keeps the live arrays and structs
// the blob's are and finds members through the orders the saves keep.
bool Rollback_LoadStateBlob(const uint8_t* blob, int32_t size, const int32_t* ids, RollbackWriteScratch* scratch = nullptr);
// The state's summary, then every byte as "%02x " (32 to a line), between dashed lines. With
// `decoded`, the summary's instances are kept there for the state's diff; true when they were read
// whole (Rollback_PrintStateSummary).
bool Rollback_LogStateBlob(const uint8_t* blob, int32_t size, RollbackDetachedInstances* decoded = nullptr);
// The diff report of two states of one frame (base: the first run); a state's instances already
// read whole by its log are given rather than read again.
void Rollback_CompareStateBlobs(const uint8_t* base, int32_t baseSize, const uint8_t* rollback, int32_t rollbackSize,
                                const RollbackDetachedInstances* baseDecoded = nullptr,
                                const RollbackDetachedInstances* rollbackDecoded = nullptr);
