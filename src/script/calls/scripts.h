#pragma once

#include <cstdint>

class CCode;
class CVObjectBase;
struct RValue;

// The game's scripts: one `CScript` per record of the package's SCPT chunk, numbered by their
// position in it (the function index of script n is 100,000 + n), each bound to one code entry.
//
// SCPT body: u32 count n, then n u32 offsets of script records (0 = no script at that index).
// A record is {u32 name offset, u32 code id}: bits 0-30 the index of the script's code entry,
// bit 31 set for a constructor; in a package without a CODE chunk the second word is the offset
// of the script's source text instead.
//
// The table holds the scripts and a parallel array of copies of their names (null at indexes
// without a script).

// The routine of a script that native code provides instead of bytecode.
using ScriptNativeRoutine = void (*)(CVObjectBase* self, CVObjectBase* other, RValue* result, int32_t argumentCount,
                                     RValue** arguments);
struct ScriptNativeEntry {
    const char* name;
    ScriptNativeRoutine routine;
};

class CScript {
public:
    explicit CScript(const char* name) : m_name(name) {}
    // Destroys the script's code entry and its source text copy.
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    CCode* m_code = nullptr;                 // made from the code id when the scripts are prepared
    ScriptNativeEntry* m_native = nullptr;   // null for every script of a bytecode package
    CVObjectBase* m_staticObject = nullptr;  // made on first need
    int32_t m_codeId = -1;                   // bit 31: a constructor
    char* m_sourceText = nullptr;            // a copy, in a package without a CODE chunk
    const char* m_name;                      // inside the package, not a copy
    int32_t m_reserved = 0;
};

// Empties the table: every script (with its code entry) and name copy is freed and the count
// becomes 0. When a table existed, "Script_Init called with Script_Main_number %d\n" (the old
// count) goes to ErrorConsole. The chunk walk calls it before it reads the chunks.
void Script_Init();
// Replaces the table with `count` empty entries.
void Script_MakeTable(int32_t count);
// Puts a script at an index of the table (the table owns it from then on) with a copy of its name;
// an index outside the table changes nothing (and the script is freed).
void Script_SetEntry(int32_t index, CScript* script, const char* name);

// The chunk walk's SCPT reader: makes the table and a script for every record. A record or name
// outside the package fails the load with the reason.
bool SCPT_Load(uint8_t* body, uint32_t length, uint8_t* image);

int32_t Script_Count();
// The script at that index, or null.
CScript* Script_GetScript(int32_t index);
// Whether the index (or index - 100,000 from 100,000 on) names a script.
bool Script_Exists(int32_t index);
// The name of the index (or index - 100,000) without a leading "vtl_Script_"; "<undefined>"
// for a missing script.
const char* Script_GetName(int32_t index);
// The name copy of an index 0 to n-1 when the script exists, else "<undefined>".
const char* Script_GetNameByIndex(int32_t index);
// The highest index whose script exists and whose name copy equals the name byte for byte; -1.
int32_t Script_Find(const char* name);
// 100,000 + the highest index whose name copy equals "vtl_Script_" + the name, or the name
// itself; -1.
int32_t Script_FindByName(const char* name);
// The first script whose native entry has the routine, or whose code entry has the code index;
// null when none.
CScript* Script_FindByNativeFunction(ScriptNativeRoutine routine);
CScript* Script_FindByCodeIndex(int32_t codeIndex);

// The global initialisation code, one entry per GLOB id, in order (made with the scripts' code
// entries, run after them). The table owns the entries.
void Script_AddGlobalInitCode(CCode* code);
int32_t Script_GlobalInitCount();
CCode* Script_GlobalInitCode(int32_t index);

// The argument record of `Script_Execute`: the count and the first of the values.
struct ScriptArgumentRecord {
    int32_t count;
    RValue* arguments;
};

// Prepares the loaded scripts: makes the function prototype when it does not exist, builds every
// script's code entry and the global initialisation code's (GLOB), then runs the global code in
// order, with the global object as self and other, until the game asks to end. A package without
// a CODE chunk cannot be prepared: "COMPILATION ERROR in Script: %s\n%s" is printed on
// ErrorConsole and the answer is false.
bool Script_Prepare();
// Its two halves, between which the game's start waits for an expected debugger: the code
// entries, the global code's included, are what the debugger's game data names, so they are
// made first; the global code runs after, so that the debugger's breakpoints reach it.
bool Script_PrepareCode();
bool Script_RunGlobalCode();

// Runs script `index` (or index - 100,000) for engine code. A missing script answers false and
// runs nothing; a script with empty bytecode answers true and runs nothing. The arguments become
// the interpreter's current arguments for the run and are released (left undefined) afterwards,
// also when a runtime error ends the run, which goes on to the caller. A script without code but
// with a native routine has the routine called.
bool Script_Execute(int32_t index, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount, RValue* result,
                    ScriptArgumentRecord* arguments);

// Prints "Script_Free called with %d and global %d\n" (script count, global initialisation
// count) on ErrorConsole, then frees the scripts and the global initialisation code.
void Script_Free();
