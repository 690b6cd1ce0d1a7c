#pragma once

#include <cstdint>

#include "script/values/value.h"

class IBuffer;

// Script values in byte buffers, as game saves store instance and global variables. A record is the
// whole 32-bit kind word (u32, marks included) followed by the payload the kind word names:
//   0 number, 13 bool      f64
//   1 string               the buffer's zero-terminated text ("" for a null record)
//   2 array                s32 length (0 for a null array), then each element, element 0 first
//   10 int64, 15 ref         u64, the 8 payload bytes
//   3 ptr                    (read only: older files hold the 8 address bytes, which are skipped)
//   7 int32                s32
//   any other word         nothing (objects, undefined, unset, vectors, marked numbers...)
// A pointer is written as undefined (kind word 5, no payload), never as its address. Objects are
// not stored: a struct or instance value comes back as kind object with a null object,
// which readers treat as no object.

// Both sides walk nested arrays with work lists of their own and stop at `VALUE_NESTING_LIMIT`
// levels.

// Appends the value's record. False when the buffer refused a write (the record is then cut
// short), or when an array inside itself had to be stored as undefined to keep the record finite.
// Arrays nested deeper than the limit are the runtime error "game_save: values nested deeper than
// 10000 levels" (false, the record cut short, while errors are captured).
bool RValue_WriteToBuffer(const RValue* value, IBuffer* buffer);

// Reads one record into the value. The flags word is kept and the old content is not released:
// callers read into fresh slots or slots whose content they give up.
//
// The record comes from a file, so nothing in it is trusted: a pointer value loads as undefined
// (an address from a file means nothing in this process), and a record that runs past the end of
// the buffer, holds a negative length, an array longer than the bytes that remain could hold, or
// arrays nested past the limit, loads nothing. Then the value is undefined and the answer
// false; the buffer's position is wherever the reading stopped.
bool RValue_ReadFromBuffer(RValue* value, IBuffer* buffer);

// The next s32 of the buffer (past the end: the read's -3).
int32_t BufferReadInt(IBuffer* buffer);
