/*
 * Turns the user's locale into a language code and a region, and numeric language identifiers into
 * codes. GetOSLanguage and GetOSRegion each pass the result of OsLocale_Name to a parser that
 * works on plain text, so the parsers can be used with a given locale name as well. Nothing is
 * cached: the environment is read again on every call. Whatever cannot be resolved ends as
 * kUnknownLanguage, not as null or an empty text.
 */
#include "system/os/os_language.h"

#include <cstdlib>
#include <cstring>

namespace {

struct LanguageRow {
    uint16_t identifier; // the primary language identifier the game's code knows it by
    const char* code;
};

// One row per primary language identifier. Khmer is "kh" here, not "km".
constexpr LanguageRow kLanguageCodeTable[] = {
    {0x01, "ar"}, {0x02, "bg"}, {0x03, "ca"}, {0x04, "zh"}, {0x05, "cs"}, {0x06, "da"}, {0x07, "de"},
    {0x08, "el"}, {0x09, "en"}, {0x0A, "es"}, {0x0B, "fi"}, {0x0C, "fr"}, {0x0D, "he"}, {0x0E, "hu"},
    {0x0F, "is"}, {0x10, "it"}, {0x11, "ja"}, {0x12, "ko"}, {0x13, "nl"}, {0x14, "no"}, {0x15, "pl"},
    {0x16, "pt"}, {0x17, "rm"}, {0x18, "ro"}, {0x19, "ru"}, {0x1A, "hr"}, {0x1B, "sk"}, {0x1C, "sq"},
    {0x1D, "sv"}, {0x1E, "th"}, {0x1F, "tr"}, {0x20, "ur"}, {0x21, "id"}, {0x22, "uk"}, {0x23, "be"},
    {0x24, "sl"}, {0x25, "et"}, {0x26, "lv"}, {0x27, "lt"}, {0x28, "tg"}, {0x2A, "vi"}, {0x2B, "hy"},
    {0x2C, "az"}, {0x2D, "eu"}, {0x2E, "dsb"}, {0x2F, "mk"}, {0x32, "tn"}, {0x34, "xh"}, {0x35, "zu"},
    {0x36, "af"}, {0x37, "ka"}, {0x38, "fo"}, {0x39, "hi"}, {0x3A, "mt"}, {0x3B, "smn"}, {0x3C, "ga"},
    {0x3E, "ms"}, {0x3F, "kk"}, {0x40, "ky"}, {0x41, "sw"}, {0x42, "tk"}, {0x43, "uz"}, {0x44, "tt"},
    {0x45, "bn"}, {0x46, "pa"}, {0x47, "gu"}, {0x48, "or"}, {0x49, "ta"}, {0x4A, "te"}, {0x4B, "kn"},
    {0x4C, "ml"}, {0x4D, "as"}, {0x4E, "mr"}, {0x4F, "sa"}, {0x50, "mn"}, {0x51, "bo"}, {0x52, "cy"},
    {0x53, "kh"}, {0x54, "lo"}, {0x56, "gl"}, {0x57, "kok"}, {0x5A, "syr"}, {0x5B, "si"}, {0x5C, "chr"},
    {0x5D, "iu"}, {0x5E, "am"}, {0x5F, "tzm"}, {0x61, "ne"}, {0x62, "fy"}, {0x63, "ps"}, {0x64, "fil"},
    {0x65, "dv"}, {0x67, "ff"}, {0x68, "ha"}, {0x6A, "yo"}, {0x6B, "quz"}, {0x6C, "nso"}, {0x6D, "ba"},
    {0x6E, "lb"}, {0x6F, "kl"}, {0x70, "ig"}, {0x73, "ti"}, {0x75, "haw"}, {0x78, "ii"}, {0x7A, "arn"},
    {0x7C, "moh"}, {0x7E, "br"}, {0x80, "ug"}, {0x81, "mi"}, {0x82, "oc"}, {0x83, "co"}, {0x84, "gsw"},
    {0x85, "sah"}, {0x86, "qut"}, {0x87, "rw"}, {0x88, "wo"}, {0x8C, "prs"}, {0x92, "ku"},
};
// Ties the row count to the header's constant: adding or removing a row needs kLanguageRows
// changed with it.
static_assert(sizeof kLanguageCodeTable / sizeof kLanguageCodeTable[0] == kLanguageRows);

// Locale languages that share one row with another code: the row's language covers them (the
// Sorbian languages, the Norwegian forms, the languages written like Croatian) or names them
// differently (Khmer, Tagalog).
struct LanguageAlias {
    const char* locale;
    // Returned as it stands, without a look into the table, so it has to be spelled like a row's
    // code.
    const char* code;
};
constexpr LanguageAlias kLanguageAliases[] = {
    {"hsb", "dsb"}, {"nb", "no"}, {"nn", "no"}, {"sr", "hr"}, {"bs", "hr"}, {"km", "kh"}, {"tl", "fil"},
};

// The language part of a locale name: up to '_', '.' or '@'.
size_t LanguageLength(const char* locale) { return std::strcspn(locale, "_.@"); }

} // namespace

// The identifier is compared whole, with no sublanguage bits masked off: 0x09 gives "en", while
// 0x0409 or a gap such as 0x29 matches no row.
const char* OsLanguage_CodeOf(uint16_t identifier) {
    for (const LanguageRow& row : kLanguageCodeTable)
        if (row.identifier == identifier) return row.code;
    return kUnknownLanguage;
}

const char* OsLanguage_FromLocale(const char* locale) {
    if (locale == nullptr) return kUnknownLanguage;
    const size_t length = LanguageLength(locale);
    // Catches the empty text OsLocale_Name gives when no variable is set, and names such as "_DK".
    if (length == 0) return kUnknownLanguage;
    // The locale's language part has no terminator of its own, so the lengths are compared first.
    // Without that, "fil_PH" (length 3) and "fi" could be confused. Case counts: "DA" does not
    // match "da".
    const auto same = [&](const char* code) { return std::strlen(code) == length && std::strncmp(code, locale, length) == 0; };
    for (const LanguageAlias& alias : kLanguageAliases)
        if (same(alias.locale)) return alias.code;
    for (const LanguageRow& row : kLanguageCodeTable)
        if (same(row.code)) return row.code;
    return kUnknownLanguage;
}

std::string OsRegion_FromLocale(const char* locale) {
    if (locale == nullptr) return kUnknownLanguage;
    // Stands on the first '_', '.' or '@', or on the terminator. "en.UTF-8" stops at '.', so it
    // has no region.
    const char* mark = locale + LanguageLength(locale);
    if (*mark != '_') return kUnknownLanguage;
    ++mark;
    const size_t length = std::strcspn(mark, ".@");
    if (length == 0) return kUnknownLanguage;
    std::string region(mark, length);
    // Plain ASCII arithmetic, so the result does not depend on the C library's current locale.
    for (char& c : region)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return region;
}

// The answer may point into the process's environment, where a later change of the variable can
// invalidate it; use it at once or copy it.
const char* OsLocale_Name() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset: with LC_ALL="" and LANG="da_DK.UTF-8" the search goes
        // on to LANG.
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "";
}

const char* GetOSLanguage() { return OsLanguage_FromLocale(OsLocale_Name()); }

std::string GetOSRegion() { return OsRegion_FromLocale(OsLocale_Name()); }
