#pragma once

#include <cstdint>

// The game's scripts, by script index: a table of `CScript` records and a parallel table of
// copies of their names. This is the table and its lookups; the script chunk's reader fills it,
// and the code entries and calls of scripts join `CScript` with the interpreter.

class CScript {
public:
    explicit CScript(const char* name) : m_name(name) {}
    virtual ~CScript() = default;
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    const char* m_name; // inside the package, not a copy
};

// Empties the table: every script and name copy is freed and the count becomes 0. When a table
// existed, "Script_Init called with Script_Main_number %d\n" (the old count) goes to ErrorConsole.
void Script_Init();
// Replaces the table with `count` empty entries.
void Script_MakeTable(int32_t count);
// Puts a script at an index of the table (the table owns it from then on) with a copy of its name;
// an index outside the table changes nothing (and the script is freed).
void Script_SetEntry(int32_t index, CScript* script, const char* name);

int32_t Script_Count();
// The script at that index, or null.
CScript* Script_GetScript(int32_t index);
// The highest index whose script exists and whose name copy equals the name byte for byte; -1.
int32_t Script_Find(const char* name);
