#pragma once

#include <cstdint>

// Checks that readers make before they follow a length, offset or count. Each reports what is
// wrong through Game_ReportLoadError and returns false, so that a damaged package fails its
// load with a clear message instead of a read outside the image.

// `needed` bytes must fit in a chunk body of `length` bytes; `what` names the field.
bool Chunk_CheckSize(const char* chunk, uint32_t length, uint64_t needed, const char* what);

// A record that a chunk's offsets point at must lie inside the chunk: `bytes` bytes at image
// offset `offset`, in the chunk whose body is `body` (`length` bytes). Answers where the record
// starts, or null (reported with the chunk's tag and `what`, which names the field).
const uint8_t* Chunk_CheckRecord(const char* chunk, const uint8_t* body, uint32_t length, uint64_t offset,
                                 uint64_t bytes, const char* what);

// `length` bytes at image offset `offset` must lie inside the package image.
bool Package_CheckRange(uint64_t offset, uint64_t length, const char* what);

// A text offset: 0 gives null; anything else must point inside the image at a text whose NUL
// also lies inside it.
bool Package_CheckText(uint32_t offset, const char* what, const char** text);

// A body of fixed-size entries must hold whole entries: a tail that is not one is damage.
bool Package_CheckWholeEntries(const char* chunk, uint32_t length, uint32_t entryBytes);

// A name that nothing answers to: "Error on load\nUnable to find KIND NAME\n" is reported as a
// runtime error and the process exits with code 1 (Game_ExitAfterLoadError). The code entry that
// uses it first (the chain's first place, at image offset `firstUse`; 0 for none) is named on a
// line after it ("called by code entry ENTRY", "used by" for a variable), so that the author knows where to look. Returns
// false for when an exit hook lets the loader go on: the load then fails.
bool Package_FailName(const char* kind, const char* name, uint32_t firstUse);
