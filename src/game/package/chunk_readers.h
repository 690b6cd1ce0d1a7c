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
//
// The pattern every subsystem follows (the objects' OBJT_Load, src/objects/object_chunk.cpp, is
// the model): the reader, `bool XXXX_Load(body, length, image)`, is a file of the subsystem's own
// folder and includes nothing above its floor; its row names it (`.chunks`), empties the
// subsystem's table in its `packageLoading` step, before the walk, and frees it in `packageGone`
// (records that hold code or point into the image stand in rows below the package image's, which
// package gone walks first); it bounds what it follows with script/package/package_bounds.h
// (`Chunk_CheckSize`, `Chunk_CheckRecord`, `Package_CheckText`); what it needs of the header and
// the package record it reads from script/package/. Each damage message, which starts "Damaged
// game package: ", has a damaged package in tests/packages/broken/ with its text in an
// `expect-walk` line.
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
