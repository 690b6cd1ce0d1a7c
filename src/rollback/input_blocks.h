#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "script/values/value.h"

// The input blocks of a rollback game: this machine's block, which the session sends, the blocks
// of every player the session delivers for a step, and each player's block of that step and of the
// step before, which `rollback_get_input` reads.
//
// Bit b of a block lives in byte b / 8 at bit b % 8, least significant first; a field of w bits at
// position p holds its value most significant bit first: the value's bit w - 1 at p, its bit 0 at
// p + w - 1.

// A block's bytes. Resizing to another size frees the array and makes a zero-filled one, so a
// block is reallocated only when the definitions or the player count change.
struct InputBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    int32_t size = 0;

    void Resize(int32_t newSize);
    uint8_t* data() { return bytes.get(); }
    const uint8_t* data() const { return bytes.get(); }
};

struct InputBlocks {
    InputBuffer localInput;
    InputBuffer frameInputs; // player i's block at byte i * input size
    InputBuffer lastInputs;  // frameInputs of the step before
    std::vector<InputBuffer> current;
    std::vector<InputBuffer> previous;
    int32_t playerCount = 0; // inputPlayerCount: the players the blocks are sized for
    int32_t blockSize = 0;   // the input size the blocks were sized with
};

// A field of `width` bits (at most 32) at `position`; only the value's low `width` bits are written.
uint32_t Rollback_ReadBits(const uint8_t* bytes, int32_t position, int32_t width);
void Rollback_WriteBits(uint8_t* bytes, int32_t position, int32_t width, uint32_t value);

// Sizes every block for that many players at the current input size, zero-filled.
void Rollback_SizeInputBlocks(int32_t playerCount);
// This machine's devices packed by the definitions into the local block, which is answered.
const InputBuffer& Rollback_CollectLocalInput();
// The blocks the session fills for a step, and the copy of the step before (saved with the state).
InputBuffer& Rollback_GetFrameInputs();
InputBuffer& Rollback_GetLastInputs();
// Each player's block of the step about to be simulated becomes current, that of the step before
// previous; then lastInputs takes the step's blocks.
void Rollback_SplitFrameInputs();
// `result` becomes a new struct of the player's inputs: each label as the field read from the
// current block (keys and buttons also with their "_pressed" and "_released" edges against the
// previous block); several definitions under one label read as the first that is not 0. In a sync
// test the player's mock definitions are then read from this machine's devices over them. A player
// outside the sized ones raises "Input player_id %d is out of range." and leaves the struct empty.
void Rollback_BuildInputStruct(RValue* result, int32_t playerId, bool syncTest);
