#include <gtest/gtest.h>

#include <string>

#include "foundation/profiler.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_entry.h"
#include "support/profiler_session.h"
#include "support/vm_fixture.h"

namespace {

// outer calls inner twice, inner calls a built-in; failing calls inner, then a script whose
// built-in raises a runtime error that leaves both script calls and the activation; keeper calls
// a script that keeps a local of its own (the call that writes the short header and keeps its
// locals in slots) twice.
std::string ProfiledSource() {
    return "code gml_Script_inner {\n"
           "    push.i.e 1\n"
           "    conv.i.v\n"
           "    call test_hold 1\n"
           "    ret.v\n"
           "}\n"
           "code gml_Script_outer {\n"
           "    call inner 0\n"
           "    popz.v\n"
           "    call inner 0\n"
           "    ret.v\n"
           "}\n"
           "code gml_Script_raises {\n"
           "    call test_fail 0\n"
           "    ret.v\n"
           "}\n"
           "code gml_Script_failing {\n"
           "    call inner 0\n"
           "    popz.v\n"
           "    call raises 0\n"
           "    ret.v\n"
           "}\n"
           "code gml_Script_holder locals=1 {\n"
           "    push.i.e 2\n"
           "    conv.i.v\n"
           "    pop.v.v local.x\n"
           "    push.l.v x\n"
           "    call test_hold 1\n"
           "    ret.v\n"
           "}\n"
           "code gml_Script_keeper {\n"
           "    call holder 0\n"
           "    popz.v\n"
           "    call holder 0\n"
           "    ret.v\n"
           "}\n"
           "scripts {\n"
           "    inner gml_Script_inner\n"
           "    holder gml_Script_holder\n"
           "    keeper gml_Script_keeper\n"
           "    outer gml_Script_outer\n"
           "    raises gml_Script_raises\n"
           "    failing gml_Script_failing\n"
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

} // namespace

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
