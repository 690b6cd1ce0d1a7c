/*
 * Checks how sequences and their instances are given slots, found by name, searched for the
 * objects they use, bound to functions and taken down. The table tests start from empty tables
 * through the shared fixture, while the later ones load a package or a scene because they need
 * functions, assets or live instances. Binding has an order: the package is loaded, its scripts
 * get their code, and then Sequence_PrepareAll turns names into methods that can be called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "curve_test_support.h"
#include "foundation/memory/memory_manager.h"
#include "objects/asset_names.h"
#include "objects/instances/instance.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/scripts.h"
#include "script/structs/function_object.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/sequence_lifetime.h"
#include "sequences/sequence.h"
#include "sequences/sequence_table.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"
#include "support/build_or_fail.h"
#include "support/call_builtin.h"
#include "support/gc_checks.h"
#include "support/instance_fixture.h"
#include "support/package_fixture.h"

namespace {

using SequenceTable = SequenceTablesTest;

CSequenceManager& SequenceSlots() { return g_Sequences.sequences; }

TEST_F(SequenceTable, SlotsAreReusedLowestFirstAndTheArraysDouble) {
    std::vector<int32_t> capacities;
    for (int i = 0; i < 3; ++i) {
        CSequence* sequence = SequenceSlots().CreateSequence();
        EXPECT_EQ(sequence->m_id, i);
        EXPECT_EQ(SequenceSlots().GetSequence(i), sequence);
        capacities.push_back(SequenceSlots().SequenceCapacity());
    }
    // The arrays grow only when full: the third sequence finds both slots taken and doubles the
    // capacity to 4, which leaves slot 3 empty for the checks below.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4}));
    CSequence* middle = SequenceSlots().GetSequence(1);
    SequenceSlots().DestroySequence(middle);
    EXPECT_EQ(SequenceSlots().sequenceCount, 2);
    EXPECT_FALSE(Sequence_Exists(1));
    // No slot holds this pointer any more, so the second call must not lower the count again; it
    // would fall to 1 if it did.
    SequenceSlots().DestroySequence(middle);
    SequenceSlots().DestroySequence(nullptr);
    EXPECT_EQ(SequenceSlots().sequenceCount, 2) << "a sequence no slot holds changes nothing";
    EXPECT_FALSE(SequenceSlots().Contains(middle));
    CSequence* next = SequenceSlots().CreateSequence();
    // Slot 1 was freed and lies below the empty slot 3, so it is filled first and the arrays need
    // not grow. An id can therefore come to mean another sequence after a destroy.
    EXPECT_EQ(next->m_id, 1);
    EXPECT_EQ(SequenceSlots().sequenceCount, 3);
    EXPECT_EQ(SequenceSlots().SequenceCapacity(), 4);
    EXPECT_TRUE(SequenceSlots().Contains(next));
    // The indices cover each edge: -1 lies below the table, 3 is within the capacity but empty, 4
    // is the first past the arrays and 1000 is far outside.
    for (int32_t index : {-1, 3, 4, 1000}) {
        EXPECT_EQ(SequenceSlots().GetSequence(index), nullptr) << index;
        EXPECT_FALSE(Sequence_Exists(index)) << index;
        EXPECT_EQ(Sequence_GetName(index), nullptr) << index;
    }

    // The instance table places its instances the same way.
    std::vector<CSequenceInstance*> instances;
    for (int i = 0; i < 3; ++i) instances.push_back(SequenceSlots().CreateInstance());
    EXPECT_EQ(instances[2]->m_id, 2);
    SequenceSlots().DestroyInstance(instances[1]);
    SequenceSlots().DestroyInstance(instances[1]);
    SequenceSlots().DestroyInstance(nullptr);
    EXPECT_EQ(SequenceSlots().instanceCount, 2);
    EXPECT_EQ(SequenceSlots().GetInstance(1), nullptr);
    EXPECT_EQ(SequenceSlots().CreateInstance()->m_id, 1);
    EXPECT_EQ(SequenceSlots().InstanceCapacity(), 4);
    EXPECT_EQ(SequenceSlots().GetInstance(-1), nullptr);
    EXPECT_EQ(SequenceSlots().GetInstance(4), nullptr);
}

TEST_F(SequenceTable, NamesAreFoundExactlyAndTheLowestSlotWins) {
    // This one stays unnamed in slot 0, so the three named below take slots 1 to 3. It also makes
    // the name search pass a sequence without a name.
    SequenceSlots().CreateSequence();
    for (const char* name : {"Seq", "seq", "Seq"}) SequenceSlots().CreateSequence()->m_name = name;
    EXPECT_EQ(Sequence_Find("Seq"), 1);
    EXPECT_EQ(Sequence_Find("seq"), 2);
    EXPECT_EQ(Sequence_Find("SEQ"), -1);
    EXPECT_EQ(Sequence_Find(nullptr), -1);
    EXPECT_EQ(SequenceSlots().FindSequence("Seq"), SequenceSlots().GetSequence(1));
    EXPECT_EQ(SequenceSlots().FindSequence("none"), nullptr);
    EXPECT_EQ(Sequence_GetName(0), nullptr) << "unnamed";
    EXPECT_STREQ(Sequence_GetName(2), "seq");
    int32_t kind = -1;
    EXPECT_EQ(Asset_FindByName("seq", &kind), 2);
    EXPECT_EQ(kind, ASSET_SEQUENCE);
    // Slot 3 bears the same name as slot 1. The name search never reaches it, but its index still
    // does.
    EXPECT_STREQ(Asset_GetName(3, ASSET_SEQUENCE), "Seq");
}

// The object indices a sequence's instance tracks use, each once, in the order of the walk
// through clip masks, nested sequences and sub-tracks.
TEST_F(SequenceTable, ObjectsAreCollectedOnceInWalkOrder) {
    // Makes a track with one keyframe for each object, 10 frames long and laid end to end: objects
    // 8 and 5 start at frames 0 and 10.
    auto instanceTrack = [](std::vector<int32_t> objects) {
        auto* track = static_cast<CSequenceInstanceTrack*>(Track_Create(TRACK_TYPE_INSTANCE));
        float frame = 0;
        for (int32_t object : objects) {
            auto* key = new CInstanceTrackKey();
            key->m_channel = 0;
            key->m_objectIndex = object;
            track->EnsureKeyframes()->AddKeyframe(frame, 10, false, false, key);
            frame += 10;
        }
        return track;
    };
    CSequence* outer = SequenceSlots().CreateSequence();
    CSequence* inner = SequenceSlots().CreateSequence();
    auto nest = [](CSequence* into, CSequence* nested) {
        auto* track = static_cast<CSequenceSequenceTrack*>(Track_Create(TRACK_TYPE_SEQUENCE));
        auto* key = new CSequenceTrackKey();
        key->m_channel = 0;
        key->m_sequence = nested->m_id;
        track->EnsureKeyframes()->AddKeyframe(0, 10, false, false, key);
        // The second keyframe names index 40, where no sequence exists, so every walk through a
        // nested sequence also has to pass over a dangling index.
        auto* missing = new CSequenceTrackKey();
        missing->m_channel = 0;
        missing->m_sequence = 40;
        track->EnsureKeyframes()->AddKeyframe(10, 10, false, false, missing);
        into->AddTrack(track);
    };
    // The inner sequence nests the outer one again: the walk does not go round.
    nest(inner, outer);
    inner->AddTrack(instanceTrack({7}));
    outer->AddTrack(instanceTrack({2}));
    nest(outer, inner);
    auto* clip = static_cast<CSequenceClipMaskTrack*>(Track_Create(TRACK_TYPE_CLIP_MASK));
    CSequenceInstanceTrack* masked = instanceTrack({9});
    masked->AddSubTrack(instanceTrack({8, 5}));
    clip->m_mask = masked;
    clip->m_subject = instanceTrack({10});
    outer->AddTrack(clip);
    outer->AddTrack(instanceTrack({5}));
    outer->AddTrack(instanceTrack({-1, 5}));

    int32_t count = -1;
    int32_t* objects = Sequence_GetObjects(outer, &count);
    ASSERT_NE(objects, nullptr);
    // AddTrack inserts at the front, so the walk meets the tracks in reverse of the order above.
    // The track with -1 and 5 gives 5, and the next 5 is a repeat. The clip gives 9 from its mask,
    // 8 from the mask's sub-track and 10 from its subject. The nested inner sequence gives 7 and
    // does not enter outer again, and the first track added gives 2 last.
    EXPECT_EQ(std::vector<int32_t>(objects, objects + count), (std::vector<int32_t>{5, 9, 8, 10, 7, 2}));
    // The array belongs to the caller, who must free it with the memory manager. When nothing is
    // found the result is null and there is nothing to free.
    MemoryManager_Free(objects);

    CSequence* empty = SequenceSlots().CreateSequence();
    empty->AddTrack(Track_Create(TRACK_TYPE_GROUP));
    // The count starts at -1 so that the 0 below proves the call wrote it, even when it returns
    // null.
    count = -1;
    EXPECT_EQ(Sequence_GetObjects(empty, &count), nullptr);
    EXPECT_EQ(count, 0);
    count = -1;
    EXPECT_EQ(Sequence_GetObjects(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0);
}

bool HoldsMethod(CVObjectBase* object, const char* member) {
    const RValue value = ReadMember(object, member);
    // The kind is tested first, because an unbound member may read as a number, and then the
    // object field means nothing.
    return RValue_Kind(&value) == KIND_OBJECT && value.obj != nullptr && value.obj->m_kind == OBJECT_KIND_METHOD;
}

// The function name must not be null, since assigning it builds a string.
CMomentEventKey* MomentKey(int32_t channel, const char* function) {
    auto* key = new CMomentEventKey();
    key->m_channel = channel;
    key->m_eventName = function;
    return key;
}

// Preparation binds the event methods by index and the first key of each moment keyframe.
TEST(SequencePreparation, BindsEventMethodsAndMomentFunctions) {
    packbuilder::BuildResult built = BuildOrFail("gen8 {\n name \"prepare\"\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    const char* function = "show_debug_message";
    int32_t index = -1;
    ASSERT_TRUE(Function_Find(function, &index));

    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    sequence->AddEventMethod(3, function);
    // Of these four calls only those for 3 and 5 leave a name. The unknown function is accepted
    // here, because names are looked up during preparation and not when they are added.
    sequence->AddEventMethod(-1, function);
    sequence->AddEventMethod(5, "no_such_function");
    sequence->AddEventMethod(2, nullptr);
    // This entry goes straight in as a function index and needs no lookup. It must survive
    // preparation, which is why two methods are counted at the end.
    sequence->m_eventMethods.Insert(9, index);
    EXPECT_EQ(sequence->m_eventMethodNames.size(), 2u) << "no index, no name: nothing kept";
    CMomentEventKey* first = MomentKey(0, function);
    CMomentEventKey* second = MomentKey(1, function);
    CMomentEventKey* unknown = MomentKey(0, "no_such_function");
    Keyframe<CMomentEventKey>* both = sequence->m_momentKeyframes->AddKeyframe(10, 0, false, false, second);
    // The first key of a keyframe is the one on the lowest channel, not the one added first: this
    // key comes second but sits on channel 0. The map is written directly, so the barrier call has
    // to be made by hand afterwards.
    both->m_channels[0] = first;
    both->BarrierChannels();
    sequence->m_momentKeyframes->AddKeyframe(20, 0, false, false, unknown);
    sequence->m_momentKeyframes->AddKeyframe(30, 0, false, false, nullptr);

    // Preparation succeeds although one event method and one moment name unknown functions and one
    // keyframe was given no key. Such entries are left unbound and do not stop the rest.
    ASSERT_TRUE(Sequence_PrepareAll());
    for (int32_t e = 0; e < SEQUENCE_EVENT_METHOD_COUNT; ++e)
        EXPECT_EQ(HoldsMethod(sequence, SequenceEventMethodNames[e]), e == 3) << SequenceEventMethodNames[e];
    EXPECT_TRUE(HoldsMethod(first, "event"));
    EXPECT_FALSE(first->m_eventName) << "the name goes once it is bound";
    EXPECT_FALSE(HoldsMethod(second, "event")) << "only the first key of a keyframe";
    EXPECT_EQ(second->m_eventName, std::optional<std::string>(function));
    EXPECT_EQ(ReadMember(unknown, "event").real, -1.0);
    EXPECT_FALSE(unknown->m_eventName) << "an unknown name is dropped too";
    EXPECT_EQ(sequence->m_eventMethods.Count(), 2) << "the name found and the one filed by index";
    EXPECT_TRUE(sequence->m_eventMethodNames.empty());
}

// A sequence's event methods and moments name the package's own scripts, which exist only once the
// package is read: preparation binds them, for listed sequences and sprites' own alike, and the
// bound step method runs its script.
TEST(SequencePreparation, BindsThePackagesScriptsForListedAndSpriteSequences) {
    // Both sequences have the same event and moment, and only the second is marked as a sprite's
    // and used by one. Any difference in the results must then come from where the sequence is
    // kept.
    packbuilder::BuildResult built = BuildOrFail(R"(sequence seq_listed {
    event 3 "scr_step"
    moment 2 0
    key 0 1 "scr_step"
}
sequence seq_walk {
    sprite
    event 3 "scr_step"
    moment 2 0
    key 0 1 "scr_step"
}
sprite spr_walk {
    sequence seq_walk
}
code vtl_Script_scr_step {
    push.s "stepped"
    conv.s.v
    call show_debug_message 1
    popz.v
    exit
}
scripts {
    scr_step vtl_Script_scr_step
}
)");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_EQ(g_Sequences.spriteSequences.size(), 1u);
    // As the game prepares: the scripts get their code, then the sequences are bound.
    ASSERT_TRUE(Script_Prepare());
    ASSERT_TRUE(Sequence_PrepareAll());
    struct Case {
        const char* name;
        CSequence* sequence;
    };
    // The sprite's sequence is reached through its own list, so a preparation that went only
    // through the table would leave it unbound.
    const Case cases[] = {{"listed", g_Sequences.sequences.GetSequence(0)}, {"sprite's", g_Sequences.spriteSequences[0]}};
    CSequenceInstance* instance = g_Sequences.sequences.CreateInstance();
    for (const Case& c : cases) {
        ASSERT_NE(c.sequence, nullptr) << c.name;
        ASSERT_TRUE(HoldsMethod(c.sequence, "event_step")) << c.name;
        // The count must be asserted, as the next line takes element 0 without a check of its own.
        ASSERT_EQ(c.sequence->m_momentKeyframes->m_keyframes.size(), 1u) << c.name;
        auto* moment = static_cast<CMomentEventKey*>(c.sequence->m_momentKeyframes->m_keyframes[0]->FirstKey());
        ASSERT_NE(moment, nullptr) << c.name;
        EXPECT_TRUE(HoldsMethod(moment, "event")) << c.name;
        // Empties the console first, so that the later take holds only what this call of the
        // script printed.
        fixture.Consoles().Take(&ErrorConsole);
        RValue method = ReadMember(c.sequence, "event_step");
        RValue result;
        // The result is given a defined value before the call, so freeing it afterwards is valid
        // even if the method writes nothing to it.
        RValue_InitUndefined(&result);
        CallIfScriptRef(instance, &result, &method, 0, nullptr);
        RValue_Free(&result);
        EXPECT_EQ(fixture.Consoles().Take(&ErrorConsole), "stepped\n") << c.name;
    }
    g_Sequences.sequences.DestroyInstance(instance);
}

// The asset lookups by name find curves and sequences, as kinds 12 and 11.
TEST(SequenceAssets, AssetLookupsFindCurvesAndSequences) {
    packbuilder::BuildResult built = BuildOrFail(
        "gen8 {\n name \"assets\"\n}\ncurve ac_fade {\n channel x 0 16\n point 0 0\n point 1 1\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    // The sequence is made after loading and takes slot 0 of its own table, just as the curve has
    // index 0 in its table. Both lookups give 0, so only the type tells the two assets apart.
    g_Sequences.sequences.CreateSequence()->m_name = "seq_intro";
    struct Case {
        const char* name;
        double index;
        double type;
    };
    const Case cases[] = {{"ac_fade", 0, ASSET_ANIMCURVE}, {"seq_intro", 0, ASSET_SEQUENCE}, {"seq_outro", -1, -1}};
    for (const Case& c : cases) {
        RValue name;
        RValue_InitString(&name, c.name);
        EXPECT_EQ(CallBuiltinReal("asset_get_index", {name}), c.index) << c.name;
        EXPECT_EQ(CallBuiltinReal("asset_get_type", {name}), c.type) << c.name;
        RValue_SetUndefined(&name);
    }
}

// Destroying a sequence instance destroys the instances its instance keys made and lets those
// they only bound go.
TEST(SequenceInstances, DestroyingOneReleasesTheInstancesOfItsKeys) {
    Scene scene({{"unused", " exit\n"}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    CSequenceInstance* playing = g_Sequences.sequences.CreateInstance();
    struct Bound {
        int32_t id;
        bool owned;
    };
    // The scene has instances 100001 and 100002, one owned and one only bound. No instance has the
    // id 424242, so the destroy must also cope with an owned state whose instance is gone.
    for (const Bound& b : {Bound{100001, true}, Bound{100002, false}, Bound{424242, true}}) {
        auto* path = new CTrackPath();
        path->entries = {b.id};
        auto* state = new InstanceTrackState();
        state->instanceId = b.id;
        state->owned = b.owned;
        playing->m_instanceTrackStates.Insert(path, state);
        if (CInstance* instance = Instance_FindById(b.id)) {
            // The flag and the back pointer are set by hand to stand for a sequence in play; both
            // must be cleared on release, or an instance that lives on would point at a destroyed
            // sequence instance.
            instance->m_instanceFlags |= INSTANCE_IN_SEQUENCE;
            instance->m_sequenceInstance = playing;
        }
    }
    // The pointers are taken before the destroy, because the checks read the flags of an instance
    // that is by then marked as destroyed.
    CInstance* made = Instance_FindById(100001);
    CInstance* bound = Instance_FindById(100002);
    g_Sequences.sequences.DestroyInstance(playing);
    EXPECT_NE(made->m_instanceFlags & INSTANCE_DESTROYED, 0u) << "the one the sequence made";
    EXPECT_EQ(bound->m_instanceFlags & INSTANCE_DESTROYED, 0u) << "the one it only bound";
    for (CInstance* instance : {made, bound}) {
        EXPECT_EQ(instance->m_instanceFlags & INSTANCE_IN_SEQUENCE, 0u);
        EXPECT_EQ(instance->m_sequenceInstance, nullptr);
    }
    // A state still in the map must have given up its id, so that a second release cannot reach an
    // instance through it.
    for (const auto& entry : playing->m_instanceTrackStates) EXPECT_EQ(entry.value->instanceId, -1);
    EXPECT_EQ(g_Sequences.sequences.instanceCount, 0);
}

} // namespace
