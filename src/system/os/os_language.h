#pragma once

#include <cstdint>
#include <string>

// The user's language and region, as the game's code knows them: a language code of the engine's
// table of 118 primary languages, and a region of two capital letters. They come from the locale
// the user runs under: LC_ALL, else LC_MESSAGES, else LANG ("da_DK.UTF-8" is Danish in Denmark).

constexpr int32_t kLanguageRows = 118;
// What a language or region the table or locale does not name reads as.
constexpr const char* kUnknownLanguage = "--";

// The code of a primary language identifier of the table, or "--".
const char* OsLanguage_CodeOf(uint16_t identifier);
// The table's code for a locale name's language (its part before '_', '.' or '@'), or "--"; the
// text lives for the whole run.
const char* OsLanguage_FromLocale(const char* locale);
// The locale name's region (between '_' and '.' or '@') in capitals, or "--".
std::string OsRegion_FromLocale(const char* locale);
// The locale name in force: the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty,
// else the empty text.
const char* OsLocale_Name();

const char* GetOSLanguage();
std::string GetOSRegion();
