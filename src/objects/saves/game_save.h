#pragma once

#include <cstdint>

class IBuffer;

// Saved games. A save is one container of typed buffer values:
//   s32 852 (the version); s32 game id, current room index, pending room value, transition kind,
//   score; s32 flags show score and show score set by the game; string score caption; s32 lives;
//   s32 flag show lives; string lives caption; f64 health; s32 flag show health; string health
//   caption; s32 cursor sprite and cursor frame counter; s32 flag draw events;
//   the global variables (data/buffer/globals_record.h); the cameras (CCameraManager::Save);
//   s32 running room count N, last instance id, last tile id; per running room slot an s32 flag and,
//   when 1, the room (CRoom::Serialise, with its layers and instances); the input block.
// Saving happens inside the call. Loading is queued and carried out at the start of the next frame
// (`Game_LoadQueued`), when no event runs.
//
// A save is outside input. A load reads the whole container first, into rooms, instances, cameras
// and values of its own, checking every count and index against the game's tables and the bytes
// that remain; only a container read whole replaces anything of the running game. Another version
// changes nothing silently; a different number of globals is the runtime error "Save game format
// has changed" and any other damage "Save game is damaged", both reported once nothing has changed.

constexpr int32_t GAME_SAVE_VERSION = 852;

// Writes the container into a new grow buffer and stores it as that file of the save area. False
// when the buffer, a write or the file failed.
bool Game_SaveFile(const char* fileName);
// Writes the container into the script buffer at its position; false when there is no such buffer.
bool Game_SaveBuffer(int32_t bufferIndex);
// The whole container into the buffer at its position; false when a write failed.
bool Game_WriteSave(IBuffer* buffer);

// Reads the file (the save area first, then the game's own files) into a new buffer and queues
// it; warns and queues nothing when the name is null, the file cannot be read or a load is
// already queued.
void Game_QueueLoadFile(const char* fileName);
// Queues the script buffer (it stays the script's); false, with a warning, when a load is
// already queued or there is no such buffer.
bool Game_QueueLoadBuffer(int32_t bufferIndex);
// The frame's first work: the queued load, if any, from the start of its buffer; a buffer the load
// made goes afterwards. True when the game was replaced by the save.
bool Game_LoadQueued();
// Whether a load waits for the next frame.
bool Game_LoadIsQueued();

// No load waits (the package goes).
void GameSave_Reset();
