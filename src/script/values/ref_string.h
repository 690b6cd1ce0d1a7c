#pragma once

#include <cstdint>

#include "script/values/value.h"

// An immutable UTF-8 text shared by every value that holds it and freed with its last reference.
// Operations that make new text make a new record.
struct RefString {
    char* text;       // zero-terminated, right after the record in its block; null for a null string
    int32_t refCount; // values that hold the record
    int32_t length;   // bytes without the terminator
};
static_assert(sizeof(RefString) == 16, "string records are 16 bytes");

// A new record holding a copy of the text, reference count 1; a null text gives a record with a
// null text and length 0.
RefString* RefString_Create(const char* text);
// The same for the first `length` bytes of a text that need not be terminated.
RefString* RefString_CreateFromBytes(const char* bytes, int32_t length);
// A record of `length` bytes (0 or more) for the caller to fill; the terminator is written.
RefString* RefString_CreateSized(int32_t length);
// The text of `head` (a record with text) followed by `length` bytes, in place of the caller's
// reference to `head` (which is taken over; `bytes` must not lie in `head`'s text): where that
// reference is the only one and the block has room past the terminator, the bytes are written
// there and `head` answered; else a new record, `head` released. A string built up by appends
// (s = s + "ab") so copies its text only when its block is full; blocks past the pools' sizes
// are made with half again as much room.
RefString* RefString_Append(RefString* head, const char* bytes, int32_t length);

// Counts change on the main thread only, so they take no lock: the collector thread frees objects
// but leaves every string value it finds in them on its release list, which the main thread works
// through (script/gc/deferred_release_list.h).
inline void RefString_AddRef(RefString* record) { ++record->refCount; }
// Frees the text and the record (the last reference has gone).
void RefString_Free(RefString* record);
// Drops one reference; the last one frees the text and the record.
inline void RefString_Release(RefString* record) {
    if (--record->refCount == 0) RefString_Free(record);
}

// The value becomes a new string copied from the text (flags 0), after releasing its old content.
void RValue_SetString(RValue* value, const char* text);
// The same for a fresh value: its old content is not looked at.
void RValue_InitString(RValue* value, const char* text);

// The text of a string value, or null for any other value and for a null string.
inline const char* RValue_GetText(const RValue* value) {
    return RValue_Kind(value) == KIND_STRING && value->str != nullptr ? value->str->text : nullptr;
}
