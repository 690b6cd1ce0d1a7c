#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "package_fixture.h"
#include "script/values/value.h"

class CVObjectBase;
class CCode;
struct RegisterLoopCounts;

// Running code in the interpreter's tests: packages are written in the engine's assembly, built,
// loaded as the engine loads them and prepared (which runs their global initialisation code).
// Their code reaches the test through built-ins registered here (before any package is loaded):
//
//   test_record (...)      records its arguments, the running call's argument count and
//                          arguments (`VM_CurrentArgumentCount`, `VM_CurrentArguments`) and self; returns undefined
//   test_countdown ()      true while the countdown set by the test is above 0, counting it down
//   test_fail ()           raises the runtime error "test failure"
//   test_call (f, ...)     calls the function value f with the other arguments (`Call_Method`),
//                          nesting an activation; returns its result
//   test_method ()         returns (a new reference to) the value the test put in `g_testMethod`
//   test_hold (value)      returns its argument
//   test_counter ()        the countdown's value, as a number
//   test_end_game ()       asks the game to end (pending room -100)
struct Recorded {
    std::vector<std::string> arguments;     // each argument described (see Describe)
    std::vector<std::string> callArguments; // the running script call's arguments described
    int32_t argumentCount = 0;              // VM_CurrentArgumentCount() during the call
    CVObjectBase* self = nullptr;
    CVObjectBase* selfPrototype = nullptr;
    intptr_t arrayOwner = 0; // the array owner the calling code had set
    int32_t localStackTop = 0; // the locals stack's top (slots of running calls)
};

extern std::vector<Recorded> g_records;
extern int64_t g_countdown;
extern RValue g_testMethod;

void RegisterTestBuiltins();

// "number 5", "string abc", "undefined", "int64 7", "bool 1", "int32 3", "object", "ref 100001",
// "ptr 0", "unset", ...
std::string Describe(const RValue& value);
// A value as the built-in tests compare it: "[1, \"x\", [0, 7]]"; numbers as %.15g, truths as true
// and false, texts in `quote`, then "ptr", "undefined" or "kind N".
std::string ShowValue(const RValue& value, char quote = '"');
// A member of a script object, read as script code reads it, described.
std::string DescribeMember(const RValue& object, const char* name);

// Assembly that pushes an int32 as a number value.
std::string PushNumber(int value);
// Assembly that calls test_record with the top `count` values and drops its result.
std::string Record(int count);

// A package built from source and loaded, with the consoles captured. `Prepare` runs the scripts'
// preparation (the global initialisation code); runtime errors leave it as exceptions.
class LoadedPackage {
public:
    explicit LoadedPackage(const std::string& source);
    bool Loaded() const { return m_loaded; }
    void Prepare();
    PackageFixture& Fixture() { return *m_fixture; }
    // The code of the script of that name; every script's code is made first (without running the
    // global initialisation code).
    CCode* ScriptCode(const char* name);
    // The error console's text.
    // Why the package did not build, or else what the load wrote on the error console.
    const std::string& Errors() { return m_buildError.empty() ? m_fixture->Consoles().Error() : m_buildError; }

private:
    // The debug-symbol file the source's debug section gave, read before any code is made; the
    // symbols are forgotten after the package (whose codes point into the file) is gone.
    struct DebugFile {
        std::vector<uint8_t> bytes;
        ~DebugFile();
    };
    DebugFile m_debug;
    std::unique_ptr<PackageFixture> m_fixture;
    bool m_loaded = false;
    std::string m_buildError;
};

// A package's text: each case's code (`code(case)`) and a script table naming each case's script
// `vtl_Script_` + its `name`.
template <typename Cases, typename Code>
std::string ScriptsPackageText(const Cases& cases, Code&& code) {
    std::string source;
    std::string scripts = "scripts {\n";
    for (const auto& c : cases) {
        source += code(c);
        scripts += std::string(" ") + c.name + " vtl_Script_" + c.name + "\n";
    }
    return source + scripts + "}\n";
}

// Runs the script's code with `self` as self and other, the records emptied first.
RValue RunScript(LoadedPackage& package, const char* script, CVObjectBase* self = nullptr);

// The script's result described, or "error: " and the message of the runtime error it raises.
std::string ScriptOutcome(LoadedPackage& package, const char* script);

// The script's outcome through the fast loop, checked (a test failure otherwise) to be the one the
// word-by-word loop's handlers alone give: the oracle for every fast form.
std::string FastOutcome(LoadedPackage& package, const char* script);

// The same with the branches counted: from a branch counter far from the pump's turn and from just
// below it (so that a loop's "b" or test is the pump's), the fast loop's outcome and the number of
// branches it counts are checked to be the handlers' alone, and the outcome the same from each.
std::string FastOutcomeFromEveryPumpTurn(LoadedPackage& package, const char* script);

// The register form switched on for the scope (programs are built as codes are prepared), put back
// after.
class RegisterFormOn {
public:
    RegisterFormOn();
    ~RegisterFormOn();
    RegisterFormOn(const RegisterFormOn&) = delete;
    RegisterFormOn& operator=(const RegisterFormOn&) = delete;

private:
    bool m_was;
};

// FastOutcomeFromEveryPumpTurn with the register form on: the outcome checked to be `outcome` (an
// error where it is null), the code to have a register program and the register loop to have run
// it. Returns the loop's counts from before the run.
RegisterLoopCounts ExpectRegisterLoopOutcome(LoadedPackage& package, const std::string& script, const char* outcome);

// What the interpreter leaves behind between runs: no frame, no pending call, no chunk in use, no
// locals counted for a running call.
struct InterpreterState {
    void* frame;
    int32_t callDepth;
    int32_t chunksInUse;
    RValue* arguments;
    int32_t argumentCount;
    int32_t liveObjects;
    int64_t localSlots;
    bool operator==(const InterpreterState&) const = default;
};
InterpreterState CaptureInterpreterState();
// The stack chunks that running code holds: those the pool has given out, less the spare that the
// last activation kept for the next one.
int32_t ChunksHeldByCode();
