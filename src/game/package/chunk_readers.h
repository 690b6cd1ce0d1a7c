#pragma once

#include <cstdint>

// The chunk walk hands each chunk to the reader of its tag. The package reader itself owns the
// readers of the header, code table, string, variable, function, script, GLOB, GMEN and TPAG
// chunks, of the game's options, languages and tags, and the tags it skips. Every other
// subsystem's reader is its own function, named beside its tag in the subsystem's row of the
// lifecycle table (game/lifecycle.cpp), so no central list grows with them; tests and tools may
// add readers of their own here. A reader receives the body, its length and the image base,
// bounds every offset, count and text it follows by its chunk and the image, and returns false
// only when the chunk is damaged, after reporting why with Game_ReportLoadError in a message that
// names the chunk and the bad field.
using ChunkReader = bool (*)(uint8_t* body, uint32_t length, uint8_t* image);

// Adds the reader of a tag, replacing an earlier one. False for a tag the package reader owns,
// or when the table is full.
bool ChunkReader_Add(uint32_t tag, ChunkReader reader);
void ChunkReader_Remove(uint32_t tag);

// The reader of a tag: the package reader's own, an added one, or a lifecycle row's; null for a
// tag nobody reads.
ChunkReader ChunkReader_Find(uint32_t tag);

// Whether the package reader handles a tag itself.
bool ChunkReader_IsBuiltIn(uint32_t tag);
