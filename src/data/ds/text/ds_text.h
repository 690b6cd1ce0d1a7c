#pragma once

#include <cstdint>

#include "foundation/files/byte_stream.h"
#include "script/values/value.h"

// The text form of data structures: a little-endian byte stream rendered as upper-case hex. Each
// structure starts with a marker; the current writers use the last of three per structure and the
// readers accept all three, each selecting a layout for the values (older games' saved texts).
//
// The reader trusts nothing in the text: a count never makes more values than the bytes that remain
// could start, arrays nest at most `kDsTextMaxDepth` deep, and a structure that a count or index
// would make inconsistent is rejected whole.

constexpr int32_t DS_MARKER_STACK = 100;
constexpr int32_t DS_MARKER_QUEUE = 200;
constexpr int32_t DS_MARKER_LIST = 300;
constexpr int32_t DS_MARKER_MAP = 400;
constexpr int32_t DS_MARKER_PRIORITY = 500;
constexpr int32_t DS_MARKER_GRID = 600;

// Value layouts: 0 current (markers ending in 3), 2 the oldest (ending in 1), 3 the middle one
// (ending in 2), 1 legacy (every value a kind word, a real and a text, read as the text).
constexpr int32_t DS_TEXT_CURRENT = 0;
constexpr int32_t DS_TEXT_LEGACY = 1;
constexpr int32_t DS_TEXT_OLDEST = 2;
constexpr int32_t DS_TEXT_MIDDLE = 3;

constexpr int32_t kDsTextMaxDepth = 512;

// Appends one value: its kind (low 24 bits), then its payload. Kinds without a text form write their
// kind alone and print "Attempting to WriteValue for unsupported type %d\n"; an array met again
// inside itself, or nested deeper than the reader accepts, is written as an empty array. A pointer
// is written as undefined: no address ever reaches a text.
void WriteValue(CStream* stream, const RValue* value);

// Reads one value in a layout into `out` (a fresh value; always left initialised). False when the
// text nests arrays too deeply: the caller rejects the whole text and releases `out`. A pointer
// in the text (kind and address) reads as undefined.
bool ReadValue(CStream* stream, int32_t version, RValue* out);

// The layout of a structure's marker (base + 1 to base + 3), or -1 when it is not one of them; the
// legacy flag wins over the marker.
int32_t DsText_Version(int32_t marker, int32_t base, bool legacy);

// Bytes of the stream not read yet.
inline int64_t DsText_Remaining(const CStream* stream) {
    int64_t left = stream->Size() - stream->Position();
    return left > 0 ? left : 0;
}

// The most values a count may make: every value starts with at least one byte of the stream.
inline int64_t DsText_Bound(const CStream* stream, int64_t count) {
    int64_t bound = DsText_Remaining(stream) < INT32_MAX ? DsText_Remaining(stream) : INT32_MAX;
    return count < bound ? count : bound;
}

// Reads up to `count` values into a new block of at most that many slots, stopping when the stream
// has no byte left to start another; `*read` receives how many were read. False (nothing kept) when
// a value nests too deeply or the block cannot be allocated. The block's slots past `*read`, up to
// `*allocated`, read 0.
bool DsText_ReadValues(CStream* stream, int32_t version, int64_t count, RValue** block, int32_t* read,
                       int32_t* allocated);
// Releases and frees such a block.
void DsText_FreeValues(RValue* block, int32_t allocated);

// The hex text of everything written (a new memory-manager text the caller frees).
char* DsText_Finish(const CStream* stream);
