/*
 * Runs small assembly scripts with with-blocks over a scene of instances and checks which objects
 * the block's body ran as, in what order, and what self and other were during and after it. The
 * fixtures hand named scripts to the scene; a test picks a script plus its self and other, and the
 * script's test_record calls fill the global g_records. Visits turns those records into short
 * texts such as "c/100001" for comparison. Instance flags and added instances persist between the
 * runs of a test, so later expectations build on earlier changes.
 */
#include <gtest/gtest.h>

#include <string>

#include "objects/instances/instance.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/vm/calls/vm_with.h"
#include "support/instance_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// A with-block over the target that `push` leaves on the stack: its body records self and the id
// of other, and after the block self and other are recorded again.
std::string WithBlock(const std::string& push, const std::string& body = "") {
    // The record comes before the extra body code, so a visit is noted even when that code leaves
    // the block or raises. The labels end and body are fixed, which is why a block wrapped around
    // this one must bring its own.
    return push + "pushenv end\n"
                  "body:\n"
                  "push.v other.id\ncall test_record 1\npopz.v\n" +
           body +
           "end:\n"
           "popenv body\n"
           "push.v other.id\ncall test_record 1\npopz.v\n";
}

// A negative number selects a special target (-1 self, -2 other, -3 every active instance), a
// small one an object index, and one from 100001 up an instance id. After -9 the target is the
// value lying below it on the stack.
std::string Target(int selector) { return "push.i " + std::to_string(selector) + "\n"; }

// Who ran each recorded step: "a", "b", ... for the scene's instances, then "/" and other's id.
class WithBlocks : public ::testing::Test {
protected:
    explicit WithBlocks(Scene::Scripts scripts) : m_scene(scripts) {}

    // Returns the error texts only when nothing was recorded; an error raised after a first visit
    // is dropped here, so tests of such failures call m_scene.Run themselves. Every record must
    // carry one argument, the id of other.
    Texts Visits(const char* script, CVObjectBase* self, CVObjectBase* other) {
        Texts raised = m_scene.Run(script, self, other);
        if (!raised.empty() && g_records.empty()) return raised;
        Texts visits;
        for (const Recorded& record : g_records) {
            // The argument reads like "number 100002": the space is at 6, so the text from 7 on,
            // "100002", is kept.
            const std::string& other = record.arguments[0];
            visits.push_back(Name(record.self) + "/" + other.substr(other.find(' ') + 1));
        }
        return visits;
    }

    // Compares addresses, so an added instance gets its letter only once it is in m_more;
    // otherwise it would read "struct".
    std::string Name(CVObjectBase* object) {
        if (object == m_scene.m_a) return "a";
        if (object == m_scene.m_b) return "b";
        if (object == m_scene.m_c) return "c";
        for (size_t i = 0; i < m_more.size(); ++i)
            if (object == m_more[i]) return std::string(1, static_cast<char>('d' + i));
        return object == nullptr ? "null" : "struct";
    }

    Scene m_scene;
    // Instances a test adds to the scene's world, named "d", "e" and so on by their index.
    std::vector<CInstance*> m_more;
};

// One script for each way of naming a target. The structform script takes the object straight from
// the stack without a selector and records no argument, so Visits cannot read its records.
class WithTargets : public WithBlocks {
protected:
    WithTargets()
        : WithBlocks({{"all", WithBlock(Target(-3))},
                      {"self", WithBlock(Target(-1))},
                      {"other", WithBlock(Target(-2))},
                      {"parent", WithBlock(Target(0))},
                      {"objb", WithBlock(Target(1))},
                      {"empty", WithBlock(Target(3))},
                      {"missing", WithBlock(Target(77))},
                      {"id", WithBlock(Target(100002))},
                      {"noone", WithBlock(Target(-4))},
                      {"below", WithBlock(Target(-100))},
                      {"global", WithBlock(Target(-5))},
                      {"local", WithBlock(Target(-7))},
                      {"value", WithBlock("call test_method 0\n" + Target(-9))},
                      {"structform", "call test_method 0\npushenv struct end\nbody:\n"
                                     "call test_record 0\npopz.v\nend:\npopenv body\n"}}) {}
};

TEST_F(WithTargets, AllVisitsTheRoomFromTheLastToTheFirstAndRestoresSelfAndOther) {
    ASSERT_TRUE(m_scene.Loaded()) << m_scene.Errors();
    CInstance* a = m_scene.m_a;
    CInstance* b = m_scene.m_b;
    // Inside the block other is the instance that ran the code, a (100001); the last entry is the
    // record after the block, where other is b (100002) again.
    EXPECT_EQ(Visits("all", a, b), (Texts{"c/100001", "b/100001", "a/100001", "a/100002"}));
    EXPECT_EQ(VM_WithBlockCount(), 0);
    m_scene.m_c->m_instanceFlags |= INSTANCE_DESTROYED;
    EXPECT_EQ(Visits("all", a, b), (Texts{"a/100001", "b/100001", "a/100002"})) << "two: in room order";
    b->m_instanceFlags |= INSTANCE_DEACTIVATED;
    EXPECT_EQ(Visits("all", a, b), (Texts{"a/100001", "a/100002"}));
    // With c destroyed and b deactivated above, a was the last one left to visit. It still runs
    // the script, since self is passed in directly.
    a->m_instanceFlags |= INSTANCE_ROLLBACK_DESTROY_PENDING;
    EXPECT_EQ(Visits("all", a, b), (Texts{"a/100002"})) << "nothing to visit: the body is skipped";
}

TEST_F(WithTargets, SelfOtherIdsAndObjects) {
    ASSERT_TRUE(m_scene.Loaded()) << m_scene.Errors();
    CInstance* a = m_scene.m_a;
    CInstance* b = m_scene.m_b;
    EXPECT_EQ(Visits("self", a, b), (Texts{"a/100001", "a/100002"}));
    EXPECT_EQ(Visits("other", a, b), (Texts{"b/100001", "a/100002"}));
    EXPECT_EQ(Visits("id", a, a), (Texts{"b/100001", "a/100001"}));
    EXPECT_EQ(Visits("objb", a, a), (Texts{"b/100001", "a/100001"}));
    EXPECT_EQ(Visits("parent", b, b), (Texts{"a/100002", "c/100002", "b/100002"})) << "obj_c is a child of obj_a";
    // An object without instances, an unknown object index and two negative selectors each give an
    // empty block, leaving just the record after it.
    for (const char* nothing : {"empty", "missing", "noone", "below"}) {
        SCOPED_TRACE(nothing);
        EXPECT_EQ(Visits(nothing, a, b), (Texts{"a/100002"}));
    }
    m_scene.m_b->m_instanceFlags |= INSTANCE_DESTROYED;
    EXPECT_EQ(Visits("id", a, a), (Texts{"a/100001"}));
    // These targets raise before anything is recorded, so Visits hands back the message.
    EXPECT_EQ(Visits("global", a, b), Texts{"Cannot use global in with statement"});
    EXPECT_EQ(Visits("local", a, b), Texts{"Cannot use local in with statement"});
}

TEST_F(WithTargets, InstancesJoiningAnObjectThisStepAreVisitedOnce) {
    ASSERT_TRUE(m_scene.Loaded()) << m_scene.Errors();
    // An instance of obj_b changing into obj_c (a child of obj_a) this step, not yet on the lists;
    // instance a pending an activation change as well.
    CInstance* d = m_scene.m_world.AddInstance(1, 100004);
    m_more.push_back(d);
    // Must come before the record is switched, because the instance is removed from the list of
    // the object it still points to.
    Object_RemoveInstance(d->m_objectRecord, d);
    d->m_objectRecord = Object_Find(2);
    Run_PendingObjectChanges().Add(d);
    Run_PendingActivations().Add(m_scene.m_a);
    // Three are visited, so the last comes first: d, found through the pending changes, then c and
    // a. A second visit to a, which is both listed and pending, would show as an extra entry.
    EXPECT_EQ(Visits("parent", m_scene.m_b, m_scene.m_b),
              (Texts{"d/100002", "c/100002", "a/100002", "b/100002"}));
    EXPECT_EQ(VM_WithBlockCount(), 0);
}

TEST_F(WithTargets, ValuesOnTheStackNameTheTarget) {
    ASSERT_TRUE(m_scene.Loaded()) << m_scene.Errors();
    CInstance* a = m_scene.m_a;
    CVObjectBase* point = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    g_testMethod = Number(100003);
    EXPECT_EQ(Visits("value", a, a), (Texts{"c/100001", "a/100001"}));
    RValue_InitUndefined(&g_testMethod);
    EXPECT_EQ(Visits("value", a, a), (Texts{"a/100001"})) << "undefined runs nothing";
    g_testMethod = ObjectValue(point);
    m_scene.Run("structform", a, a);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].self, point);
    // The struct form does not look a number up as an object or id; it raises instead.
    g_testMethod = Number(5);
    EXPECT_EQ(m_scene.Run("structform", a, a), Texts{"FOo"});
    RValue_InitUndefined(&g_testMethod);
}

// The mend and the leaving form: a block left early, or abandoned through an error, gives its
// list of instances back.
class WithLeaving : public WithBlocks {
protected:
    // In the leave script the jump goes past the block's own end, so neither its popenv nor the
    // record behind it runs. The nested script fails in the first inner visit, while the outer
    // block's list is still held.
    WithLeaving()
        : WithBlocks({{"leave", WithBlock(Target(-3), "popenv leave\nb after\n") +
                                    "after:\npush.v other.id\ncall test_record 1\npopz.v\n"},
                      {"fail", WithBlock(Target(-3), "call test_fail 0\npopz.v\n")},
                      {"nested", "push.i -3\npushenv outer\nouterbody:\n" +
                                     WithBlock(Target(-3), "call test_fail 0\npopz.v\n") + "outer:\npopenv outerbody\n"}}) {}
};

TEST_F(WithLeaving, LeavingOrFailingInsideAWithBlockFreesItsList) {
    Scene& scene = m_scene;
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    m_more.push_back(scene.m_world.AddInstance(1, 100004));
    m_more.push_back(scene.m_world.AddInstance(1, 100005));
    // Taken after the two instances are added, so that they belong to the state the end of the
    // test compares with.
    const InterpreterState before = CaptureInterpreterState();
    scene.Run("leave", scene.m_a, scene.m_b);
    ASSERT_EQ(g_records.size(), 2u) << "one visit, then after the block";
    EXPECT_EQ(g_records[0].self, m_more[1]) << "the last of five first";
    EXPECT_EQ(g_records[1].self, scene.m_a) << "self restored";
    EXPECT_EQ(g_records[1].arguments[0], "number 100002") << "other restored";
    EXPECT_EQ(VM_WithBlockCount(), 0);
    EXPECT_EQ(scene.Run("fail", scene.m_a, scene.m_b), Texts{"test failure"});
    EXPECT_EQ(VM_WithBlockCount(), 0);
    EXPECT_EQ(scene.Run("nested", scene.m_a, scene.m_b), Texts{"test failure"});
    EXPECT_EQ(VM_WithBlockCount(), 0) << "both lists of nested blocks";
    EXPECT_EQ(CaptureInterpreterState(), before);
}

} // namespace
