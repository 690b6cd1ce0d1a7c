#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/instances/instance.h"
#include "script/calls/access_state.h"
#include "script/calls/instance_seam.h"
#include "script/calls/instance_target.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/values/ref_array.h"
#include "script/values/value.h"
#include "support/counting_instance_seam.h"
#include "support/instance_fixture.h"
#include "support/vm_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// Puts back the table that was installed when the test began.
struct KeepInstalledSeam {
    const InstanceSeam& saved = Instances();
    ~KeepInstalledSeam() { InstanceSeam_Install(&saved); }
};

// A variable read through a target crosses into the objects floor once, whatever the target; the
// instance's own variables, built-in or not, never cross.
TEST(InstanceSeam, ATargetReadCrossesOnceAndAnOwnReadNever) {
    Scene scene({{"set", PushNumber(5) + "pop.v.v self.hp\n"},
                 {"own", "push.v self.hp\npush.v self.x\n" + Record(2)},
                 {"object", "push.v 1.hp\n" + Record(1)},
                 {"id", "push.v 100003.hp\n" + Record(1)},
                 {"all", "push.v all.hp\n" + Record(1)}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    for (CInstance* instance : {scene.m_a, scene.m_b, scene.m_c}) ASSERT_EQ(scene.Run("set", instance), Texts{});

    CountingInstanceSeam counting;
    const struct {
        const char* script;
        int32_t calls;
        Texts read; // what test_record was given: x (0) and hp, or hp
    } cases[] = {{"own", 0, {"number 0", "number 5"}},
                 {"object", 1, {"number 5"}},
                 {"id", 1, {"number 5"}},
                 {"all", 1, {"number 5"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        counting.Clear();
        EXPECT_EQ(scene.Run(c.script, scene.m_a), c.read);
        EXPECT_EQ(counting.Calls(), c.calls);
    }
}

// Before the objects floor installs its table, the interpreter meets a game without objects:
// self, other and the global object are its own, every other target names nothing, and writes
// to the room's instances find no room.
TEST(InstanceSeam, TheStandInNamesNothingButTheInterpretersOwn) {
    KeepInstalledSeam keep;
    InstanceSeam_Install(nullptr);
    CVObjectBase* self = reinterpret_cast<CVObjectBase*>(0x10);
    CVObjectBase* other = reinterpret_cast<CVObjectBase*>(0x20);
    EXPECT_EQ(GetInstanceByTarget(self, other, -1), self);
    EXPECT_EQ(GetInstanceByTarget(self, other, -2), other);
    for (int32_t target : {-3, 0, 7, 100001}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(GetInstanceByTarget(self, other, target), nullptr);
        RValue out{};
        RValue_InitUnset(&out);
        EXPECT_FALSE(Variable_GetOnTarget(target, Variable_FindOrAdd("hp"), ARRAY_INDEX_NONE, &out, false, false));
        EXPECT_EQ(g_Access.VariableNotFound, 1);
    }
    RValue value{};
    RValue_InitUndefined(&value);
    EXPECT_FALSE(Variable_SetOnTarget(-3, Variable_FindOrAdd("hp"), ARRAY_INDEX_NONE, &value));
    EXPECT_STREQ(Instances().objectName(0), "<undefined>");
    EXPECT_EQ(Instances().roomInstanceCount(), -1);
}

} // namespace
