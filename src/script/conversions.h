#pragma once

#include <cstdint>

#include "script/value.h"

// The ECMAScript-style conversions, as far as the typed readers, the "conv" instruction and the
// object model need them now: ToNumber of every kind, with the default-value step of structs
// ("valueOf", then "toString"), ToBoolean, SameValue and IsCallable. The rest of the family
// (ToString, the equalities and comparisons) comes later.
//
// Return codes: 0 done; 1 the conversion failed (the caller reports its own text); 2 a script
// exception is pending.

// out becomes a number, or an int64 for hexadecimal texts past the 32-bit range (for every
// hexadecimal text when `int64Result` is set). `out` is written as a fresh value: what it held is
// not released. Kinds that have no number (array, ptr, vectors, accessor, iterator, unset) leave
// it untouched and answer 0.
//
// Texts: surrounding white space is skipped and an all-blank text is 0; "0x" takes hexadecimal
// digits; "Infinity" with an optional sign; otherwise from a sign, digit or point the C library's
// real conversion; anything left after the number makes it NaN. A struct value whose object is
// null counts as null, 0. Game instances give their instance id once instances exist.
int32_t JS_ToNumber(RValue* out, const RValue* value, bool int64Result);

// The NaN that a failed text conversion gives: all bits but the sign set.
double JS_TextNaN();

// ToBoolean: numbers, int32, int64 and refs are false at 0 (and NaN); a text is true when it is
// not empty; a bool by its stored number (NaN counts as true); structs are true; undefined and
// null false. Any other kind (arrays among them) is reported as "unhandled type (%d) for
// JS_ToBoolean" and counts as false.
bool JS_ToBoolean(const RValue* value);

// SameValue: equal kinds; numbers, int32, int64 and refs by their numeric values (NaN is never the
// same as anything); texts by content; undefined and null always; objects by identity. Every other
// kind, bool among them, is never the same.
bool JS_SameValue(const RValue* x, const RValue* y);

// IsCallable: an object value whose object is a function object. Numbers, texts, undefined, null,
// bool, int32, int64, refs and unset are not; any other kind is reported as "unhandled type for
// JS_IsCallable %d" and is not.
bool JS_IsCallable(const RValue* value);
