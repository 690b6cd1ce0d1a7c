#pragma once

#include <cstddef>
#include <cstdint>

#include "script/values/value.h"

class CVObjectBase;

// The ECMAScript-style conversions and comparisons of script values: ToPrimitive with its
// default-value step, ToNumber, ToString, ToBoolean, ToInt32, ToUint32, ToInteger, the abstract
// equality (==), the strict equality (===), the abstract relational comparison (<), SameValue
// and IsCallable. The script-style operator instructions, the typed readers and the object model
// all convert through these.
//
// Return codes of the routines that may run script code (valueOf, toString, getters): 0 done;
// 1 the conversion failed (the caller reports its own text unless one is given below); 2 a
// script exception is pending (the caller returns at once and lets it go on).
//
// The engine-only kinds take part as numbers: int32 and ref by their 32-bit integer, int64 by its
// 64-bit integer. A struct value whose object is null converts as null.

// Hints of ToPrimitive: the text hint asks for "toString" first, the numeric hints (number, int32,
// int64) for "valueOf" first; anything else is no hint.
constexpr int32_t JS_HINT_NONE = -1;
constexpr int32_t JS_HINT_STRING = KIND_STRING;
constexpr int32_t JS_HINT_NUMBER = KIND_NUMBER;

// out becomes a copy of a primitive value (number, string, undefined, int32, int64, null, bool,
// ref) or the primitive a struct's default value gives. Other kinds are reported as "unhandled
// type for F_JS_ToPrimitive (%d)" and answer 1. `out` is written fresh.
int32_t F_JS_ToPrimitive(RValue* out, const RValue* value, int32_t hint);

// [[DefaultValue]]: "valueOf" and "toString" (the order by the hint; without one "toString" first
// for a "Date" object) are looked up through the prototype chain, an accessor read by its getter,
// and the first function that answers a primitive gives it. 1 (no text) when neither does.
int32_t JS_DefaultValue(CVObjectBase* object, RValue* out, int32_t hint);

// out becomes a number, or an int64 for hexadecimal texts past the 32-bit range (for every
// hexadecimal text when `int64Result` is set). `out` is written as a fresh value: what it held is
// not released. Kinds that have no number (array, ptr, vectors, accessor, iterator, unset) leave
// it untouched and answer 0. A game instance gives its instance id; undefined and null give 0.
//
// Texts: surrounding white space (`Unicode_IsWhiteSpace`) is skipped and an all-blank text is 0;
// "0x" takes hexadecimal digits in 64-bit arithmetic; "Infinity" with an optional sign; otherwise
// from a sign, digit or point the C library's real conversion; anything left after the number
// makes it NaN (`JS_TextNaN`).
int32_t JS_ToNumber(RValue* out, const RValue* value, bool int64Result);

// ToNumber as a double (an int64 result converted to the nearest double); NaN for kinds that
// have no number.
int32_t JS_ToDouble(double* out, const RValue* value);

// The NaN that a failed text conversion gives: all bits but the sign set.
double JS_TextNaN();

// out becomes a string value. Numbers (and int32, int64, ref) are written with the shortest digits
// that read back to the same double: NaN, Infinity, -Infinity, 0 for both zeros; exponential form
// ("1e+21", "1.5e-7") when the decimal exponent k of 0.d1...dn x 10^k is below -5 or above n + 20,
// else positional. Undefined, null, bools by name; structs through ToPrimitive with the text hint;
// any other kind "[[unknown]]". `out` is written fresh.
int32_t JS_ToString(RValue* out, const RValue* value);

// The text form of a number as ToString writes it, into `text` (at least JS_NUMBER_TEXT_BYTES);
// answers its length.
constexpr size_t JS_NUMBER_TEXT_BYTES = 64;
size_t JS_NumberToText(double number, char* text);

// ToBoolean: numbers, int32, int64 and refs are false at 0 (and NaN); a text is true when it is
// not empty; a bool by its stored number (NaN counts as true); structs are true; undefined and
// null false. Any other kind (arrays among them) is reported as "unhandled type (%d) for
// JS_ToBoolean" and counts as false.
bool JS_ToBoolean(const RValue* value);

// ToInt32, ToUint32: out becomes a number holding the 32-bit result (NaN, infinities and zeros give
// 0; otherwise the low 32 bits of the value truncated toward zero). ToInteger: NaN gives 0,
// infinities and zeros stay, anything else is truncated toward zero. A failed ToNumber answers its
// code (ToInteger then gives 0).
int32_t JS_ToInt32(RValue* out, const RValue* value);
int32_t JS_ToUint32(RValue* out, const RValue* value);
double JS_ToInteger(const RValue* value);
// The same on a number already converted.
int32_t JS_NumberToInt32(double number);
uint32_t JS_NumberToUint32(double number);

// The abstract equality x == y: `out` is 1.0 when equal, 0.0 when not. Failures are reported
// ("Failed to convert left-hand-side of == to a number." and the like) and answer 1.
int32_t JS_Equals(double* out, const RValue* x, const RValue* y);

// The strict equality x === y. Numbers, int32, int64, bools and refs count as one kind and compare
// by value (so the number 1 and true are strictly equal); texts by content; undefined and null
// each only to themselves; structs by identity.
bool JS_StrictEquals(const RValue* x, const RValue* y);

// The abstract relational comparison x < y: out becomes the number 1.0 or 0.0, or undefined when a
// NaN took part. Both operands go through ToPrimitive with the numeric hint (x first when
// `leftFirst`); two texts compare by code point, anything else as numbers.
int32_t JS_Less(RValue* out, const RValue* x, const RValue* y, bool leftFirst);

// SameValue: equal kinds; numbers, int32, int64 and refs by their numeric values (NaN is never the
// same as anything); texts by content; undefined and null always; objects by identity. Every other
// kind, bool among them, is never the same.
bool JS_SameValue(const RValue* x, const RValue* y);

// IsCallable: an object value whose object is a function object. Numbers, texts, undefined, null,
// bool, int32, int64, refs and unset are not; any other kind is reported as "unhandled type for
// JS_IsCallable %d" and is not.
bool JS_IsCallable(const RValue* value);

// A temporary value of a conversion, released when its scope ends, also when an error leaves it.
class ScopedValue {
public:
    ScopedValue() { RValue_InitUndefined(&value); }
    ~ScopedValue() { RValue_SetUndefined(&value); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;
    RValue value;
};

// Predicates on values and kinds.
bool IsMethodObject(const CVObjectBase* object);
// number, string, undefined, int32, int64, null, bool, ref
bool IsPrimitiveKind(const RValue* value);
// Different kinds, except that number, int32, int64, bool and ref count as one.
bool KindsDiffer(uint32_t a, uint32_t b);
// An object value of an accessor pair.
bool IsAccessorValue(const RValue* value);
// Set and not an accessor pair.
bool IsDataValue(const RValue* value);
bool IsUnsetValue(const RValue* value);
// Infinity or NaN: the exponent bits all set.
bool IsNonFinite(double number);

// Digits of radix 2 to 36 in either letter case; 1 to 36 accepted.
bool IsRadixDigit(int32_t character, int32_t radix);
int32_t RadixDigitValue(int32_t character, int32_t radix); // -1 when not a digit

// A read position in a UTF-8 text: each read decodes one code point by its lead byte (continuation
// bytes are not checked; a NUL ends the text early) and moves past it. 0 at the end.
struct Utf8Cursor {
    const char* start;
    const char* current;
    size_t length;
};
void Utf8Cursor_Init(Utf8Cursor* cursor, const char* text);
int32_t Utf8Cursor_GetChar(Utf8Cursor* cursor);
inline bool Utf8Cursor_AtEnd(const Utf8Cursor* cursor) {
    return static_cast<size_t>(cursor->current - cursor->start) >= cursor->length;
}
