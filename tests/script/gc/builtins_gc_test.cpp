#include <string>

#include "foundation/run/run_settings.h"
#include "script/builtins/builtin_functions.h"
#include "script/gc/collector_fixture.h"
#include "script/values/ref_array.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

namespace {

// The collector's names exist only in the newer package format: each test registers them in that
// format, which outlives the package, so the test puts the format back as it found it.
class CollectorBuiltins : public CollectorTest {
protected:
    void SetUp() override {
        m_newerFormat = RunSettings_NewPackageFormat();
        CollectorTest::SetUp();
    }
    void TearDown() override {
        CollectorTest::TearDown();
        RunSettings_SetNewPackageFormat(m_newerFormat);
    }
    static void RegisterNewerFormat() {
        Function_FreeTable();
        RunSettings_SetNewPackageFormat(true);
        RegisterFixtureBuiltins();
    }
    static std::string Call(const char* name, std::vector<RValue> arguments = {}) {
        RValue result = CallBuiltin(name, std::move(arguments));
        std::string text = Describe(result);
        RValue_SetUndefined(&result);
        return text;
    }
    static double Member(CVObjectBase* object, const char* name) {
        const RValue* slot = object->FindMemberByName(name);
        EXPECT_NE(slot, nullptr) << name;
        return slot != nullptr ? slot->real : -1.0;
    }

private:
    bool m_newerFormat = false;
};

TEST_F(CollectorBuiltins, SwitchesAndTheStepBudget) {
    RegisterNewerFormat();
    Call("gc_target_frame_time", {Number(-5)});
    EXPECT_EQ(Call("gc_get_target_frame_time", {Number(0)}), "int64 0");
    Call("gc_target_frame_time", {Number(2500.9)});
    EXPECT_EQ(Call("gc_get_target_frame_time", {Number(0)}), "int64 2500");

    Call("gc_enable", {BoolValue(0)});
    EXPECT_EQ(Call("gc_is_enabled"), "number 0");
    // A requested collection runs at the next step even while the collector is disabled, and it
    // is of generation 3.
    Call("gc_collect");
    GC_Collect(-1);
    EXPECT_EQ(GC_GetLastGenerationCollected(), 3);
    Call("gc_enable", {Number(1)});
    EXPECT_EQ(Call("gc_is_enabled"), "number 1");
}

TEST_F(CollectorBuiltins, StatsCountTheObjectsOfEachGeneration) {
    RegisterNewerFormat();
    for (int i = 0; i < 3; ++i) Struct(); // garbage for the collection to find
    GC_Collect(1);
    const int32_t live = GC_GetLiveObjectCount();
    RValue stats = CallBuiltin("gc_get_stats", {});
    ASSERT_EQ(RValue_Kind(&stats), KIND_OBJECT);
    CVObjectBase* object = stats.obj;
    GC_AddGlobalRoot(object);
    EXPECT_EQ(Member(object, "generation_collected"), 1.0);
    EXPECT_EQ(Member(object, "num_generations"), 5.0);
    EXPECT_EQ(Member(object, "gc_frame"), GC_GetStepCounter());
    EXPECT_GE(Member(object, "objects_collected"), 3.0);
    const RValue* counts = object->FindMemberByName("num_objects_in_generation");
    ASSERT_NE(counts, nullptr);
    ASSERT_EQ(RValue_Kind(counts), KIND_ARRAY);
    ASSERT_EQ(counts->arr->m_length, 5);
    double total = 0;
    for (int32_t g = 0; g < 5; ++g) total += counts->arr->m_items[g].real;
    EXPECT_EQ(total, live) << "counted before the struct was made";
    EXPECT_EQ(object->m_propertyMap->Count(), 8);
}

} // namespace
