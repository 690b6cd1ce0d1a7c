// The string built-ins. Script strings are immutable UTF-8 texts; every built-in here reads its
// texts and returns a new one. Positions and lengths count characters (code points), 1-based,
// walked by the lead-byte rule of Utf8_GetChar, which never steps past a terminator, so a
// malformed or cut-short sequence can never move a walk outside its text.
#include "script/builtins/builtins_string.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/utf8.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"
#include "script/values/value_text.h"

namespace {

// A string's length is a signed 32-bit byte count.
constexpr int64_t kMaxTextBytes = INT32_MAX - 1;

void ReportTooLong(RValue* result) {
    RValue_SetStringAndReport(result, "", "%s :: the resulting text would be longer than %lld bytes",
                              CurrentBuiltinName, static_cast<long long>(kMaxTextBytes));
}

// The result becomes a new string of the bytes up to the first zero byte among them (a character
// re-encoded from an over-long or cut-short sequence may be 0, which ends the text there).
void SetText(RValue* result, const char* bytes, size_t length) {
    length = strnlen(bytes, length);
    if (static_cast<uint64_t>(length) > static_cast<uint64_t>(kMaxTextBytes)) {
        ReportTooLong(result);
        return;
    }
    RefString* record = RefString_CreateFromBytes(bytes, static_cast<int32_t>(length));
    RValue_SetStringRecord(result, record);
}

// A text under construction in a growable block. Re-encoding may make a character longer than
// the bytes it came from (a cut-short 4-byte sequence decodes to a full code point), so results
// are never built in a block sized from the input.
class TextOut {
public:
    explicit TextOut(size_t capacity) { TextBuffer_Init(&m_buffer, capacity); }
    ~TextOut() { TextBuffer_Free(&m_buffer); }
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    void Bytes(const char* bytes, size_t length) {
        if (length > 0) TextBuffer_AppendBytes(&m_buffer, bytes, length);
    }
    void Bytes(const char* from, const char* to) { Bytes(from, static_cast<size_t>(to - from)); }
    void Char(uint32_t codePoint) {
        char encoded[4];
        char* end = encoded;
        Utf8_PutChar(&end, codePoint);
        Bytes(encoded, end);
    }
    // The characters from `from` up to `to` (a character boundary of the same walk), each decoded
    // and written again in its shortest form; runs of plain ASCII go over in one piece.
    void Reencoded(const char* from, const char* to) {
        const char* run = from;
        while (from < to && *from != 0) {
            if (static_cast<uint8_t>(*from) < 0x80) {
                ++from;
                continue;
            }
            Bytes(run, from);
            Char(Utf8_GetChar(&from));
            run = from;
        }
        Bytes(run, from);
    }

    TextBuffer* Buffer() { return &m_buffer; }
    const char* Text() const { return m_buffer.start; }
    size_t Length() const { return static_cast<size_t>(m_buffer.cursor - m_buffer.start); }
    void SetResult(RValue* result) const { SetText(result, Text(), Length()); }
    // Hands the block to the caller.
    char* Release() {
        char* text = m_buffer.start;
        m_buffer.start = m_buffer.cursor = nullptr;
        m_buffer.capacity = 0;
        return text;
    }

private:
    TextBuffer m_buffer;
};

// The text after `count` characters, or its end.
const char* SkipChars(const char* text, int64_t count) {
    while (count > 0 && *text != 0) {
        Utf8_GetChar(&text);
        --count;
    }
    return text;
}

// The start of the character before `at`, found by stepping back over continuation bytes.
const char* StepBack(const char* start, const char* at) {
    --at;
    while (at > start && (static_cast<uint8_t>(*at) & 0xC0) == 0x80) --at;
    return at;
}

// A search pattern: its length in characters and its first code point, which rules out most
// positions before the full comparison runs.
struct Pattern {
    explicit Pattern(const char* text) : text(text), length(Utf8_Length(text)), first(Utf8_PeekChar(text)) {}
    bool At(const char* at) const {
        return length == 0 || (Utf8_PeekChar(at) == first && Utf8_CompareN(at, text, length) == 0);
    }
    const char* text;
    int length;
    uint32_t first;
};

// The 1-based position of the first occurrence at or after the first `skip` characters; 0 when
// none. A negative skip never runs out before the end, so it finds nothing.
int32_t FirstPosition(const char* text, const Pattern& pattern, int64_t skip) {
    int32_t position = 1;
    for (const char* p = text; *p != 0; Utf8_GetChar(&p), ++position) {
        if (skip != 0) {
            --skip;
            continue;
        }
        if (pattern.At(p)) return position;
    }
    return 0;
}

// The character classes of the filters; every other code point is left out.
bool IsLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(uint32_t c) { return IsLetter(c) || IsDigit(c); }

void Filter(RValue* result, const char* text, bool (*keep)(uint32_t)) {
    TextOut out(64);
    while (*text != 0) {
        uint32_t c = Utf8_GetChar(&text);
        if (keep(c)) out.Char(c);
    }
    out.SetResult(result);
}

// The locale whose case tables apply to the engine's UTF-8 text: the user's own when its
// character set is UTF-8, otherwise the C library's UTF-8 locale (a plain "C" locale maps only
// ASCII). Made once and switched in for the calling thread alone with uselocale, so that no other
// thread's formatting or parsing changes meanwhile.
locale_t CaseLocale() {
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "", nullptr);
        if (made != nullptr && std::strcmp(nl_langinfo_l(CODESET, made), "UTF-8") == 0) return made;
        if (made != nullptr) freelocale(made);
        made = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        return made != nullptr ? made : newlocale(LC_CTYPE_MASK, "C", nullptr);
    }();
    return locale;
}

class ThreadLocaleScope {
public:
    explicit ThreadLocaleScope(locale_t locale) : m_saved(uselocale(locale)) {}
    ~ThreadLocaleScope() { uselocale(m_saved); }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    locale_t m_saved;
};

// The whole code point is tested and mapped (wide characters are 32 bits here), so a character
// above U+FFFF is never taken for the one its low 16 bits would name.
uint32_t MapCase(uint32_t c, bool upper) {
    auto wide = static_cast<wint_t>(c);
    if (upper) return iswlower(wide) ? static_cast<uint32_t>(towupper(wide)) : c;
    return iswupper(wide) ? static_cast<uint32_t>(towlower(wide)) : c;
}

void ChangeCase(RValue* result, const char* text, bool upper) {
    ThreadLocaleScope locale(CaseLocale());
    int64_t bytes = 0;
    for (const char* p = text; *p != 0;) bytes += Utf8_CharLength(MapCase(Utf8_GetChar(&p), upper));
    if (bytes > kMaxTextBytes) {
        ReportTooLong(result);
        return;
    }
    RefString* record = RefString_CreateSized(static_cast<int32_t>(bytes));
    char* out = record->text;
    for (const char* p = text; *p != 0;) Utf8_PutChar(&out, MapCase(Utf8_GetChar(&p), upper));
    record->length = static_cast<int32_t>(strnlen(record->text, static_cast<size_t>(bytes)));
    RValue_SetStringRecord(result, record);
}

// The walk of string_replace and string_replace_all: a match is the pattern's bytes lying wholly
// inside the text; a mismatch passes one character on, re-encoded. Replacement text is never
// searched again.
void Replace(RValue* result, RValue* arguments, bool all) {
    const char* text = ArgGetString(arguments, 0);
    const char* part = ArgGetString(arguments, 1);
    const char* replacement = ArgGetString(arguments, 2);
    size_t length = std::strlen(text);
    size_t partLength = std::strlen(part);
    size_t replacementLength = std::strlen(replacement);
    TextOut out(length + 1);
    if (partLength == 0) {
        out.Bytes(text, length);
        out.SetResult(result);
        return;
    }
    const char* end = text + length;
    const char* p = text;
    const char* run = p; // unchanged ASCII bytes not yet written
    while (p < end) {
        if (static_cast<size_t>(end - p) >= partLength && *p == *part && std::memcmp(p, part, partLength) == 0) {
            out.Bytes(run, p);
            out.Bytes(replacement, replacementLength);
            p += partLength;
            run = p;
            if (!all) break;
            continue;
        }
        if (static_cast<uint8_t>(*p) < 0x80) {
            ++p;
            continue;
        }
        out.Bytes(run, p);
        out.Char(Utf8_GetChar(&p));
        run = p;
    }
    out.Bytes(run, end);
    out.SetResult(result);
}

} // namespace

// The built-ins --------------------------------------------------------------------------------

BUILTIN(F_String, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    // A string is shared as it stands: its record is immutable.
    if (RValue_GetText(&args[0]) != nullptr) {
        RValue_Assign(result, &args[0]);
        result->kind = KIND_STRING;
        result->flags = 0;
        return;
    }
    TextOut out(256);
    RValue_ToText(out.Buffer(), &args[0]);
    out.SetResult(result);
}

BUILTIN(F_StringFormat, 3) {
    if (!Builtin_HasArguments(argc, 3)) return;
    if (args[0].kind == KIND_STRING) {
        RValue_SetString(result, ArgGetString(args, 0));
        return;
    }
    double x = ArgGetReal(args, 0);
    int64_t total = std::max(ArgGetInt32(args, 1), 0);
    int64_t decimals = std::max(ArgGetInt32(args, 2), 0);
    // In 64 bits: total and decimals near the 32-bit limit would wrap in the width.
    int64_t width = decimals > 0 ? total + decimals + 1 : total;
    if (width > kMaxTextBytes)
        return RValue_SetStringAndReport(result, "",
                                         "%s :: a width of %lld characters is longer than a string can be",
                                         CurrentBuiltinName, static_cast<long long>(width));
    char format[32];
    const bool nan = std::isnan(x);
    if (nan) std::snprintf(format, sizeof format, "%%%ds", static_cast<int>(width));
    else std::snprintf(format, sizeof format, "%%%d.%df", static_cast<int>(width), static_cast<int>(decimals));
    auto print = [&](char* into, size_t size) {
        return nan ? std::snprintf(into, size, format, kNaNText) : std::snprintf(into, size, format, x);
    };
    // Most numbers fit the small buffer; a longer one is measured and printed into its own block.
    char small[256];
    int needed = print(small, sizeof small);
    if (needed < 0 || needed > kMaxTextBytes)
        return RValue_SetStringAndReport(result, "",
                                         "%s :: the formatted number would be longer than a string can be",
                                         CurrentBuiltinName);
    if (static_cast<size_t>(needed) < sizeof small) {
        SetText(result, small, static_cast<size_t>(needed));
        return;
    }
    RefString* record = RefString_CreateSized(needed);
    print(record->text, static_cast<size_t>(needed) + 1);
    RValue_SetStringRecord(result, record);
}

BUILTIN(F_Chr, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    int32_t c = ArgGetInt32(args, 0);
    char bytes[4];
    char* end = bytes;
    if (c < 128) {
        *end++ = static_cast<char>(c & 0x7F);
    } else {
        Utf8_PutChar(&end, static_cast<uint32_t>(c));
    }
    SetText(result, bytes, static_cast<size_t>(end - bytes));
}

BUILTIN(F_AnsiChar, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    char byte = static_cast<char>(ArgGetInt32(args, 0) & 0xFF);
    SetText(result, &byte, 1);
}

BUILTIN(F_Ord, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    RValue_SetReal(result, Utf8_PeekChar(ArgGetString(args, 0)));
}

BUILTIN(F_StringLength, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    // (A string's record knows where its text ends.)
    const char* text = RValue_GetText(&args[0]);
    RValue_SetReal(result, text != nullptr ? Utf8_LengthOfBytes(text, static_cast<size_t>(args[0].str->length))
                                           : Utf8_Length(ArgGetString(args, 0)));
}

BUILTIN(F_StringByteLength, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    RValue_SetReal(result, static_cast<double>(std::strlen(ArgGetString(args, 0))));
}

BUILTIN(F_StringByteAt, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    const char* text = ArgGetString(args, 0);
    RValue_SetReal(result, String_ByteAt(text, ArgGetInt32(args, 1)));
}

BUILTIN(F_StringSetByteAt, 3) {
    if (!Builtin_HasArguments(argc, 3)) return;
    const char* text = ArgGetString(args, 0);
    int64_t position = ArgGetInt32(args, 1);
    int32_t byte = ArgGetInt32(args, 2);
    size_t length = std::strlen(text);
    if (position < 1 || static_cast<uint64_t>(position) > length)
        return ReportRuntimeError("%s : index beyond end of string", CurrentBuiltinName);
    TextOut out(length + 1);
    out.Bytes(text, length);
    const_cast<char*>(out.Text())[position - 1] = static_cast<char>(byte & 0xFF);
    out.SetResult(result);
}

BUILTIN(F_StringCharAt, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    const char* text = ArgGetString(args, 0);
    int64_t position = std::max(ArgGetInt32(args, 1), 1);
    const char* at = SkipChars(text, position - 1);
    TextOut out(8);
    if (*at != 0) out.Char(Utf8_GetChar(&at));
    out.SetResult(result);
}

BUILTIN(F_StringOrdAt, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    const char* text = ArgGetString(args, 0);
    int64_t position = std::max(ArgGetInt32(args, 1), 1);
    const char* at = SkipChars(text, position - 1);
    RValue_SetReal(result, *at != 0 ? static_cast<double>(Utf8_PeekChar(at)) : -1.0);
}

BUILTIN(F_StringCopy, 3) {
    if (!Builtin_HasArguments(argc, 3)) return;
    const char* text = ArgGetString(args, 0);
    int64_t position = std::max(ArgGetInt32(args, 1), 1);
    int64_t count = std::max(ArgGetInt32(args, 2), 0);
    const char* from = SkipChars(text, position - 1);
    const char* to = SkipChars(from, count);
    TextOut out(static_cast<size_t>(to - from) + 1);
    out.Reencoded(from, to);
    out.SetResult(result);
}

BUILTIN(F_StringDelete, 3) {
    if (!Builtin_HasArguments(argc, 3)) return;
    const char* text = ArgGetString(args, 0);
    int64_t position = ArgGetInt32(args, 1);
    int64_t count = ArgGetInt32(args, 2);
    int64_t n = Utf8_Length(text);
    size_t length = std::strlen(text);
    TextOut out(length + 1);
    if (position < 1 || position > n || count <= 0) {
        out.Bytes(text, length);
    } else {
        const char* cut = SkipChars(text, position - 1);
        const char* rest = SkipChars(cut, std::min(count, n - position + 1));
        out.Bytes(text, cut);
        out.Reencoded(rest, text + length);
    }
    out.SetResult(result);
}

BUILTIN(F_StringInsert, 3) {
    if (!Builtin_HasArguments(argc, 3)) return;
    const char* part = ArgGetString(args, 0);
    const char* text = ArgGetString(args, 1);
    int64_t n = Utf8_Length(text);
    int64_t before = std::clamp<int64_t>(static_cast<int64_t>(ArgGetInt32(args, 2)) - 1, 0, n);
    const char* split = SkipChars(text, before);
    size_t partLength = std::strlen(part);
    size_t length = std::strlen(text);
    TextOut out(length + partLength + 1);
    out.Bytes(text, split);
    out.Bytes(part, partLength);
    out.Bytes(split, text + length);
    out.SetResult(result);
}

BUILTIN(F_StringPos, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    const char* part = ArgGetString(args, 0);
    const char* text = ArgGetString(args, 1);
    int32_t position = *text == 0 || *part == 0 ? 0 : FirstPosition(text, Pattern(part), 0);
    RValue_SetReal(result, position);
}

BUILTIN(F_StringPosExt, 3) {
    if (!Builtin_HasArguments(argc, 3)) return;
    const char* part = ArgGetString(args, 0);
    const char* text = ArgGetString(args, 1);
    int32_t skip = ArgGetInt32(args, 2);
    RValue_SetReal(result, *text == 0 ? 0 : FirstPosition(text, Pattern(part), skip));
}

BUILTIN(F_StringLastPos, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    const char* part = ArgGetString(args, 0);
    const char* text = ArgGetString(args, 1);
    int32_t found = 0;
    if (*text != 0) {
        Pattern pattern(part);
        const char* at = StepBack(text, text + std::strlen(text));
        for (int32_t position = Utf8_Length(text);; --position) {
            if (pattern.At(at)) {
                found = position;
                break;
            }
            if (at == text) break;
            at = StepBack(text, at);
        }
    }
    RValue_SetReal(result, found);
}

BUILTIN(F_StringLastPosExt, 3) {
    if (!Builtin_HasArguments(argc, 3)) return;
    const char* part = ArgGetString(args, 0);
    const char* text = ArgGetString(args, 1);
    int64_t start = ArgGetInt32(args, 2);
    Pattern pattern(part);
    int64_t n = Utf8_Length(text);
    if (start < 0 || pattern.length > n) {
        RValue_SetReal(result, 0);
        return;
    }
    // Start 0 still tests the first character: a match there answers 0, none answers -1.
    int64_t position = std::min(start, n - pattern.length + 1);
    const char* at = SkipChars(text, position - 1);
    while (!pattern.At(at)) {
        --position;
        if (at == text) break;
        at = StepBack(text, at);
    }
    RValue_SetReal(result, static_cast<double>(position));
}

BUILTIN(F_StringCount, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    const char* part = ArgGetString(args, 0);
    const char* text = ArgGetString(args, 1);
    Pattern pattern(part);
    // Each match moves the search on by one character, so overlapping occurrences all count.
    int32_t count = 0;
    for (const char* p = text; *p != 0; Utf8_GetChar(&p))
        if (pattern.At(p)) ++count;
    RValue_SetReal(result, count);
}

BUILTIN(F_StringReplace, 3) {
    if (!Builtin_HasArguments(argc, 3)) return;
    Replace(result, args, false);
}

BUILTIN(F_StringReplaceAll, 3) {
    if (!Builtin_HasArguments(argc, 3)) return;
    Replace(result, args, true);
}

BUILTIN(F_StringRepeat, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    const char* text = ArgGetString(args, 0);
    // Released also when the size check raises its error.
    struct Piece {
        RValue value;
        ~Piece() { RValue_SetUndefined(&value); }
    } piece;
    RValue_InitString(&piece.value, text);
    RValue_SetReal(result, ArgGetInt32(args, 1));
    String_Repeat(result, &piece.value);
}

BUILTIN(F_StringLetters, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    Filter(result, ArgGetString(args, 0), IsLetter);
}

BUILTIN(F_StringDigits, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    Filter(result, ArgGetString(args, 0), IsDigit);
}

BUILTIN(F_StringLettersDigits, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    Filter(result, ArgGetString(args, 0), IsLetterOrDigit);
}

BUILTIN(F_StringLower, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    ChangeCase(result, ArgGetString(args, 0), false);
}

BUILTIN(F_StringUpper, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    ChangeCase(result, ArgGetString(args, 0), true);
}

BUILTIN(F_StringHashToNewline, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    TextOut form(1024);
    const char* text;
    if (RValue_Kind(&args[0]) == KIND_STRING) {
        text = ArgGetString(args, 0);
    } else {
        RValue_ToText(form.Buffer(), &args[0]);
        text = form.Text();
    }
    TextOut out(std::strlen(text) + 16);
    bool afterBackslash = false;
    while (*text != 0) {
        const char* start = text;
        uint32_t c = Utf8_GetChar(&text);
        if (c == '#' && !afterBackslash) {
            out.Bytes("\r\n", 2);
        } else {
            out.Bytes(start, text);
        }
        afterBackslash = c == '\\';
    }
    out.SetResult(result);
}

// The native forms ------------------------------------------------------------------------------

char* String_TextOfValue(const RValue* value) {
    TextOut out(256);
    RValue_ToText(out.Buffer(), value);
    return out.Release();
}

int32_t String_CharPosition(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr || *text == 0 || *pattern == 0) return -1;
    return FirstPosition(text, Pattern(pattern), 0) - 1;
}

char* String_CopyChars(const char* text, int32_t start, int32_t count) {
    if (text == nullptr) text = "";
    const char* from = SkipChars(text, std::max(start, 0));
    const char* to = SkipChars(from, std::max(count, 0));
    TextOut out(static_cast<size_t>(to - from) + 1);
    out.Reencoded(from, to);
    return out.Release();
}

char* String_Join(const char* first, const char* second) {
    size_t firstLength = first != nullptr ? std::strlen(first) : 0;
    size_t secondLength = second != nullptr ? std::strlen(second) : 0;
    TextOut out(firstLength + secondLength + 1);
    out.Bytes(first, firstLength);
    out.Bytes(second, secondLength);
    return out.Release();
}

char* String_KeepAscii(const char* text) {
    if (text == nullptr || *text == 0) return nullptr;
    TextOut out(std::strlen(text) + 1);
    while (*text != 0) {
        uint32_t c = Utf8_GetChar(&text);
        if (c < 0x80) out.Char(c);
    }
    return out.Release();
}

int32_t String_ByteAt(const char* text, int32_t position) {
    if (text == nullptr || *text == 0) return 0;
    size_t length = std::strlen(text);
    size_t offset = position > 1 ? static_cast<size_t>(position) - 1 : 0;
    return static_cast<uint8_t>(text[std::min(offset, length - 1)]);
}
