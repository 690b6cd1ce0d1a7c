/*
 * Builds a package from source text, loads it and runs its scripts on the interpreter, turning
 * results and runtime errors into text that tests can compare. Built-ins registered here share
 * g_records, g_countdown and g_testMethod with the tests, which set the last two before a run and
 * read the first after it. RunScript is the base: ScriptOutcome adds the catching of errors, and
 * the fast variants run a script with the word loop off and on and expect the same text.
 * CaptureInterpreterState supplies figures to compare around a run.
 */
#include "vm_fixture.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "foundation/memory/memory_pool.h"
#include "foundation/run/run_state.h"
#include "packbuilder/source.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/access_state.h"
#include "script/calls/call_method.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/object_base.h"
#include "script/package/debug_symbols.h"
#include "script/script_hooks.h"
#include "script/structs/object_model.h"
#include "script/values/ref_string.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/debug_step.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_execute.h"
#include "support/scope_end.h"

// Holds the records of the latest run, as RunScript empties it at its start.
std::vector<Recorded> g_records;
int64_t g_countdown = 0;
RValue g_testMethod = {{0.0}, 0, KIND_UNDEFINED};

namespace {

// Notes both the arguments passed to this call and those of the code that makes it. They are
// stored as text, so later changes to the values do not show and no reference keeps an object
// alive.
void TestRecord(RValue*, CVObjectBase* self, CVObjectBase*, int32_t count, RValue* arguments) {
    Recorded record;
    for (int32_t i = 0; i < count; ++i) record.arguments.push_back(Describe(arguments[i]));
    for (int32_t i = 0; i < VM_CurrentArgumentCount(); ++i)
        record.callArguments.push_back(Describe(VM_CurrentArguments()[i]));
    record.argumentCount = VM_CurrentArgumentCount();
    record.self = self;
    record.selfPrototype = self != nullptr ? self->m_prototype : nullptr;
    record.arrayOwner = g_Access.CurrentArrayOwner;
    record.localStackTop = g_VM.LocalStackTop;
    g_records.push_back(record);
}

void TestCountdown(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    // Counts down even when it answers false: from 2 the answers are true, true, false, and
    // g_countdown is left at -1.
    result->real = g_countdown-- > 0 ? 1.0 : 0.0;
    result->kind = KIND_BOOL;
}

void TestFail(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { ReportRuntimeError("test failure"); }

// Argument 0 is the method and the rest are its arguments, so three arguments here make a call
// with two. At least the method must be given.
void TestCall(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t count, RValue* arguments) {
    std::vector<RValue*> pointers;
    for (int32_t i = 1; i < count; ++i) pointers.push_back(&arguments[i]);
    Call_Method(self, other, result, count - 1, &arguments[0], pointers.data());
}

void TestMethod(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { RValue_Assign(result, &g_testMethod); }

// Hands its argument back as the result, which takes a reference of its own to the value.
void TestHold(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    if (count > 0) RValue_Assign(result, &arguments[0]);
}

void TestCounter(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    result->real = static_cast<double>(g_countdown);
    result->kind = KIND_NUMBER;
}

// Only asks for the end by setting the pending room; the script itself goes on after the call.
void TestEndGame(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { g_Run.PendingRoom = ROOM_GAME_END; }

} // namespace

void RegisterTestBuiltins() {
    RegisterFixtureBuiltins();
    int32_t index;
    // Each LoadedPackage registers again, so one name stands for the whole set: if it is found,
    // the others are there too.
    if (Function_Find("test_record", &index)) return;
    Function_Add("test_record", TestRecord, -1);
    Function_Add("test_countdown", TestCountdown, 0);
    Function_Add("test_fail", TestFail, 0);
    Function_Add("test_call", TestCall, -1);
    Function_Add("test_method", TestMethod, 0);
    Function_Add("test_hold", TestHold, 1);
    Function_Add("test_counter", TestCounter, 0);
    Function_Add("test_end_game", TestEndGame, 0);
}

std::string PushNumber(int value) { return "push.i.e " + std::to_string(value) + "\nconv.i.v\n"; }

// Takes `count` values already pushed, and pops the call's result so that the stack is left even.
std::string Record(int count) { return "call test_record " + std::to_string(count) + "\npopz.v\n"; }

// `self` serves as both self and other. The result belongs to the caller, who has to release it as
// ScriptOutcome does; a runtime error passes through as an exception.
RValue RunScript(LoadedPackage& package, const char* script, CVObjectBase* self) {
    g_records.clear();
    RValue result{};
    RValue_InitUndefined(&result);
    Code_Execute(self, self, package.ScriptCode(script), &result, false);
    return result;
}

std::string ScriptOutcome(LoadedPackage& package, const char* script) {
    try {
        RValue result = RunScript(package, script);
        std::string outcome = Describe(result);
        // Released once its text is made, so that the result does not keep objects alive into a
        // later count.
        RValue_SetUndefined(&result);
        return outcome;
    } catch (const CVVTLException& error) {
        return std::string("error: ") + error.Message();
    }
}

// The script runs twice, and the second run starts from whatever the first left in globals or
// g_countdown, so it must give the same outcome again from there. Afterwards g_records holds the
// second run's records.
std::string FastOutcome(LoadedPackage& package, const char* script) {
    VM_SetWordLoop(false);
    const std::string fast = ScriptOutcome(package, script);
    VM_SetWordLoop(true);
    const std::string handled = ScriptOutcome(package, script);
    VM_SetWordLoop(false);
    EXPECT_EQ(fast, handled) << script;
    return fast;
}

namespace {
int g_messagePumps = 0;
void CountMessagePump() { ++g_messagePumps; }
} // namespace

std::string FastOutcomeFromEveryPumpTurn(LoadedPackage& package, const char* script) {
    // The pump is counted too: a form that took the pump's branch itself would count the branch
    // and give the same outcome, yet leave the window's messages waiting.
    void (*const installed)() = ScriptHooks_Get().serviceMessages;
    ScriptHooks_SetMessagePump(CountMessagePump);
    // Puts the earlier pump back however this function is left, an exception included.
    const AtScopeEnd restore([installed] { ScriptHooks_SetMessagePump(installed); });
    std::string first;
    // The last two starts are 4090 and 4091, five and four short of 0xFFF, so the counter passes
    // that point at a different branch of the script. With both loop settings this makes six runs.
    for (const uint32_t from : {0x100u, 0xFFFu - 5u, 0xFFFu - 4u}) {
        std::string outcomes[2];
        uint32_t branches[2];
        int pumps[2];
        for (const bool handlers : {false, true}) {
            VM_SetWordLoop(handlers);
            // Set before each run, so that both settings start from the same count; the unsigned
            // difference below stays right even if the counter wraps.
            g_VM.BranchCounter = from;
            g_messagePumps = 0;
            outcomes[handlers] = ScriptOutcome(package, script);
            branches[handlers] = g_VM.BranchCounter - from;
            pumps[handlers] = g_messagePumps;
        }
        VM_SetWordLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[1]) << script << " from " << from;
        EXPECT_EQ(branches[0], branches[1]) << script << " from " << from;
        EXPECT_EQ(pumps[0], pumps[1]) << script << " from " << from;
        // An outcome is never empty text, so empty means not yet set: the first start's outcome is
        // what the later ones must equal.
        if (first.empty()) first = outcomes[0];
        EXPECT_EQ(outcomes[0], first) << script << " from " << from;
    }
    return first;
}

// The earlier setting is read before it is changed and put back at the end, so these objects can
// be nested.
RegisterFormOn::RegisterFormOn() : m_was(VM_RegisterFormOn()) { VM_SetRegisterForm(true); }

RegisterFormOn::~RegisterFormOn() { VM_SetRegisterForm(m_was); }

// A null `outcome` accepts any runtime error. The counts returned are those from before the runs,
// so that the caller can take further differences from them.
RegisterLoopCounts ExpectRegisterLoopOutcome(LoadedPackage& package, const std::string& script, const char* outcome) {
    const RegisterLoopCounts before = VM_RegisterLoopCounts();
    const std::string got = FastOutcomeFromEveryPumpTurn(package, script.c_str());
    if (outcome != nullptr) {
        EXPECT_EQ(got, outcome);
    } else {
        // Searching back from position 0 can match only there, so this tests the prefix that
        // ScriptOutcome gives to errors.
        EXPECT_EQ(got.rfind("error: ", 0), 0u) << got;
    }
    const CCode* const code = package.ScriptCode(script.c_str());
    EXPECT_TRUE(code != nullptr && code->m_bytecode->m_registerProgram != nullptr) << "a register program";
    // Equal outcomes alone would not show which loop ran; the growing count shows that the
    // register loop was entered.
    EXPECT_GT(VM_RegisterLoopCounts().entries, before.entries) << "the register loop ran the code";
    return before;
}

// Shows a value without its kind, arrays item by item: 1, true and "a" with a single quote as
// `quote` give [1, true, 'a']. Integer kinds are not spelled out and show as the number of their
// kind.
std::string ShowValue(const RValue& value, char quote) {
    char text[64];
    switch (RValue_Kind(&value)) {
    case KIND_NUMBER:
        std::snprintf(text, sizeof text, "%.15g", value.real);
        return text;
    case KIND_BOOL:
        return value.real != 0 ? "true" : "false";
    case KIND_STRING:
        return quote + std::string(value.str != nullptr && value.str->text != nullptr ? value.str->text : "") + quote;
    case KIND_UNDEFINED:
        return "undefined";
    case KIND_PTR:
        return "ptr";
    case KIND_ARRAY: {
        std::string shown = "[";
        // A null array shows as [], like an empty one.
        for (int32_t i = 0; value.arr != nullptr && i < value.arr->m_length; ++i)
            shown += (i > 0 ? ", " : "") + ShowValue(value.arr->m_items[i], quote);
        return shown + "]";
    }
    default:
        return "kind " + std::to_string(RValue_Kind(&value));
    }
}

// `object` must hold an object, as its pointer is used without a look at the kind. The member is
// released once described.
std::string DescribeMember(const RValue& object, const char* name) {
    RValue member{};
    RValue_InitUndefined(&member);
    JS_GetValue(object.obj, &member, name);
    std::string text = Describe(member);
    RValue_SetUndefined(&member);
    return text;
}

// Puts the kind before the value, so that "number 3" and "int64 3" differ and the comparisons of
// outcomes cover the kind too. An array shows only the number of its kind, not its items.
std::string Describe(const RValue& value) {
    char text[64];
    switch (RValue_Kind(&value)) {
    case KIND_NUMBER:
        std::snprintf(text, sizeof text, "number %.15g", value.real);
        return text;
    case KIND_STRING:
        return std::string("string ") + (value.str != nullptr && value.str->text != nullptr ? value.str->text : "(null)");
    case KIND_UNDEFINED:
        return "undefined";
    case KIND_INT32:
        std::snprintf(text, sizeof text, "int32 %d", value.i32);
        return text;
    case KIND_INT64:
        std::snprintf(text, sizeof text, "int64 %" PRId64, value.i64);
        return text;
    case KIND_BOOL:
        std::snprintf(text, sizeof text, "bool %g", value.real);
        return text;
    case KIND_OBJECT:
        return "object";
    case KIND_REF:
        std::snprintf(text, sizeof text, "ref %d", value.i32);
        return text;
    case KIND_PTR:
        std::snprintf(text, sizeof text, "ptr %" PRIxPTR, reinterpret_cast<uintptr_t>(value.ptr));
        return text;
    case KIND_UNSET:
        return "unset";
    default:
        std::snprintf(text, sizeof text, "kind %u", RValue_Kind(&value));
        return text;
    }
}

LoadedPackage::LoadedPackage(const std::string& source) {
    RegisterTestBuiltins();
    packbuilder::BuildResult built = packbuilder::BuildFromSource(source);
    // Made even when the build failed, so m_fixture is always set; Load is then skipped and
    // m_loaded stays false.
    m_fixture = std::make_unique<PackageFixture>(built.bytes);
    m_buildError = built.error;
    m_loaded = built.Ok() && m_fixture->Load();
    if (m_loaded && !built.debugBytes.empty()) {
        // Kept in the member before reading, so that the symbols are read from bytes that outlive
        // this constructor.
        m_debug.bytes = built.debugBytes;
        m_loaded = DebugSymbols_Read(m_debug.bytes.data(), static_cast<uint32_t>(m_debug.bytes.size()), false);
    }
}

LoadedPackage::DebugFile::~DebugFile() {
    // Bytes present mean that a read was tried. The symbols are freed here, before the bytes
    // themselves go.
    if (!bytes.empty()) DebugSymbols_Free();
}

void LoadedPackage::Prepare() { Script_Prepare(); }

CCode* LoadedPackage::ScriptCode(const char* name) {
    // Every script gets its code, as preparing does, without running the initialisation code.
    for (int32_t i = 0; i < Script_Count(); ++i) {
        CScript* script = Script_GetScript(i);
        // Code made earlier is kept, so repeated calls give the same CCode. All scripts are filled
        // in, not just the one asked for, as it may call the others.
        if (script != nullptr && script->m_code == nullptr) script->m_code = new CCode(script->m_codeId, 0);
    }
    CScript* script = Script_GetScript(Script_Find(name));
    return script != nullptr ? script->m_code : nullptr;
}

namespace {

// A runtime error leaves its struct to the collector: the struct, its prototype, the prototype's
// "toString" function and the "stacktrace" array, four objects in all.
int32_t ErrorStructObjects() {
    int32_t count = 0;
    for (int32_t slot = 0; slot < GC_GetTableCapacity(); ++slot) {
        const CVObjectBase* object = GC_GetTableObject(slot);
        // Errors are known by their class name; two of them still in the table count as 8 objects.
        if (object != nullptr && object->m_className != nullptr && std::strcmp(object->m_className, "CVVTLException") == 0)
            count += 4;
    }
    return count;
}

} // namespace

int32_t ChunksHeldByCode() {
    int32_t held = VMStack_Pool()->InUseCount();
#if !KESTLE_MM_MALLOC
    // The spare chunk counts as in use in the pool, but no running code holds it.
    if (g_VM.SpareChunk != nullptr) --held;
#endif
    return held;
}

// Error structs are taken out of the object count, so that a run that failed can compare equal to
// the state before it: 100 objects before, 104 after with one error struct, still gives 100.
InterpreterState CaptureInterpreterState() {
    return InterpreterState{g_VM.CurrentVMFrame, VM_CallDepth(), ChunksHeldByCode(), VM_CurrentArguments(),
                            VM_CurrentArgumentCount(),
                            GC_GetLiveObjectCount() - ErrorStructObjects(), g_VM.LocalSlots};
}
