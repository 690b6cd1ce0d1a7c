#pragma once

#include <cstdint>

#include "script/builtins/builtin_functions.h"
#include "script/values/value.h"

// The text routines behind the string built-ins, for engine code that has texts rather than
// argument arrays. Texts are UTF-8 walked by code point with the engine's lead-byte rule
// (Utf8_GetChar); positions here are 0-based. Every new block comes from the memory manager and
// belongs to the caller (free it with MemoryManager_Free).

// The text form of any value, as string() gives it, in a new block.
char* String_TextOfValue(const RValue* value);

// The 0-based character position of the first occurrence of pattern in text; -1 when there is
// none or when either text is empty (or null).
int32_t String_CharPosition(const char* text, const char* pattern);

// A copy of up to `count` characters starting at 0-based character `start`, in a new block;
// empty when start is at or past the end, or count is not positive (a negative start counts as 0).
char* String_CopyChars(const char* text, int32_t start, int32_t count);

// The first text followed by the second, in a new block (a null text counts as empty).
char* String_Join(const char* first, const char* second);

// A copy keeping only the characters below 128, in a new block; null for an empty or null text.
char* String_KeepAscii(const char* text);

// string_byte_at on a text: the byte at 0-based offset max(position - 1, 0), the last byte when
// that is at or past the end, 0 for an empty text.
int32_t String_ByteAt(const char* text, int32_t position);

// The routines of the string family. The math registrar adds them in its interleaved order.
BuiltinRoutine F_String, F_StringFormat, F_Chr, F_AnsiChar, F_Ord, F_StringLength, F_StringPos, F_StringPosExt,
    F_StringLastPos, F_StringLastPosExt, F_StringCopy, F_StringCharAt, F_StringOrdAt, F_StringByteLength,
    F_StringByteAt, F_StringSetByteAt, F_StringDelete, F_StringInsert, F_StringLower, F_StringUpper, F_StringRepeat,
    F_StringLetters, F_StringDigits, F_StringLettersDigits, F_StringReplace, F_StringReplaceAll, F_StringCount,
    F_StringHashToNewline;
