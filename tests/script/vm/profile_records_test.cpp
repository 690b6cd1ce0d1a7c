#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/profiler.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_entry.h"
#include "script/vm/calls/vm_call_entry.h"
#include "script/vm/debug_step.h"
#include "script/vm/register/register_loop.h"
#include "support/profiler_session.h"
#include "support/vm_fixture.h"

namespace {

// outer calls inner twice, inner calls a built-in; failing calls inner, then a script whose
// built-in raises a runtime error that leaves both script calls and the activation; keeper calls
// a script that keeps a local of its own (the call that writes the short header and keeps its
// locals in slots) twice.
std::string ProfiledSource() {
    return "code vtl_Script_inner {\n"
           "    push.i.e 1\n"
           "    conv.i.v\n"
           "    call test_hold 1\n"
           "    ret.v\n"
           "}\n"
           "code vtl_Script_outer {\n"
           "    call inner 0\n"
           "    popz.v\n"
           "    call inner 0\n"
           "    ret.v\n"
           "}\n"
           "code vtl_Script_raises {\n"
           "    call test_fail 0\n"
           "    ret.v\n"
           "}\n"
           "code vtl_Script_failing {\n"
           "    call inner 0\n"
           "    popz.v\n"
           "    call raises 0\n"
           "    ret.v\n"
           "}\n"
           "code vtl_Script_holder locals=1 {\n"
           "    push.i.e 2\n"
           "    conv.i.v\n"
           "    pop.v.v local.x\n"
           "    push.l.v x\n"
           "    call test_hold 1\n"
           "    ret.v\n"
           "}\n"
           "code vtl_Script_keeper {\n"
           "    call holder 0\n"
           "    popz.v\n"
           "    call holder 0\n"
           "    ret.v\n"
           "}\n"
           "scripts {\n"
           "    inner vtl_Script_inner\n"
           "    holder vtl_Script_holder\n"
           "    keeper vtl_Script_keeper\n"
           "    outer vtl_Script_outer\n"
           "    raises vtl_Script_raises\n"
           "    failing vtl_Script_failing\n"
           "}\n";
}

uint32_t ProfiledCodeKey(LoadedPackage& package, const char* script) {
    return Profile_Key(PROFILE_CODE, static_cast<uint32_t>(package.ScriptCode(script)->m_codeIndex));
}

uint32_t ProfiledBuiltinKey(const char* name) {
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    return Profile_Key(PROFILE_BUILTIN, static_cast<uint32_t>(index));
}

// The child of a node with the key, or -1.
int32_t ProfiledChild(int32_t parent, uint32_t key) {
    const ProfilerState& state = CProfiler::State();
    for (int32_t child = state.nodes[parent].firstChild; child >= 0; child = state.nodes[child].nextSibling)
        if (state.nodes[child].key == key) return child;
    return -1;
}

// test_profile (what): 1 starts the profiler (capture on and a frame's begin, which empties the
// open records), 0 stops it (capture off); anything else does nothing. While `g_profileSwitches` is
// false, nothing at all.
bool g_profileSwitches = false;
void TestProfile(RValue*, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    if (!g_profileSwitches || count < 1) return;
    if (arguments[0].real == 1.0) {
        CProfiler::SetCapture(true);
        CProfiler::BeginFrame();
    } else if (arguments[0].real == 0.0) {
        CProfiler::SetCapture(false);
    }
}

// The tree below `node` as "name calls (children)", siblings in order.
std::string DescribeProfile(const std::map<uint32_t, std::string>& names, int32_t node) {
    const ProfilerState& state = CProfiler::State();
    std::string text;
    for (int32_t child = state.nodes[node].firstChild; child >= 0; child = state.nodes[child].nextSibling) {
        const auto named = names.find(state.nodes[child].key);
        text += (text.empty() ? "" : " ") + (named != names.end() ? named->second : std::string("?")) + " " +
                std::to_string(state.nodes[child].calls);
        if (state.nodes[child].firstChild >= 0) text += " (" + DescribeProfile(names, child) + ")";
    }
    return text;
}

} // namespace

// The profiler starting and stopping inside script calls of every way the interpreter makes them
// (the fast loop's short, slot and full calls, a slot call with locals, the handler's call that
// pads its arguments), nested and not: a call made while it runs is recorded and its return closes
// the record; a call made before it started opens none, and its return closes none (a frame's
// begin emptied the open records, so there is none to close); a call made while it ran that returns
// after it stopped closes nothing, and stays open. The fast loop gives the handlers' profile. What
// it catches: a fast call made while the profiler runs, for want of the stamp moving on as it
// starts (or of the call step asking): the callee's record missing, the built-in's under the root;
// a handler's slot call while it runs, whose fast return closes nothing: a count of 0 and records
// left open; a record opened twice (the frame switch and the handler both): the callee under
// itself; a return closing one after the stop, or twice: counts off and the stack unbalanced.
TEST(ProfileRecords, CallsOfEveryWayCrossingTheProfilersStartAndStopAreRecordedAsTheHandlersRecordThem) {
#if defined(KESTLE_NO_PROFILER_HOOKS)
    GTEST_SKIP() << "built without the profiler's record sites";
#endif
    // Each way's callee w calls test_profile with its argument and returns 1; nest, of the same
    // way, calls w.
    const struct {
        const char* name;
        int declared;
        VMQuickCallWay way;
        const char* code; // its head, before the call
    } ways[] = {
        {"short", 1, kQuickCallShort, "arguments=1 flags=4 {\n"},
        {"slot", 1, kQuickCallSlot, "arguments=1 flags=4 {\n push.v argscope.0\n pop.v.v global.g\n"},
        {"slot_locals", 1, kQuickCallSlotLocals,
         "arguments=1 locals=1 {\n push.v argscope.0\n pop.v.v local.x\n"},
        {"full", 1, kQuickCallFull,
         "arguments=1 flags=4 {\n push.i -1\n pushenv end\nbody:\nend:\n popenv body\n"},
        {"padded", 2, kQuickCallShort, "arguments=2 flags=4 {\n"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const auto callee = [&](const std::string& name, const std::string& target) {
            return "code vtl_Script_" + name + " " + way.code + " push.v argscope.0\n call " + target +
                   " 1\n popz.v\n push.i.e 1\n conv.i.v\n ret.v\n}\n";
        };
        std::string main = "code vtl_Script_main {\n";
        for (const auto& [script, what] : std::initializer_list<std::pair<const char*, int>>{
                 {"w", 1}, {"w", 5}, {"w", 0}, {"w", 5}, {"nest", 1}, {"nest", 0}, {"w", 1}, {"w", 5}})
            main += PushNumber(what) + " call " + script + " 1\n popz.v\n";
        main += PushNumber(2) + " ret.v\n}\n";
        RegisterTestBuiltins();
        if (int32_t index; !Function_Find("test_profile", &index)) Function_Add("test_profile", TestProfile, 1);
        LoadedPackage package(callee("w", "test_profile") + callee("nest", "w") + main +
                              "scripts {\n w vtl_Script_w\n nest vtl_Script_nest\n main vtl_Script_main\n}\n");
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        // (A first run prepares the callees: the next run's calls are the way's from the first.)
        EXPECT_EQ(ScriptOutcome(package, "main"), "number 2");
        EXPECT_EQ(VM_QuickCallWay(package.ScriptCode("w")), way.way);
        EXPECT_EQ(package.ScriptCode("w")->m_arguments, way.declared);
        const std::map<uint32_t, std::string> names = {{ProfiledCodeKey(package, "w"), "w"},
                                                       {ProfiledCodeKey(package, "nest"), "nest"},
                                                       {ProfiledCodeKey(package, "main"), "main"},
                                                       {ProfiledBuiltinKey("test_profile"), "test_profile"}};
        for (const bool handlers : {false, true}) {
            SCOPED_TRACE(handlers ? "handlers" : "fast loop");
            ProfilerSession session;
            session.At(1000);
            g_profileSwitches = true;
            VM_SetWordLoop(handlers);
            const std::string outcome = ScriptOutcome(package, "main");
            VM_SetWordLoop(false);
            g_profileSwitches = false;
            EXPECT_EQ(outcome, "number 2");
            // w (5) twice while it ran, each with its built-in's record; the stopping w (0) and nest
            // (0) with theirs, never closed; the starting calls, nothing.
            EXPECT_EQ(DescribeProfile(names, 0), "w 2 (test_profile 2) nest 0 (w 0 (test_profile 0))");
            EXPECT_EQ(CProfiler::State().stackCount, 0);
            EXPECT_EQ(CProfiler::State().currentNode, 0);
            EXPECT_TRUE(g_Profiler.active);
        }
    }
}

// A code run, each script call and each built-in call is a record of its own, nested as the calls
// are; a runtime error that leaves script calls closes the records they opened, so nothing stays
// open to take the next record's time.
TEST(ProfileRecords, CodeRunsScriptCallsAndBuiltinsNestAndAnErrorClosesTheirRecords) {
#if defined(KESTLE_NO_PROFILER_HOOKS)
    GTEST_SKIP() << "built without the profiler's record sites";
#endif
    LoadedPackage package(ProfiledSource());
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ProfilerSession session;
    CProfiler::SetCapture(true);
    session.At(1000);
    CProfiler::BeginFrame();
    ASSERT_TRUE(g_Profiler.active);

    EXPECT_EQ(ScriptOutcome(package, "outer"), "number 1");
    EXPECT_EQ(CProfiler::State().stackCount, 0);
    const int32_t outer = ProfiledChild(0, ProfiledCodeKey(package, "outer"));
    ASSERT_GE(outer, 0);
    EXPECT_EQ(CProfiler::State().nodes[outer].calls, 1u);
    const int32_t inner = ProfiledChild(outer, ProfiledCodeKey(package, "inner"));
    ASSERT_GE(inner, 0);
    EXPECT_EQ(CProfiler::State().nodes[inner].calls, 2u);
    const int32_t counter = ProfiledChild(inner, ProfiledBuiltinKey("test_hold"));
    ASSERT_GE(counter, 0);
    EXPECT_EQ(CProfiler::State().nodes[counter].calls, 2u);

    EXPECT_EQ(ScriptOutcome(package, "failing"), "error: test failure");
    EXPECT_EQ(CProfiler::State().stackCount, 0) << "every record the error left was closed";
    EXPECT_EQ(CProfiler::State().currentNode, 0);
    const int32_t failing = ProfiledChild(0, ProfiledCodeKey(package, "failing"));
    ASSERT_GE(failing, 0);
    const int32_t raises = ProfiledChild(failing, ProfiledCodeKey(package, "raises"));
    ASSERT_GE(raises, 0);
    const int32_t fail = ProfiledChild(raises, ProfiledBuiltinKey("test_fail"));
    ASSERT_GE(fail, 0);
    EXPECT_EQ(CProfiler::State().nodes[fail].calls, 1u);
    EXPECT_EQ(CProfiler::State().nodes[raises].calls, 1u);
    EXPECT_EQ(CProfiler::State().nodes[failing].calls, 1u);
    EXPECT_GE(ProfiledChild(failing, ProfiledCodeKey(package, "inner")), 0);

    // A callee with locals of its own opens its record as a callee without them does, and its
    // return closes only that record.
    EXPECT_EQ(ScriptOutcome(package, "keeper"), "number 2");
    EXPECT_EQ(CProfiler::State().stackCount, 0);
    EXPECT_EQ(CProfiler::State().currentNode, 0);
    const int32_t keeper = ProfiledChild(0, ProfiledCodeKey(package, "keeper"));
    ASSERT_GE(keeper, 0);
    EXPECT_EQ(CProfiler::State().nodes[keeper].calls, 1u);
    const int32_t holder = ProfiledChild(keeper, ProfiledCodeKey(package, "holder"));
    ASSERT_GE(holder, 0);
    EXPECT_EQ(CProfiler::State().nodes[holder].calls, 2u);
    const int32_t held = ProfiledChild(holder, ProfiledBuiltinKey("test_hold"));
    ASSERT_GE(held, 0);
    EXPECT_EQ(CProfiler::State().nodes[held].calls, 2u);

    // Inactive, nothing is recorded at all.
    CProfiler::SetCapture(false);
    const int32_t nodes = CProfiler::State().nodeCount;
    EXPECT_EQ(ScriptOutcome(package, "outer"), "number 1");
    EXPECT_EQ(CProfiler::State().nodeCount, nodes);
    EXPECT_EQ(CProfiler::State().nodes[outer].calls, 1u);
}

namespace {

// A clock that moves on by one at each read: a profile read off it holds every record's reads in
// their order, so that two runs giving the same profile read it alike.
int64_t g_ticks = 0;
int64_t TickingClock() { return ++g_ticks; }

// The tree below `node` as "name calls/microseconds (children)", siblings in order.
std::string DescribeTimes(const std::map<uint32_t, std::string>& names, int32_t node) {
    const ProfilerState& state = CProfiler::State();
    std::string text;
    for (int32_t child = state.nodes[node].firstChild; child >= 0; child = state.nodes[child].nextSibling) {
        const ProfileNode& at = state.nodes[child];
        const auto named = names.find(at.key);
        text += (text.empty() ? "" : " ") + (named != names.end() ? named->second : std::string("?")) + " " +
                std::to_string(at.calls) + "/" + std::to_string(at.totalMicroseconds);
        if (at.firstChild >= 0) text += " (" + DescribeTimes(names, child) + ")";
    }
    return text;
}

} // namespace

// While the profiler records calls, the register loop makes the quick calls of every way itself,
// opening each callee's record as the handler's call does and closing it as the return reaches the
// point the call kept (a return of an argument, of an operation, of a constant), and records the
// string_length it runs in place: the profile, its times read off a clock that moves on at each
// read, is the one the handlers alone give, and the loop took no call or return to a handler. What
// it catches: a record the loop's call or return misses or makes twice (a count, a node or the
// parent of a later record off), a clock read more or fewer times than the handlers read it, or
// elsewhere among the reads (times off), a node a call site kept under one parent taken under
// another (recursion: the same site at every depth), and the loop leaving a profiled call to the
// handlers.
TEST(ProfileRecords, TheRegisterLoopsCallsRecordWhatTheHandlersRecord) {
#if defined(KESTLE_NO_PROFILER_HOOKS)
    GTEST_SKIP() << "built without the profiler's record sites";
#endif
    RegisterTestBuiltins();
    const RegisterFormOn on;
    // rec, recursive (a short call; an argument and an operation returned), slot (no locals of its
    // own, a global written: a slot call; a constant returned), local (a slot call with its local's
    // slot, which calls string_length on it); main calls each, slot three times from one site.
    LoadedPackage package("code vtl_Script_rec arguments=1 flags=4 {\n"
                          " push.v argscope.0\n push.i.e 2\n set.i.v lt\n bf recurse\n push.v argscope.0\n ret.v\n"
                          "recurse:\n"
                          " push.v argscope.0\n push.i.e 1\n sub.i.v\n call rec 1\n"
                          " push.v argscope.0\n push.i.e 2\n sub.i.v\n call rec 1\n add.v.v\n ret.v\n}\n"
                          "code vtl_Script_slot arguments=1 flags=4 {\n"
                          " push.v argscope.0\n pop.v.v global.g\n push.i.e 7\n conv.i.v\n ret.v\n}\n"
                          "code vtl_Script_local arguments=1 locals=1 {\n"
                          " push.s \"abc\"\n conv.s.v\n pop.v.v local.s\n push.l.v s\n call string_length 1\n"
                          " push.v argscope.0\n add.v.v\n ret.v\n}\n"
                          "code vtl_Script_main locals=2 {\n" +
                          PushNumber(10) + " call rec 1\n pop.v.v local.t\n" + PushNumber(0) + " pop.v.v local.i\n"
                          "again:\n"
                          " push.l.v i\n call slot 1\n popz.v\n push.l.v i\n push.i.e 1\n add.i.v\n pop.v.v local.i\n"
                          " push.l.v i\n push.i.e 3\n set.i.v lt\n bt again\n"
                          " push.l.v t\n call local 1\n ret.v\n}\n"
                          "scripts {\n rec vtl_Script_rec\n slot vtl_Script_slot\n local vtl_Script_local\n"
                          " main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    // (A first run prepares the callees: the next runs' calls are their ways' from the first. The
    // loop's slow paths of a run unprofiled are the most a profiled one may take. Each run starts
    // from a branch count far from the one that pumps the window's messages, a branch the handler
    // takes: otherwise the branches earlier tests ran would decide whether one falls in a run.)
    const auto runMain = [&package] {
        g_VM.BranchCounter = 0x100;
        const std::string outcome = ScriptOutcome(package, "main");
        EXPECT_LT(g_VM.BranchCounter, 0xFFFu) << "a run reached the branch that pumps";
        return outcome;
    };
    EXPECT_EQ(runMain(), "number 58");
    const uint64_t unprofiled = VM_RegisterLoopCounts().slowPaths;
    EXPECT_EQ(runMain(), "number 58");
    const uint64_t slowPaths = VM_RegisterLoopCounts().slowPaths - unprofiled;
    EXPECT_EQ(VM_QuickCallWay(package.ScriptCode("rec")), kQuickCallShort);
    EXPECT_EQ(VM_QuickCallWay(package.ScriptCode("slot")), kQuickCallSlot);
    EXPECT_EQ(VM_QuickCallWay(package.ScriptCode("local")), kQuickCallSlotLocals);
    int32_t lengthIndex = -1;
    ASSERT_TRUE(Function_Find("string_length", &lengthIndex));
    const std::map<uint32_t, std::string> names = {
        {ProfiledCodeKey(package, "rec"), "rec"},     {ProfiledCodeKey(package, "slot"), "slot"},
        {ProfiledCodeKey(package, "local"), "local"}, {ProfiledCodeKey(package, "main"), "main"},
        {Profile_Key(PROFILE_BUILTIN, static_cast<uint32_t>(lengthIndex)), "string_length"}};
    std::string profiles[2];
    for (const bool handlers : {true, false}) {
        SCOPED_TRACE(handlers ? "handlers" : "register loop");
        ProfilerSession session;
        g_ticks = 0;
        CProfiler::SetClock(TickingClock);
        CProfiler::SetCapture(true);
        CProfiler::BeginFrame();
        ASSERT_TRUE(g_Profiler.active);
        VM_SetWordLoop(handlers);
        const RegisterLoopCounts before = VM_RegisterLoopCounts();
        const std::string outcome = runMain();
        const RegisterLoopCounts after = VM_RegisterLoopCounts();
        VM_SetWordLoop(false);
        EXPECT_EQ(outcome, "number 58");
        EXPECT_EQ(CProfiler::State().stackCount, 0);
        EXPECT_EQ(CProfiler::State().currentNode, 0);
        if (!handlers) {
            EXPECT_GT(after.entries, before.entries);
            EXPECT_LE(after.slowPaths - before.slowPaths, slowPaths) << "a call or a return left to a handler";
        }
        profiles[handlers ? 0 : 1] = DescribeTimes(names, 0);
    }
    EXPECT_EQ(profiles[1], profiles[0]);
    // (rec(10) makes 177 calls, 88 of them of rec(1) or rec(0); slot's three, local's one.)
    EXPECT_NE(profiles[0].find("slot 3/"), std::string::npos) << profiles[0];
    EXPECT_NE(profiles[0].find("local 1/"), std::string::npos) << profiles[0];
    EXPECT_NE(profiles[0].find("string_length 1/"), std::string::npos) << profiles[0];
}

