/*
 * Checks the walk over the script calls that are running. Small script packages call the native
 * function test_levels, which walks the levels at that moment and appends what it saw, as plain
 * text, to g_walks; the test then compares that record with the levels it expects, innermost
 * first. The header marker noted beside each walk tells which form of call was really made, so a
 * case cannot pass by taking another path. The native functions are registered before a package is
 * loaded, and g_walks is cleared before each run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "script/builtins/builtin_functions.h"
#include "script/calls/scripts.h"
#include "script/structs/method_values.h"
#include "script/calls/variable_names.h"
#include "script/debug/call_levels.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_local_slots.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_execute.h"
#include "support/vm_fixture.h"

namespace {

// One level as the walk gave it: the code's name, who self and other are, the arguments and the
// locals ("name=value", sorted).
struct Level {
    // The code's name, then " in activation N" when N is above 0, then " (own)" when the walk
    // flags the level as the activation's call.
    std::string code;
    std::string self;
    std::string other;
    std::vector<std::string> arguments;
    // Sorted, so that a comparison does not depend on the order in which the locals are visited.
    std::vector<std::string> locals;
    bool operator==(const Level&) const = default;
};

// GoogleTest finds this function by the argument's type and prints a failed comparison as readable
// levels.
void PrintTo(const Level& level, std::ostream* out) {
    *out << level.code << " self " << level.self << " other " << level.other << " arguments";
    for (const std::string& argument : level.arguments) *out << " [" << argument << "]";
    *out << " locals";
    for (const std::string& local : level.locals) *out << " [" << local << "]";
}

// One entry for each call of test_levels. The tests expect exactly one after a run, so a script
// that called it twice or not at all fails.
std::vector<std::vector<Level>> g_walks;
std::vector<uint16_t> g_markers; // the innermost call's header, as each walk began
CVObjectBase* g_self = nullptr;
CVObjectBase* g_withStruct = nullptr;

// Null is asked about first: outside the first test g_self and g_withStruct are null too, and a
// missing object would otherwise read as "self".
std::string Who(const CVObjectBase* object) {
    if (object == nullptr) return "none";
    if (object == g_self) return "self";
    if (object == g_withStruct) return "with";
    return "other object";
}

// Runs as a function called by script code, since it reads the current frame's header. The lambdas
// capture nothing, so the lists they fill travel through the void pointers. It leaves its result
// alone, and the scripts discard it with popz.v.
void TestLevels(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    std::vector<Level> walk;
    g_markers.push_back(g_VM.CurrentVMFrame->header->marker);
    VM_WalkCallLevels(
        [](const CallLevelState& state, void* context) {
            // Code without a name becomes an empty text, as a std::string must not be built from
            // null.
            std::string code = VM_CodeName(state.code) != nullptr ? VM_CodeName(state.code) : "";
            if (state.activation > 0) code += " in activation " + std::to_string(state.activation);
            if (state.activationCall) code += " (own)";
            Level level{code, Who(state.self), Who(state.other), {}, {}};
            for (int32_t i = 0; i < state.argumentCount; ++i) level.arguments.push_back(Describe(state.arguments[i]));
            CallLevel_VisitLocals(
                state,
                [](int32_t id, const RValue* value, void* locals) {
                    static_cast<std::vector<std::string>*>(locals)->push_back(std::string(Variable_GetName(0, id)) +
                                                                              "=" + Describe(*value));
                },
                &level.locals);
            std::sort(level.locals.begin(), level.locals.end());
            static_cast<std::vector<Level>*>(context)->push_back(level);
            return true;
        },
        &walk);
    g_walks.push_back(walk);
}

// Called for its effect alone: the frame's locals move from their slots into an object, and the
// returned value is not used. A case calls it in main or in the callee, depending on whose locals
// should be found there.
void TestToObject(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { VM_FrameLocals(g_VM.CurrentVMFrame); }

// Gives the script the struct that pushenv enters. The test holds it by a root, and the value is
// filled in directly.
void TestWithStruct(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    result->kind = KIND_OBJECT;
    result->obj = g_withStruct;
}

// The callee's arguments are 1 and 2; main keeps m = 7 (in a slot, or in its object after
// test_to_object) and calls it with them.
const char kMain[] = "code vtl_Script_main {\n"
                     "    push.i.e 7\n    conv.i.v\n    pop.v.v local.m\n"
                     "PRELUDE"
                     "    push.i.e 2\n    conv.i.v\n    push.i.e 1\n    conv.i.v\n"
                     "    call callee 2\n    popz.v\n    push.l.v m\n    ret.v\n}\n";

// Puts the prelude after m is stored and before the arguments are pushed, so test_to_object finds
// m already set. An empty prelude just removes the seven letters of the placeholder.
std::string Main(const std::string& prelude) {
    std::string main = kMain;
    main.replace(main.find("PRELUDE"), 7, prelude);
    return main;
}

// Each form of call, from the fast loop and (every call full) from the debugger's loop: each
// level shows its own code, self, other, arguments and locals, wherever the interpreter keeps them.
TEST(CallLevels, EachLevelShowsItsOwnStateWhateverFormOfCallMadeIt) {
    const std::vector<std::string> mainLocals{"m=number 7"};
    // The same in every case, since main is the caller each time. It lacks "(own)", which the
    // expected lists put on the innermost level of each activation.
    const Level mainLevel{"vtl_Script_main", "self", "self", {}, mainLocals};
    const struct {
        const char* what;
        // The rest of the callee's code block, from its attributes on; the test puts "code
        // vtl_Script_callee " before it.
        std::string callee;
        std::string prelude;
        uint16_t marker; // outside the debugger's loop
        // Innermost first. Main pushes 2 and then 1, so argument 0 is 1 and argument 1 is 2: a
        // callee that stores argscope.1 in x shows "x=number 2".
        std::vector<Level> expected;
    } cases[] = {
        {"a short call: the callee names no local and shows none",
         "arguments=2 flags=4 {\n call test_levels 0\n popz.v\n push.v argscope.0\n ret.v\n}\n", "", kShortCallMarker,
         {{"vtl_Script_callee (own)", "self", "self", {"number 1", "number 2"}, {}}, mainLevel}},
        {"a slot call: the callee's locals in slots above its caller's",
         "arguments=2 locals=1 {\n push.v argscope.1\n pop.v.v local.x\n call test_levels 0\n popz.v\n"
         " push.l.v x\n ret.v\n}\n",
         "", kSlotCallMarker,
         {{"vtl_Script_callee (own)", "self", "self", {"number 1", "number 2"}, {"x=number 2"}}, mainLevel}},
        {"a full call: the caller's locals in their object",
         "arguments=2 locals=1 {\n push.v argscope.1\n pop.v.v local.x\n call test_levels 0\n popz.v\n"
         " push.l.v x\n ret.v\n}\n",
         "    call test_to_object 0\n    popz.v\n", kCallHeaderMarker,
         {{"vtl_Script_callee (own)", "self", "self", {"number 1", "number 2"}, {"x=number 2"}}, mainLevel}},
        {"the callee's own locals in their object",
         "arguments=2 locals=1 {\n push.v argscope.0\n pop.v.v local.x\n call test_to_object 0\n popz.v\n"
         " call test_levels 0\n popz.v\n push.l.v x\n ret.v\n}\n",
         "", kSlotCallMarker,
         {{"vtl_Script_callee (own)", "self", "self", {"number 1", "number 2"}, {"x=number 1"}}, mainLevel}},
        {"a with-block: self is the struct, other its caller's self",
         "arguments=2 locals=1 {\n push.v argscope.1\n pop.v.v local.x\n call test_with_struct 0\n"
         " pushenv struct end\nbody:\n call test_levels 0\n popz.v\nend:\n popenv body\n push.l.v x\n ret.v\n}\n",
         "", kCallHeaderMarker,
         {{"vtl_Script_callee (own)", "with", "self", {"number 1", "number 2"}, {"x=number 2"}}, mainLevel}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // (The engine's built-ins first, which a package that went took along: the test's join them.)
        RegisterTestBuiltins();
        // Added only when missing, because earlier rounds and tests may have registered the names
        // already.
        if (int32_t index; !Function_Find("test_levels", &index)) {
            Function_Add("test_levels", TestLevels, 0);
            Function_Add("test_to_object", TestToObject, 0);
            Function_Add("test_with_struct", TestWithStruct, 0);
        }
        LoadedPackage package("code vtl_Script_callee " + c.callee + Main(c.prelude) +
                              "scripts {\n main vtl_Script_main\n callee vtl_Script_callee\n}\n");
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        g_self = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        g_withStruct = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        // Only C++ globals point at the two structs, so they are rooted for as long as the scripts
        // run.
        GC_PushRoot(g_self);
        GC_PushRoot(g_withStruct);
        // (A first run prepares the callee's code: its first call is the handler's, a full or slot one.)
        for (const int run : {0, 1, 2}) {
            const bool debugger = run == 2;
            g_walks.clear();
            g_markers.clear();
            // The loop is chosen for this one run and set back right after it, so that neither the
            // next run nor another test inherits the debugger's loop.
            VM_SetWordLoop(debugger);
            RValue result = RunScript(package, "main", g_self);
            VM_SetWordLoop(false);
            // Main reads m again after the call, so 7 also shows that its local came through the
            // call and the walk unharmed.
            EXPECT_EQ(Describe(result), "number 7");
            RValue_SetUndefined(&result);
            ASSERT_EQ(g_walks.size(), 1u);
            EXPECT_EQ(g_walks[0], c.expected) << "debugger " << debugger;
            if (run > 0) {
                // The debugger's loop makes every call a full one, so there the marker is the full
                // call's whatever the case names. Run 0 is left out because the callee's first
                // call may take another form.
                EXPECT_EQ(g_markers, std::vector<uint16_t>{debugger ? kCallHeaderMarker : c.marker});
            }
        }
        // Matches the two pushes above. The globals are cleared afterwards so that Who cannot
        // match a struct from an earlier round.
        GC_PopRoots(2);
        g_self = nullptr;
        g_withStruct = nullptr;
    }
    // Every run has unwound completely: no frame is left as the current one.
    EXPECT_EQ(g_VM.CurrentVMFrame, nullptr);
}

// A script that calls a script that calls a script: three levels, innermost first, each with its
// own arguments and locals, the outermost the activation's own.
TEST(CallLevels, ThreeLevelsInnermostFirst) {
    RegisterTestBuiltins();
    if (int32_t index; !Function_Find("test_levels", &index)) {
        Function_Add("test_levels", TestLevels, 0);
        Function_Add("test_to_object", TestToObject, 0);
        Function_Add("test_with_struct", TestWithStruct, 0);
    }
    // Main calls mid with 3 and 4; mid keeps 3 in y and passes 4 on to inner. Every level
    // therefore has values of its own, and a mix-up between neighbours would show.
    LoadedPackage package(
        "code vtl_Script_inner arguments=1 flags=4 {\n call test_levels 0\n popz.v\n push.v argscope.0\n ret.v\n}\n"
        "code vtl_Script_mid arguments=2 locals=1 {\n push.v argscope.0\n pop.v.v local.y\n push.v argscope.1\n"
        " call inner 1\n popz.v\n push.l.v y\n ret.v\n}\n"
        "code vtl_Script_main {\n push.i.e 7\n conv.i.v\n pop.v.v local.m\n push.i.e 4\n conv.i.v\n"
        " push.i.e 3\n conv.i.v\n call mid 2\n popz.v\n push.l.v m\n ret.v\n}\n"
        "scripts {\n main vtl_Script_main\n mid vtl_Script_mid\n inner vtl_Script_inner\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    // The scripts run without a self here, so both objects read "none".
    const std::vector<Level> expected{{"vtl_Script_inner (own)", "none", "none", {"number 4"}, {}},
                                      {"vtl_Script_mid", "none", "none", {"number 3", "number 4"}, {"y=number 3"}},
                                      {"vtl_Script_main", "none", "none", {}, {"m=number 7"}}};
    // Twice in the fast loop, as the first run also prepares the code, then once in the debugger's
    // loop.
    for (const bool debugger : {false, false, true}) {
        g_walks.clear();
        VM_SetWordLoop(debugger);
        RValue result = RunScript(package, "main");
        VM_SetWordLoop(false);
        EXPECT_EQ(Describe(result), "number 7");
        RValue_SetUndefined(&result);
        ASSERT_EQ(g_walks.size(), 1u);
        EXPECT_EQ(g_walks[0], expected) << "debugger " << debugger;
    }
}

// Native code that runs script code starts an activation of its own: the walk goes on into the
// one that was running, whose level the native call interrupted.
TEST(CallLevels, ANestedActivationFollowsTheOneItInterrupted) {
    RegisterTestBuiltins();
    if (int32_t index; !Function_Find("test_levels", &index)) {
        Function_Add("test_levels", TestLevels, 0);
        Function_Add("test_to_object", TestToObject, 0);
        Function_Add("test_with_struct", TestWithStruct, 0);
    }
    // Main pushes 5 and then the method from test_method, and test_call runs that method with 5.
    // Inner is thus started by native code, not by a call instruction in main.
    LoadedPackage package(
        "code vtl_Script_inner arguments=1 locals=1 {\n push.v argscope.0\n pop.v.v local.z\n call test_levels 0\n"
        " popz.v\n push.l.v z\n ret.v\n}\n"
        "code vtl_Script_main {\n push.i.e 7\n conv.i.v\n pop.v.v local.m\n push.i.e 5\n conv.i.v\n"
        " call test_method 0\n call test_call 2\n popz.v\n push.l.v m\n ret.v\n}\n"
        "scripts {\n main vtl_Script_main\n inner vtl_Script_inner\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("inner");
    // The method is built from the script's index above FUNCTION_SCRIPT_BASE. It has to be in
    // place before main runs and asks for it.
    ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, FUNCTION_SCRIPT_BASE + Script_Find("inner"), nullptr));
    g_walks.clear();
    RValue result = RunScript(package, "main");
    EXPECT_EQ(Describe(result), "number 7");
    RValue_SetUndefined(&result);
    // g_testMethod is a global that outlives the test, so its value is released here by hand.
    RValue_SetUndefined(&g_testMethod);
    ASSERT_EQ(g_walks.size(), 1u);
    // Activations count outwards from the running one: inner is in activation 0, which is not
    // printed, and the interrupted main in 1. Each is the innermost level of its activation, so
    // both carry "(own)".
    const std::vector<Level> expected{{"vtl_Script_inner (own)", "none", "none", {"number 5"}, {"z=number 5"}},
                                      {"vtl_Script_main in activation 1 (own)", "none", "none", {}, {"m=number 7"}}};
    EXPECT_EQ(g_walks[0], expected);
}

} // namespace
