/*
 * Checks the text printed when two saved states are compared, from the frame lines down to single
 * variables. A test saves the live room to bytes, changes the room and saves it again, then feeds
 * both byte vectors to Report and compares the captured console text with lines built by hand. The
 * saves are copies, so later changes to the instance leave the earlier one as it was. The nesting
 * test skips the blobs and compares live values directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "objects/instances/instance.h"
#include "rollback/rollback_globals.h"
#include "rollback/state/state_diff.h"
#include "rollback/state_room.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/gc/root_stack.h"
#include "script/values/ref_array.h"
#include "support/console_capture.h"
#include "support/instance_fixture.h"

namespace {

const std::string kHeader = "============= Diff =============\n";
const std::string kEnd = "=========== End Diff ===========\n";

// Registers the name if it is new, so the same call makes a variable on first use and finds it
// again later. Callers write straight through the returned slot.
RValue* DiffSlot(CVObjectBase* object, const char* name) { return object->GetSlot(Variable_FindOrAdd(name)); }

// Puts a fresh struct in the slot, letting go of what the slot held. If another slot shares the
// old struct, that slot keeps it. The slot holds the new struct; the returned pointer is for
// filling it in.
CVObjectBase* NewMemberStruct(RValue* slot) {
    RValue_SetUndefined(slot);
    CVObjectBase* made = RValue_NewStruct(slot);
    slot->flags = 0;
    InitPlainObject(&made);
    return made;
}

// The report of the two blobs, as printed.
std::string Report(const std::vector<uint8_t>& base, const std::vector<uint8_t>& rollback) {
    // The capture has to be in place before anything is printed, as Take returns what was printed
    // since.
    ConsoleCapture console;
    StateDiff diff;
    Rollback_PrintStateDiff(diff, base.data(), base.size(), rollback.data(), rollback.size());
    return console.Take();
}

// The report's lines before the instances: where the blobs first differ, and their sizes when
// those differ.
std::string BlobLines(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Ends at the first unequal byte, or at the shorter length when one blob is a prefix of the
    // other: 1 2 3 against 1 2 4 gives 2, and two equal blobs of 80 bytes give 80.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    std::string lines = "Diff at byte position " + std::to_string(i) + "\n";
    if (a.size() != b.size())
        lines += "Diff in state len: base: " + std::to_string(a.size()) + " rollback: " + std::to_string(b.size()) + "\n";
    return lines;
}

// One room of the report's cases: a managed instance of obj_diff (100001) whose state each case
// changes between the base run's blob and the rollback run's.
class StateDiffReport : public testing::Test {
protected:
    void SetUp() override {
        Rollback_ResetGlobals();
        m_object = m_world.AddObject("obj_diff");
        m_instance = AddManaged(m_world, m_object, 100001);
    }
    void TearDown() override { Rollback_ResetGlobals(); }

    InstanceFixture m_world;
    int32_t m_object = -1;
    CInstance* m_instance = nullptr;
};

TEST_F(StateDiffReport, IdenticalStatesPrintOnlyTheFrame) {
    RValue_SetReal(DiffSlot(m_instance, "sd_same"), 1.0);
    const std::vector<uint8_t> blob = WholeState(3);
    // With no unequal byte the position printed is the blob's own length, and no size line
    // follows.
    EXPECT_EQ(Report(blob, blob), kHeader + "Diff at byte position " + std::to_string(blob.size()) + "\n" + kEnd);
}

// Each case changes the state between the two saves; the lines between the byte position and the
// closing line are the case's.
TEST(StateDiffLines, EachDifferenceHasItsLine) {
    Rollback_ResetGlobals();
    // The two functions capture nothing and so convert to plain function pointers; all they need
    // comes through the instance. An empty `lines` means the blobs may differ while no instance
    // line is expected.
    struct Case {
        const char* name;
        void (*before)(CInstance*);
        void (*after)(CInstance*);
        std::string lines;
    };
    // In the first case 1.0 and 1.0 + 1e-12 are different doubles, so the bytes differ, but both
    // round to 1.0 as floats and no line is expected. Where the kinds differ, the line gives the
    // two kinds and not the values.
    const Case cases[] = {
        {"numbers equal as 32-bit floats", [](CInstance* i) { RValue_SetReal(DiffSlot(i, "sd_num"), 1.0); },
         [](CInstance* i) { RValue_SetReal(DiffSlot(i, "sd_num"), 1.0 + 1e-12); }, ""},
        {"a number", [](CInstance* i) { RValue_SetReal(DiffSlot(i, "sd_num"), 1.0); },
         [](CInstance* i) { RValue_SetReal(DiffSlot(i, "sd_num"), 2.5); },
         "Instance 0 (obj_diff) diff in varMap.sd_num: 1.000000 2.500000\n"},
        {"a string against a number: only the kind",
         [](CInstance* i) { RValue_SetString(DiffSlot(i, "sd_num"), "text"); },
         [](CInstance* i) { RValue_SetReal(DiffSlot(i, "sd_num"), 2.0); },
         "Instance 0 (obj_diff) diff in kind of rvalues of varMap.sd_num: 1 0\n"},
        {"two strings", [](CInstance* i) { RValue_SetString(DiffSlot(i, "sd_text"), "one"); },
         [](CInstance* i) { RValue_SetString(DiffSlot(i, "sd_text"), "two"); },
         "Instance 0 (obj_diff) diff in varMap.sd_text: one two\n"},
        {"a bool whose double (a damaged state's) is past any integer",
         [](CInstance* i) {
             RValue_SetBool(DiffSlot(i, "sd_flag"), true);
             // Overwrites only the number, so the slot is still a bool. 1e300 does not fit a
             // 32-bit integer, and the expected text shows the lowest one, -2147483648.
             DiffSlot(i, "sd_flag")->real = 1e300;
         },
         [](CInstance* i) { DiffSlot(i, "sd_flag")->real = 2.0; },
         "Instance 0 (obj_diff) diff in varMap.sd_flag: -2147483648 2\n"},
        {"a field", [](CInstance* i) { i->i_x = 1.0f; }, [](CInstance* i) { i->i_x = 2.0f; },
         "Instance 0 (obj_diff) diff in i_x: 1.000000 2.000000\n"},
        {"an alarm", [](CInstance* i) { i->SetAlarm(3, 4); }, [](CInstance* i) { i->SetAlarm(3, 5); },
         "Instance 0 (obj_diff) diff in timer[]: 4 5\n"},
        {"the image blend", [](CInstance* i) { i->i_imageblend = 1; }, [](CInstance* i) { i->i_imageblend = 0xFFFFFFFF; },
         "Instance 0 (obj_diff) diff in i_imageblend: 1 4294967295\n"},
        {"a path in one run only", [](CInstance*) {}, [](CInstance* i) { i->SetPathSpeed(2.0f); },
         "Diff in paths 0: orig path exists: 0 rollback path exists: 1\n"},
        {"an element of an array",
         [](CInstance* i) {
             RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
             // A new array has length 0, so it needs its two elements before index 1 can be
             // written. Element 0 stays the same in both runs, which leaves [1] as the one
             // difference.
             RefDynamicArray_Resize(array, 2);
             RValue_SetInt32(&array->m_items[1], 7);
             RValue_SetArray(DiffSlot(i, "sd_list"), array);
         },
         [](CInstance* i) { RValue_SetInt32(&DiffSlot(i, "sd_list")->arr->m_items[1], 8); },
         "Instance 0 (obj_diff) diff in varMap.sd_list[1]: 7 8\n"},
        {"array lengths",
         [](CInstance* i) { RValue_SetArray(DiffSlot(i, "sd_list"), RefDynamicArray_Create()); },
         [](CInstance* i) { RefDynamicArray_Resize(DiffSlot(i, "sd_list")->arr, 3); },
         "Instance 0 (obj_diff) diff in varMap.sd_list array lengths: 0 3\n"},
        {"a struct member", [](CInstance* i) { RValue_SetReal(DiffSlot(NewMemberStruct(DiffSlot(i, "sd_box")), "sd_in"), 1.0); },
         [](CInstance* i) { RValue_SetReal(DiffSlot(DiffSlot(i, "sd_box")->obj, "sd_in"), 3.0); },
         "Instance 0 (obj_diff) diff in varMap.sd_box.varMap.sd_in: 1.000000 3.000000\n"},
        {"a struct shared in one run, two in the other",
         [](CInstance* i) {
             CVObjectBase* shared = NewMemberStruct(DiffSlot(i, "sd_a"));
             RValue_SetReal(DiffSlot(shared, "sd_in"), 1.0);
             // Both variables now hold one struct, so the base run meets it a second time at sd_b.
             // The rollback run has a separate struct there with an equal sd_in, so only the
             // sharing differs: seen 1 against 0.
             RValue_Assign(DiffSlot(i, "sd_b"), DiffSlot(i, "sd_a"));
         },
         [](CInstance* i) { RValue_SetReal(DiffSlot(NewMemberStruct(DiffSlot(i, "sd_b")), "sd_in"), 1.0); },
         "Instance 0 (obj_diff) diff in graph structure: orig instance seen: 1 rollback instance seens: 0\n"},
        {"variables in one run only", [](CInstance* i) { RValue_SetReal(DiffSlot(i, "sd_num"), 1.0); },
         [](CInstance* i) {
             RValue_SetUndefined(DiffSlot(i, "sd_num"));
             // An unset slot does not count as a variable. sd_num is the one the case made, so the
             // rollback state is expected to have no varMap at all.
             RValue_InitUnset(DiffSlot(i, "sd_num"));
         },
         "Diff in varMaps [0]: orig varMap exists: 1 rollback varMap exists: 0\n"},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps the variables of one case out of the blobs of the next.
        InstanceFixture world;
        const int32_t object = world.AddObject("obj_diff");
        CInstance* instance = AddManaged(world, object, 100001);
        c.before(instance);
        const std::vector<uint8_t> base = WholeState(3);
        c.after(instance);
        // Both saves use frame 3, so no frame line can appear among the expected ones.
        const std::vector<uint8_t> rollback = WholeState(3);
        EXPECT_EQ(Report(base, rollback), kHeader + BlobLines(base, rollback) + c.lines + kEnd) << c.name;
    }
}

// Different instance counts give only the count line; different frames and sizes their lines.
TEST_F(StateDiffReport, CountsFramesAndSizes) {
    m_instance->i_x = 1.0f;
    const std::vector<uint8_t> base = WholeState(3);
    AddManaged(m_world, m_object, 100002);
    // A field difference that must not be reported: with 1 instance against 2, the comparison
    // stops at the count.
    m_instance->i_x = 9.0f;
    const std::vector<uint8_t> rollback = WholeState(4);
    // Written out in full because the frame line comes between the two lines that BlobLines joins.
    EXPECT_EQ(Report(base, rollback), kHeader + "Diff at byte position 0\n" +
                                          "Diff in current frame: base: 3 rollback: 4\n" +
                                          "Diff in state len: base: " + std::to_string(base.size()) +
                                          " rollback: " + std::to_string(rollback.size()) + "\n" +
                                          "Diff in number of instances: 1 != 2\n" + kEnd);
}

// A blob that cannot be decoded: with errors captured the report says so and goes on.
TEST_F(StateDiffReport, AStateThatCannotBeDecodedIsSaid) {
    const std::vector<uint8_t> base = WholeState(3);
    const std::vector<uint8_t> cut(base.begin(), base.begin() + 20);
    // Must be alive while the report runs, so that the decoding error is recorded instead of
    // thrown, and until Failed is read below.
    ErrorCaptureScope capture;
    const std::string report = Report(base, cut);
    EXPECT_NE(report.find("Couldn't deserialize rollback instances\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("Instance "), std::string::npos) << "nothing compared: " << report;
    EXPECT_TRUE(capture.Failed());
}

// Lets two values go when the scope ends.
struct AtEnd {
    // Borrowed pointers: both values must outlive this object, so it is declared after them.
    RValue* a;
    RValue* b;
    AtEnd(RValue* first, RValue* second) : a(first), b(second) {}
    ~AtEnd() {
        RValue_SetUndefined(a);
        RValue_SetUndefined(b);
    }
};

// A chain of structs deeper than a native stack would bear is compared without recursion.
TEST_F(StateDiffReport, DeepNestingIsComparedWithoutRecursion) {
    RValue base;
    RValue rollback;
    // A local value needs a valid kind before NewMemberStruct, which first lets go of whatever the
    // slot holds.
    RValue_InitUndefined(&base);
    RValue_InitUndefined(&rollback);
    CVObjectBase* a = NewMemberStruct(&base);
    CVObjectBase* b = NewMemberStruct(&rollback);
    // The heads are held only by local values, so they are rooted while the loop makes 100,000
    // more structs.
    GCRootScope keepBase(a);
    GCRootScope keepRollback(b);
    for (int i = 0; i < 50000; ++i) {
        a = NewMemberStruct(DiffSlot(a, "sd_chain"));
        b = NewMemberStruct(DiffSlot(b, "sd_chain"));
    }
    // The two chains differ only in this innermost member, 1.0 against 2.0, so the line appears
    // only if the comparison gets through all 50,000 links.
    RValue_SetReal(DiffSlot(a, "sd_end"), 1.0);
    // The roots hold the chains' heads; the values below are let go with the test.
    AtEnd release(&base, &rollback);
    RValue_SetReal(DiffSlot(b, "sd_end"), 2.0);
    ConsoleCapture console;
    StateDiff diff;
    diff.CompareValues(0, "obj_diff", "deep", &base, &rollback);
    const std::string report = console.Take();
    // Only the tail of the line is checked, since the path before it runs through the whole chain.
    EXPECT_NE(report.find("sd_end: 1.000000 2.000000\n"), std::string::npos);
}

} // namespace
