#pragma once

#include <cstdint>
#include <span>

#include "script/values/value.h"

class CVObjectBase;

// Every script-visible engine function is a built-in: a native routine registered under its name
// in one table at start-up. Compiled code calls functions by index:
//   0 to 99,999        built-ins, by position in the table (registration order);
//   100,000 + n        script n (499,999: the script index is taken from the stack);
//   500,000 + n        extension function n.
// Nothing may rely on a built-in standing at a particular index: indexes follow the order in
// which the families' registrars run.
//
// Writing a family. Its routines live beside the code they drive, in builtins_FAMILY.cpp, with one
// table of `BuiltinRow` in registration order and a registrar that is one `Function_AddTable`
// call (`*_registrars.cpp`, or `register_*_functions.cpp` in src/data/); `InitVTLFunctions`
// (src/game/) calls the registrars in the engine's fixed order. Where one registrar interleaves
// the names of several families, it lives with its main family (or at the top, src/game/, when
// the families stand on several floors) and the routines stay in their own families' files. A
// routine is `BUILTIN(F_Name, needed)` (builtin_routine.h): it reads its arguments with the
// `ArgGet*` readers, refuses a wrong count with `Builtin_HasArguments` (argument_count.h) where it
// must, sets its result with the value helpers of script/values/value.h, and leaves on an error
// with `return ReportRuntimeError(...)`, or `return RValue_SetRealAndReport(result, -1, ...)` when
// it goes on with a default answer (a report returns while errors are being captured). No routine
// spells its own name: `CurrentBuiltinName` is set around every call. The whole table, in both
// package formats and Steam mode, stands in tests/game/builtin_order.golden, which
// tests/game/builtin_order_test.cpp checks every registration against (`KESTLE_WRITE_GOLDEN=1`
// writes it again after a deliberate change).
constexpr int32_t FUNCTION_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_SCRIPT_FROM_STACK = 499999;
constexpr int32_t FUNCTION_EXTENSION_BASE = 500000;

// The form of every built-in routine: it writes its result into `result`, which the caller has set
// to undefined. Self and other are the instance or struct the calling code runs for (game
// instances are objects of the same family). Routines are defined with `BUILTIN`
// (script/builtins/builtin_routine.h) and declared as `BuiltinRoutine name;`.
using BuiltinRoutine = void(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                            RValue* arguments);
using BuiltinFn = BuiltinRoutine*;

// One record of the table.
struct BuiltinFunction {
    char name[64]; // at most 63 bytes and the NUL
    BuiltinFn routine;
    int32_t argumentCount; // -1: any number; not checked at calls
    int32_t reserved;      // always -1
};
static_assert(sizeof(BuiltinFunction) == 80, "records are 80 bytes");

// When a row of a family's table is registered. A row whose condition does not hold leaves no
// record, so the names after it take lower indexes.
enum class BuiltinWhen : uint8_t {
    Always,
    NewerFormat,    // only for packages of the newer format
    NotInSteamMode, // left out in Steam mode
};

// One row of a family's table: the name scripts call, the routine, the argument count it is
// registered with (-1: any number; not checked at calls) and its condition.
struct BuiltinRow {
    const char* name;
    BuiltinFn routine;
    int32_t argumentCount;
    BuiltinWhen when = BuiltinWhen::Always;
};

// Adds a family's table with `Function_Add`, row after row, leaving out the rows whose condition
// does not hold for the run's package format and Steam mode (read when called). Every family's
// registrar is its table and this call.
void Function_AddTable(std::span<const BuiltinRow> table);

// Appends a record; the table grows by 500 records when full. A name registered twice makes two
// records, and lookups find the first. Longer names are cut to 63 bytes.
void Function_Add(const char* name, BuiltinFn routine, int32_t argumentCount);

// Whether the name names a function, and its index: the last script of that exact name, else an
// extension function of that name, else the first built-in of that name. A null or empty name and
// an unknown one give false and -1.
bool Function_Find(const char* name, int32_t* index);
// The index of the first built-in of that name (scripts and extensions aside); -1 for none.
int32_t Function_FindBuiltin(const char* name);

// The record's name, routine and argument count for an index of the table; any other index
// changes nothing.
void Function_GetInfo(int32_t index, const char** name, BuiltinFn* routine, int32_t* argumentCount);
// The record at a table index, or null.
const BuiltinFunction* Function_GetRecord(int32_t index);

// The argument count of an extension function for 500,000 and above; -1 for scripts; -100 for a
// negative index or one past the table; otherwise the record's.
int32_t Function_GetArgCount(int32_t index);

// The first record of that exact name gets the new routine; no record, no change.
void Function_Replace(const char* name, BuiltinFn routine);

// Frees the table; count and capacity become 0.
void Function_FreeTable();

// The number of registered built-in functions.
int32_t Function_GetCount();

// The name of the built-in that is running, which the argument readers quote in their messages.
// The interpreter sets it around every built-in call; "" outside any.
extern const char* CurrentBuiltinName;

// Sets the current built-in name for one scope and puts the previous one back.
class CurrentBuiltinScope {
public:
    explicit CurrentBuiltinScope(const char* name) : m_saved(CurrentBuiltinName) { CurrentBuiltinName = name; }
    ~CurrentBuiltinScope() { CurrentBuiltinName = m_saved; }
    CurrentBuiltinScope(const CurrentBuiltinScope&) = delete;
    CurrentBuiltinScope& operator=(const CurrentBuiltinScope&) = delete;

private:
    const char* m_saved;
};

// A routine for a name registered without code of its own to run (a test program's or the fuzz
// driver's stand-ins, so that packages naming it load): it raises the runtime error "<name> is
// not available yet" and leaves the result undefined.
BuiltinRoutine Function_NotAvailable;
