// The ini-file built-ins over the one open ini file (current_ini.h).
#include "files/builtins_files.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/current_ini.h"
#include "foundation/files/ini_file.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"
#include "script/values/value_text.h"

namespace {

// Which of the three texts is used depends on whether the built-in reads, writes or deletes.
constexpr const char* kNoIniToRead = "Trying to read from undefined INI file";
constexpr const char* kNoIniToWrite = "Trying to write to undefined INI file";
constexpr const char* kNoIniToChange = "Trying to change undefined INI file";

// Null is returned after the error has been reported, so each caller must test for it and leave
// before using the file.
IniFile* OpenIni(const char* message) {
    IniFile* ini = Ini_Current();
    if (ini == nullptr) ReportRuntimeError("%s", message);
    return ini;
}

// A missing section reaches FindEntry as null, so this relies on FindEntry to accept that and
// answer null.
const IniEntry* Entry(IniFile* ini, const char* section, const char* key) {
    return ini->FindEntry(ini->FindSection(section), key);
}

// Changes the save area could not take are the game's to know (a close would otherwise drop them
// without a word): its runtime error, raised once the built-in's work is done, so that a game that
// catches it finds the ini state as the built-in leaves it either way.
void ReportUnstored(const std::string& lost) {
    // An empty name means that nothing was lost, so callers can pass on what the ini functions
    // gave them without a check.
    if (lost.empty()) return;
    ReportRuntimeError("%s :: could not store the ini file '%s'", CurrentBuiltinName, lost.c_str());
}

} // namespace

BUILTIN(F_IniOpenFromString, 1) {
    const char* text = RValue_GetText(&args[0]);
    std::string lost;
    // A string passes its text on even when null, which counts as an empty file; another kind goes
    // through ArgGetString. The report comes after the new file is in place and concerns the file
    // that was closed to make room for it.
    Ini_OpenFromString(RValue_Kind(&args[0]) == KIND_STRING ? text : ArgGetString(args, 0), &lost);
    ReportUnstored(lost);
}

BUILTIN(F_IniOpen, 1) {
    std::string lost;
    // An empty name closes nothing and leaves `lost` empty, so no error follows.
    Ini_Open(ArgGetString(args, 0), &lost);
    ReportUnstored(lost);
}

BUILTIN(F_IniClose, 0) {
    std::string lost;
    // The text is a copy of its own, since the ini file has been deleted by the time this returns.
    // The current file is gone even when the report below raises its error.
    const std::string text = Ini_Close(&lost);
    ReportUnstored(lost);
    RValue_SetString(result, text.c_str());
}

BUILTIN(F_IniReadString, 3) {
    IniFile* ini = OpenIni(kNoIniToRead);
    if (ini == nullptr) return;
    const char* section = ArgGetString(args, 0);
    const char* key = ArgGetString(args, 1);
    // An entry that exists wins, whatever its value; the default is looked at only when the
    // section or key is missing.
    if (const IniEntry* entry = Entry(ini, section, key)) {
        RValue_SetString(result, entry->value);
        return;
    }
    // The default may be of any kind that RValue_ToText can write, so a number given as default is
    // answered as text. The scoped buffer must outlive the line that sets the result from it.
    ScopedTextBuffer text(64);
    RValue_ToText(text.Get(), &args[2]);
    RValue_SetString(result, text->start);
}

BUILTIN(F_IniReadReal, 3) {
    IniFile* ini = OpenIni(kNoIniToRead);
    if (ini == nullptr) return;
    const char* section = ArgGetString(args, 0);
    const char* key = ArgGetString(args, 1);
    if (const IniEntry* entry = Entry(ini, section, key)) {
        // atof reads the number at the start of the text: "12abc" gives 12 and "abc" gives 0. The
        // default is not used for unreadable text, only for a missing key, and a null value reads
        // as "".
        RValue_SetReal(result, std::atof(entry->value != nullptr ? entry->value : ""));
        return;
    }
    RValue_SetReal(result, ArgGetReal(args, 2));
}

BUILTIN(F_IniWriteString, 3) {
    IniFile* ini = OpenIni(kNoIniToWrite);
    if (ini == nullptr) return;
    const char* section = ArgGetString(args, 0);
    const char* key = ArgGetString(args, 1);
    ini->WriteString(section, key, ArgGetString(args, 2));
    // The flush key stores the file at once, and may fail as a close does.
    if (ini->StoreFailed()) ReportUnstored(ini->FileName());
}

BUILTIN(F_IniWriteReal, 3) {
    IniFile* ini = OpenIni(kNoIniToWrite);
    if (ini == nullptr) return;
    const char* section = ArgGetString(args, 0);
    const char* key = ArgGetString(args, 1);
    char text[256];
    // "%f" writes six decimals, so 2.5 is stored as "2.500000" and 0.1234567 as "0.123457"; finer
    // digits do not survive a write and a read.
    std::snprintf(text, sizeof text, "%f", ArgGetReal(args, 2));
    ini->WriteString(section, key, text);
}

BUILTIN(F_IniKeyExists, 2) {
    IniFile* ini = OpenIni(kNoIniToRead);
    if (ini == nullptr) return;
    const char* section = ArgGetString(args, 0);
    // A missing section answers 0 just like a missing key, as Entry gives null for both.
    RValue_SetReal(result, Entry(ini, section, ArgGetString(args, 1)) != nullptr ? 1 : 0);
}

BUILTIN(F_IniSectionExists, 1) {
    IniFile* ini = OpenIni(kNoIniToRead);
    if (ini == nullptr) return;
    RValue_SetReal(result, ini->FindSection(ArgGetString(args, 0)) != nullptr ? 1 : 0);
}

BUILTIN(F_IniKeyDelete, 2) {
    IniFile* ini = OpenIni(kNoIniToChange);
    if (ini == nullptr) return;
    // The section is read before the key, in script order.
    const char* section = ArgGetString(args, 0);
    ini->DeleteKey(section, ArgGetString(args, 1));
}

BUILTIN(F_IniSectionDelete, 1) {
    IniFile* ini = OpenIni(kNoIniToChange);
    if (ini == nullptr) return;
    // Only the ini file in memory changes here; storing it is left to the close.
    ini->DeleteSection(ArgGetString(args, 0));
}
