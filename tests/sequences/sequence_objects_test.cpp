/*
 * Checks how sequence objects are made, linked, counted and collected, working directly on the C++
 * classes and on the shared tables under g_Sequences. The SequenceObjects tests use a fixture and
 * build small graphs of tracks, keys and curves, linking some by raw pointer; a pointer stored
 * that way is followed by GC_WriteBarrier. Reachability tests watch an object, drop what held it,
 * collect, and then look at both the watch and the tables. The SequenceLifetime tests load a real
 * package instead, so that the collector's thread and the package teardown take part. They share
 * FullSequence, which lists a sequence, an instance and two curves in the global tables, and they
 * rely on those tables being empty beforehand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "curve_test_support.h"
#include "game/lifecycle.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/gc_thread.h"
#include "script/gc/global_object.h"
#include "script/gc/object_container.h"
#include "sequence_track_support.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/sequence_lifetime.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"
#include "sequences/tracks/track_eval_node.h"
#include "support/build_or_fail.h"
#include "support/gc_checks.h"
#include "support/package_fixture.h"

namespace {

using SequenceObjects = SequenceTablesTest;

CSequenceManager& SequenceTables() { return g_Sequences.sequences; }

// FindValue gives a pointer to the map's slot, or null when the id is not listed. Both steps are
// folded into one result, so a null here means that the track has left the map.
CSequenceBaseTrack* ListedTrack(int32_t trackId) {
    CSequenceBaseTrack** found = SequenceTables().trackIdMap.FindValue(trackId);
    return found != nullptr ? *found : nullptr;
}


TEST_F(SequenceObjects, EveryTrackTypeMakesItsClass) {
    struct Case {
        int32_t type;
        bool hasStore;
        const char* className;
    };
    const Case cases[] = {
        {TRACK_TYPE_GRAPHIC, true, "SequenceTrack"},
        {TRACK_TYPE_AUDIO, true, "SequenceTrack"},
        {TRACK_TYPE_REAL, true, "SequenceRealTrack"},
        {TRACK_TYPE_COLOUR, true, "SequenceColourTrack"},
        {TRACK_TYPE_BOOL, true, "SequenceTrack"},
        {TRACK_TYPE_STRING, true, "SequenceTrack"},
        {TRACK_TYPE_SEQUENCE, true, "SequenceTrack"},
        {TRACK_TYPE_CLIP_MASK, false, "SequenceClipMaskTrack"},
        {TRACK_TYPE_CLIP_MASK_MASK, false, "SequenceTrack"},
        {TRACK_TYPE_CLIP_MASK_SUBJECT, false, "SequenceTrack"},
        {TRACK_TYPE_GROUP, false, "SequenceTrack"},
        {TRACK_TYPE_SPRITE_FRAMES, true, "SequenceTrack"},
        {TRACK_TYPE_INSTANCE, true, "SequenceTrack"},
        {TRACK_TYPE_TEXT, true, "SequenceTrack"},
    };
    // Starting at -1 makes the first track's expected id 0, so the test needs a track counter that
    // nothing has advanced yet. Each later id must be one above the last.
    int32_t lastId = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CSequenceBaseTrack* track = Track_Create(c.type);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->m_type, c.type);
        EXPECT_EQ(track->m_kind, OBJECT_KIND_SEQUENCE_TRACK);
        EXPECT_STREQ(track->m_className, c.className);
        EXPECT_EQ(track->m_trackId, lastId + 1) << "numbers are given in turn";
        EXPECT_EQ(ListedTrack(track->m_trackId), track);
        lastId = track->m_trackId;
        // The slot is where a store would hang, the store is what hangs there. Types with hasStore
        // have an empty slot from the start; the others give a null slot, and both kinds count 0
        // keyframes.
        EXPECT_EQ(track->GetKeyframeStoreSlot() != nullptr, c.hasStore);
        EXPECT_EQ(track->GetKeyframeStore(), nullptr) << "no store until keyframes come";
        EXPECT_EQ(Track_GetKeyframeCount(track), 0);
    }
    // These numbers lie between or outside the known types. An unknown type must give null, so
    // callers have to check the result before they use it.
    for (int32_t type : {0, 12, 15, 16, 18, -1}) EXPECT_EQ(Track_Create(type), nullptr) << type;
}

TEST_F(SequenceObjects, EveryKeyClassHasItsScriptClassAndDefaults) {
    struct Case {
        CTrackKeyBase* key;
        int32_t keyClass;
        const char* className;
    };
    // These four keep their concrete type in a local, because the case table holds them as
    // CTrackKeyBase and the checks after the loop read fields that belong to the derived classes.
    auto* audio = new CAudioTrackKey();
    auto* colour = new CColorTrackKey();
    auto* text = new CTextTrackKey();
    auto* moment = new CMomentEventKey();
    const Case cases[] = {
        {new CGraphicTrackKey(), TRACK_KEY_GRAPHIC, "SequenceGraphicKeyframeData"},
        {audio, TRACK_KEY_AUDIO, "SequenceAudioKeyframeData"},
        {new CRealTrackKey(), TRACK_KEY_REAL, "SequenceRealKeyframeData"},
        {colour, TRACK_KEY_COLOUR, "SequenceColourKeyframeData"},
        {new CBoolTrackKey(), TRACK_KEY_BOOL, "SequenceBoolKeyframeData"},
        {new CStringTrackKey(), TRACK_KEY_STRING, "SequenceStringKeyframeData"},
        {new CSequenceTrackKey(), TRACK_KEY_SEQUENCE, "SequenceSequenceKeyframeData"},
        {new CSpriteFramesTrackKey(), TRACK_KEY_SPRITE_FRAMES, "SequenceSpriteFramesKeyframeData"},
        {new CInstanceTrackKey(), TRACK_KEY_INSTANCE, "SequenceInstanceKeyframeData"},
        {text, TRACK_KEY_TEXT, "SequenceTextKeyframeData"},
        {new CMessageEventKey(), TRACK_KEY_MESSAGE_EVENT, "SequenceMessageEventKeyframeData"},
        {moment, TRACK_KEY_MOMENT_EVENT, "SequenceKeyframeData"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        EXPECT_EQ(c.key->m_kind, OBJECT_KIND_TRACK_KEY);
        EXPECT_EQ(c.key->KeyClass(), c.keyClass);
        EXPECT_STREQ(c.key->m_className, c.className);
        ASSERT_NE(c.key->m_prototype, nullptr);
        EXPECT_EQ(c.key->m_channel, -1);
        // The constructor has already given the key its class name and prototype, as the checks
        // above show. A second call must be harmless and must not put a base class's name in place
        // of the key's own.
        c.key->InitScriptInterface();
        EXPECT_STREQ(c.key->m_className, c.className) << "set up again, the class stays";
    }
    EXPECT_EQ(audio->m_soundIndex, -1);
    EXPECT_EQ(audio->m_emitterIndex, -1);
    EXPECT_EQ(colour->m_colour, 0xFFFFFFFFu);
    EXPECT_EQ(colour->m_curve, -1);
    EXPECT_EQ(text->m_fontIndex, -1);
    // Both alignments share one integer: the low byte holds the horizontal one and the next byte
    // the vertical one. So 0x0201 reads back as 1 across and 2 down.
    text->m_alignment = 0x0201;
    EXPECT_EQ(text->AlignmentH(), 1);
    EXPECT_EQ(text->AlignmentV(), 2);
    const RValue event = ReadMember(moment, "event");
    EXPECT_EQ(RValue_Kind(&event), static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_EQ(event.real, -1.0) << "a moment's function is -1 until it is bound";
}

TEST_F(SequenceObjects, ANewSequenceHasItsStoresAndEventMembers) {
    auto* sequence = new CSequence();
    EXPECT_STREQ(sequence->m_className, "Sequence");
    EXPECT_EQ(sequence->m_playbackSpeed, 30.0f);
    EXPECT_EQ(sequence->m_volume, 1.0f);
    ASSERT_NE(sequence->m_messageEventKeyframes, nullptr);
    ASSERT_NE(sequence->m_momentKeyframes, nullptr);
    EXPECT_EQ(sequence->m_messageEventKeyframes->m_keyClass, TRACK_KEY_MESSAGE_EVENT);
    EXPECT_STREQ(sequence->m_momentKeyframes->m_className, "SequenceKeyframeStore");
    // Each event method exists as a member from the start, with -1 standing for no function. A
    // script can therefore read any of these names on a new sequence without finding it absent.
    for (const char* name : SequenceEventMethodNames) {
        const RValue member = ReadMember(sequence, name);
        EXPECT_EQ(member.real, -1.0) << name;
    }
    auto* instance = new CSequenceInstance();
    EXPECT_STREQ(instance->m_className, "SequenceInstance");
    EXPECT_EQ(instance->m_sequence, -1);
    EXPECT_EQ(instance->m_headDirection, 1.0f);
    EXPECT_EQ(instance->m_audioTrackStates.Size(), 8);
    auto* node = new TrackEvalNode(nullptr);
    // The constructor records only what it is given, the parent. The link down from parent to
    // child is a separate field, m_firstChild, which AnInstanceKeepsItsNodesAlive fills in by
    // hand.
    auto* child = new TrackEvalNode(node);
    EXPECT_EQ(child->m_parent, node);
    EXPECT_EQ(node->m_scalex, 1.0f);
    EXPECT_EQ(node->m_lastEvaluatedHead, -1.0f);
    EXPECT_STREQ(node->m_className, "SequenceEvalNode");
}

// Both lists put a new track at their head.
TEST_F(SequenceObjects, TracksAddedInTurnRunInReverse) {
    auto* sequence = new CSequence();
    auto* group = NewTrack<CSequenceGroupTrack>();
    std::vector<CSequenceBaseTrack*> added;
    for (int i = 0; i < 3; ++i) {
        added.push_back(NewTrack<CSequenceGraphicTrack>());
        sequence->AddTrack(added.back());
        group->AddSubTrack(NewTrack<CSequenceBoolTrack>());
    }
    // Adding null must leave both lists as they are. The walks below would show a stray entry, a
    // cut chain or a count other than 3.
    sequence->AddTrack(nullptr);
    group->AddSubTrack(nullptr);
    std::vector<CSequenceBaseTrack*> order;
    for (CSequenceBaseTrack* t = sequence->m_firstTrack; t != nullptr; t = t->m_next) order.push_back(t);
    EXPECT_EQ(order, (std::vector<CSequenceBaseTrack*>{added[2], added[1], added[0]}));
    // The oldest track ends up last: after adding 0, 1 and 2 the list runs 2, 1, 0. m_prev points
    // towards the head, so track 0 has track 1 before it and track 2, the head, has none.
    EXPECT_EQ(sequence->m_lastTrack, added[0]);
    EXPECT_EQ(added[0]->m_prev, added[1]);
    EXPECT_EQ(added[2]->m_prev, nullptr);
    int32_t subTracks = 0;
    for (CSequenceBaseTrack* t = group->m_firstSubTrack; t != nullptr; t = t->m_next) {
        EXPECT_EQ(t->m_parent, group);
        ++subTracks;
    }
    EXPECT_EQ(subTracks, 3);
    EXPECT_EQ(group->m_lastSubTrack->m_next, nullptr);
}

TEST_F(SequenceObjects, ANamesParameterIsFoundWithoutRegardToCase) {
    struct Case {
        const char* name; // null: no name
        int32_t subType;
    };
    const Case cases[] = {
        {"IMAGE_ANGLE", 8},  {"Position", 14},        {"x", 0},          {nullptr, 0},
        {"frame_size", 20},  {"CharacterSpacing", 21}, {"image_blend", 10}, {"", 0},
    };
    auto* track = NewTrack<CSequenceRealTrack>();
    for (const Case& c : cases) {
        // No case expects -5, so a result of 0 proves that the update wrote the field and did not
        // merely leave it alone.
        track->m_subType = -5;
        // One track serves all the cases. Without the reset, the case with no name would still
        // carry the name of the case before it.
        track->m_name.reset();
        if (c.name != nullptr) track->m_name = c.name;
        Track_UpdateSubType(track);
        EXPECT_EQ(track->m_subType, c.subType) << (c.name != nullptr ? c.name : "(no name)");
    }
}

TEST_F(SequenceObjects, TrackPathsHashAndCompareByTheirEntries) {
    CTrackPath one, two, copy;
    one.entries = {1};
    two.entries = {1, 0x80000000LL};
    // The first entry is shifted left by 24 and right by 7, and the two are combined. For the
    // entry 1 the right shift leaves 0, so only 1 << 24 remains.
    EXPECT_EQ(CTrackPath::Hash(&one), 1u << 24) << "the shifts add up to 31, not 32";
    copy.Assign(two);
    EXPECT_TRUE(CTrackPath::Equals(&copy, &two));
    EXPECT_FALSE(CTrackPath::Equals(&one, &two));
    // Assigning a path to itself must keep its entries. A copy that cleared the target first would
    // end up with none.
    copy.Assign(copy);
    EXPECT_EQ(copy.entries.size(), 2u);
    // Entry 1 shifts by 8: 0x80000000 << 23 is 0, 0x80000000 >> 8 is 0x800000.
    EXPECT_EQ(CTrackPath::Hash(&two), (1u << 24) ^ 0x800000u);
    TrackPathMap<AudioTrackState> states;
    auto* key = new CTrackPath();
    key->entries = {1, 0x80000000LL};
    states.Insert(key, new AudioTrackState());
    EXPECT_NE(states.FindValue(&two), nullptr) << "found by an equal path";
    EXPECT_EQ(states.FindValue(&one), nullptr);
}

TEST_F(SequenceObjects, TagsAreOnePerKindAndVisibilityTogglesThem) {
    auto* track = NewTrack<CSequenceGroupTrack>();
    track->SetVisible(true);
    EXPECT_EQ(track->m_tags, nullptr) << "a visible track made visible needs no map";
    track->SetVisible(false);
    // Hiding twice must not add a second tag, since the map holds one per kind. The count of 1
    // below depends on this.
    track->SetVisible(false);
    ASSERT_NE(track->m_tags, nullptr);
    EXPECT_EQ(track->m_tags->Count(), 1);
    EXPECT_FALSE(track->IsVisible());
    track->SetEnabled(false);
    EXPECT_FALSE(track->IsEnabled());
    track->SetVisible(true);
    EXPECT_TRUE(track->IsVisible());
    // Two kinds were held, one for hidden and one for disabled. Showing the track takes away the
    // first and leaves the second, so the map still counts 1.
    EXPECT_EQ(track->m_tags->Count(), 1);
    track->AddTag(new TagLink(7));
    track->AddTag(new TagLink(9));
    EXPECT_EQ(static_cast<TagLink*>(track->FindTag(TRACK_TAG_LINK))->m_linkedTrackId, 9) << "the later replaces";
}

TEST_F(SequenceObjects, KeyframeCountsFollowLinks) {
    auto* source = NewTrack<CSequenceRealTrack>();
    for (float frame : {0.0f, 10.0f, 20.0f}) AddKey(source, frame);
    auto* linked = NewTrack<CSequenceRealTrack>();
    // The track gets a key of its own so that the two possible answers differ: its own store would
    // count 1, the linked one counts 3. The link wins.
    AddKey(linked, 0);
    linked->AddTag(new TagLink(source->m_trackId));
    auto* chained = NewTrack<CSequenceRealTrack>();
    chained->AddTag(new TagLink(linked->m_trackId));
    auto* dangling = NewTrack<CSequenceRealTrack>();
    AddKey(dangling, 0);
    // No track has the id 5000, so the link leads nowhere and the count falls back to the track's
    // own store, which holds one key. A circle of links is treated differently: loopA also has a
    // key of its own but counts 0.
    dangling->AddTag(new TagLink(5000));
    auto* group = NewTrack<CSequenceGroupTrack>();
    // Two tracks that link each other: the chain has no end, and so no store.
    auto* loopA = NewTrack<CSequenceRealTrack>();
    auto* loopB = NewTrack<CSequenceRealTrack>();
    AddKey(loopA, 0);
    loopA->AddTag(new TagLink(loopB->m_trackId));
    loopB->AddTag(new TagLink(loopA->m_trackId));
    struct Case {
        const char* what;
        CSequenceBaseTrack* track;
        int32_t count;
    };
    const Case cases[] = {
        {"own store", source, 3},       {"linked", linked, 3},      {"two links on", chained, 3},
        {"link not found", dangling, 1}, {"group: no store", group, 0}, {"links in a circle", loopA, 0},
        {"null", nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Track_GetKeyframeCount(c.track), c.count) << c.what;
    // Track_GetLinkedTrack goes one link on, from chained to linked. Track_GetKeyframeStore
    // follows the chain to its end and returns the store of source.
    EXPECT_EQ(Track_GetLinkedTrack(chained), linked);
    EXPECT_EQ(Track_GetKeyframeStore(chained), source->GetKeyframeStore());
}

TEST_F(SequenceObjects, AParameterTracksStoreStamp) {
    auto* track = NewTrack<CSequenceColorTrack>();
    EXPECT_EQ(track->GetStoreChangeStamp(), -1);
    // The stamp without a store is -1, which is greater than -1000, so a plain comparison would
    // report a change. The missing store has to be tested first.
    EXPECT_FALSE(track->IsStoreChangedSince(-1000)) << "no store, no change";
    CColorTrackKey* key = AddKey(track, 0);
    const int32_t stamp = track->GetStoreChangeStamp();
    EXPECT_EQ(stamp, track->GetKeyframeStore()->m_changeStamp);
    EXPECT_FALSE(track->IsStoreChangedSince(stamp));
    // Marking a key as changed does not move the stamp that the track reports. IsStoreChangedSince
    // is what refreshes it, so the order of the three checks below matters: old stamp, then the
    // question, then a larger stamp.
    key->SetChanged();
    EXPECT_EQ(track->GetStoreChangeStamp(), stamp) << "read without a refresh";
    EXPECT_TRUE(track->IsStoreChangedSince(stamp));
    EXPECT_GT(track->GetStoreChangeStamp(), stamp);
}

TEST_F(SequenceObjects, ChannelSamplesGrowPerChannel) {
    auto* track = NewTrack<CSequenceRealTrack>();
    EXPECT_EQ(track->AddChannelSample(-1), nullptr);
    // Asking for channel 2 on an empty track makes three lists, with 0 and 1 left empty. The
    // returned pointer goes into a vector, so it may dangle after the next sample is added to that
    // channel; it is read before that happens.
    CurveSample* sample = track->AddChannelSample(2);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->x, 0.0f);
    track->AddChannelSample(2)->value = 5;
    ASSERT_EQ(track->m_channelSamples.size(), 3u);
    EXPECT_TRUE(track->m_channelSamples[0].empty());
    ASSERT_EQ(track->m_channelSamples[2].size(), 2u);
    EXPECT_EQ(track->m_channelSamples[2][1].value, 5.0f);
}

TEST_F(SequenceObjects, ACurveLaidOverASpanIsScaledAndShifted) {
    CAnimCurve* curve = g_Sequences.curves.CreateCurve();
    curve->m_channels.push_back(MakeChannel(ANIMCURVE_LINEAR, 16, {{0, 0}, {0.5f, 255}, {1, 51}}));
    GC_WriteBarrier(curve, curve->m_channels[0]);
    auto* track = NewTrack<CSequenceColorTrack>();
    // Reads the curve's channel 0 into the track's channel 1, over a span that starts at 10 and is
    // 20 long. The point (0.5, 255) lands at x = 10 + 0.5 * 20 = 20 with the value 255 / 255 = 1,
    // and (1, 51) at x = 30 with 51 / 255 = 0.2.
    AnimCurve_AppendChannelSamples(curve, track, 0, 1, 10, 20, 1.0f / 255);
    // The curve has just one channel, so 1 and -1 are both out of range. Either would lengthen the
    // track's list past the three samples expected below if it were let through.
    AnimCurve_AppendChannelSamples(curve, track, 1, 1, 10, 20, 1);
    AnimCurve_AppendChannelSamples(curve, track, -1, 1, 10, 20, 1);
    ASSERT_EQ(track->m_channelSamples.size(), 2u);
    const std::vector<CurveSample>& laid = track->m_channelSamples[1];
    ASSERT_EQ(laid.size(), 3u) << "a channel the curve lacks adds nothing";
    const float expected[][2] = {{10, 0}, {20, 1}, {30, 0.2f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(laid[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(laid[i].value, expected[i][1]) << i;
    }
}

TEST_F(SequenceObjects, OwnedCurvesAreFoundById) {
    auto* track = NewTrack<CSequenceRealTrack>();
    auto* loose = new CAnimCurve();
    CAnimCurve* listed = g_Sequences.curves.CreateCurve();
    CAnimCurve* twin = g_Sequences.curves.CreateCurve();
    twin->m_id = listed->m_id;
    // The list is filled directly because AddOwnedCurve skips null, and the search must get past a
    // null entry to reach listed. The curve made with plain new has the id -1, and twin shares its
    // id with listed to show which of two matches is returned.
    for (CAnimCurve* curve : {loose, static_cast<CAnimCurve*>(nullptr), listed, twin}) {
        track->m_ownedCurves.push_back(curve);
        if (curve != nullptr) GC_WriteBarrier(track, curve);
    }
    track->AddOwnedCurve(nullptr);
    EXPECT_EQ(track->m_ownedCurves.size(), 4u) << "null is not appended";
    EXPECT_EQ(Track_FindOwnedCurve(track, -1), loose);
    EXPECT_EQ(Track_FindOwnedCurve(track, listed->m_id), listed) << "the first in list order";
    EXPECT_EQ(Track_FindOwnedCurve(track, 99), nullptr);
    EXPECT_EQ(Track_FindOwnedCurve(nullptr, 0), nullptr);
}

// The store's own member "keyframes" reads and replaces its keyframes as a whole.
TEST_F(SequenceObjects, AStoresKeyframesMemberReadsAndReplacesTheList) {
    auto* track = NewTrack<CSequenceGraphicTrack>();
    for (float frame : {0.0f, 10.0f}) AddKey(track, frame);
    CKeyFrameStore<CGraphicTrackKey>* store = track->Keyframes();
    RValue held = ObjectValue(store);
    // Holds the store as a value while arrays and errors are made around it. TestReleaseValue at
    // the end of the test must match this call.
    TestHoldValue(&held);
    const RValue list = ReadMember(store, "keyframes");
    ASSERT_EQ(RValue_Kind(&list), static_cast<uint32_t>(KIND_ARRAY));
    ASSERT_EQ(list.arr->m_length, 2);
    EXPECT_EQ(list.arr->m_items[1].obj, store->m_keyframes[1]);
    EXPECT_EQ(ReadMember(store, "keyframes", 0).obj, store->m_keyframes[0]);

    Keyframe<CGraphicTrackKey>* first = store->m_keyframes[0];
    Keyframe<CGraphicTrackKey>* second = store->m_keyframes[1];
    // The same keyframe may stand in the list twice. The array is taken as it is, with no merging
    // of duplicates, so the count becomes 3.
    WriteMember(store, "keyframes", ArrayOf({second, first, second}));
    ASSERT_EQ(store->GetKeyframeCount(), 3);
    EXPECT_EQ(store->m_keyframes[0], second) << "kept in the array's order, not sorted";
    WriteMember(store, "keyframes", Number(4));
    EXPECT_EQ(store->GetKeyframeCount(), 3) << "a value that is not an array changes nothing";

    auto* otherTrack = NewTrack<CSequenceAudioTrack>();
    AddKey(otherTrack, 0);
    struct Case {
        const char* what;
        RValue value;
        int32_t index;
        bool write;
        const char* message;
    };
    // Both refused arrays begin with a valid keyframe and have two elements. The store must check
    // the whole array before it replaces anything, or the final count would no longer be 3. A
    // keyframe of another track type is refused just as an object that is no keyframe at all.
    const Case cases[] = {
        {"past the end", Number(0), 3, false, "trying to access index 3 from an array with 3 elements"},
        {"negative", Number(0), -1, false, "trying to access index -1 from an array with 3 elements"},
        {"one element", ObjectValue(first), 0, true, "Can't currently set an individual element of the keyframes property"},
        {"a track among them", ArrayOf({first, track}), ARRAY_INDEX_NONE, true,
         "Invalid value found in keyframe array passed to keyframes property"},
        {"a keyframe of other keys", ArrayOf({first, otherTrack->Keyframes()->m_keyframes[0]}), ARRAY_INDEX_NONE, true,
         "Invalid value found in keyframe array passed to keyframes property"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            if (c.write)
                WriteMember(store, "keyframes", c.value, c.index);
            else
                ReadMember(store, "keyframes", c.index);
            ADD_FAILURE() << "no error";
        } catch (const CVVTLException& error) {
            EXPECT_NE(std::string(error.Message()).find(c.message), std::string::npos) << error.Message();
        }
    }
    EXPECT_EQ(store->GetKeyframeCount(), 3) << "a refused list changes nothing";
    TestReleaseValue(&held);
}

// A track kept only by another's link lives, with its store; when nothing points at either they
// go, and leave the track-id map and the curve table.
TEST_F(SequenceObjects, ALinkKeepsItsTrackAliveAndTheDeadLeaveTheTables) {
    auto* sequence = new CSequence();
    // This sequence is made with plain new and is not in the sequence table, so the root is what
    // keeps it, and through it the linking track, alive. It is removed again at the end of the
    // test.
    GC_AddGlobalRoot(sequence);
    auto* linking = NewTrack<CSequenceRealTrack>();
    sequence->AddTrack(linking);
    auto* target = NewTrack<CSequenceRealTrack>();
    AddKey(target, 0);
    CAnimCurve* owned = g_Sequences.curves.CreateCurve();
    target->AddOwnedCurve(owned);
    GC_RemoveGlobalRoot(owned); // held by the track alone, as the loader's embedded curves are
    linking->AddTag(new TagLink(target->m_trackId));
    // The id is copied now because target may not be read once the second collection has released
    // it.
    const int32_t targetId = target->m_trackId;
    ObjectWatch targetWatch(target), storeWatch(target->GetKeyframeStore()), curveWatch(owned);
    GC_CollectEverything();
    EXPECT_TRUE(targetWatch.Alive());
    EXPECT_TRUE(storeWatch.Alive());
    EXPECT_TRUE(curveWatch.Alive());
    EXPECT_EQ(ListedTrack(targetId), target);

    // The tag was the last thing that reached target. Its store and the owned curve hang from
    // target alone, so all three must go in the same collection.
    linking->RemoveTag(TRACK_TAG_LINK);
    GC_CollectEverything();
    EXPECT_FALSE(targetWatch.Alive());
    EXPECT_FALSE(storeWatch.Alive());
    EXPECT_FALSE(curveWatch.Alive());
    EXPECT_EQ(ListedTrack(targetId), nullptr);
    EXPECT_EQ(g_Sequences.curves.GetCurve(0), nullptr);
    EXPECT_EQ(g_Sequences.curves.curveCount, 0);
    EXPECT_EQ(ListedTrack(linking->m_trackId), linking) << "the live one stays";
    GC_RemoveGlobalRoot(sequence);
}

// An instance keeps its evaluation tree (and a nested sequence a node holds) alive, and the
// sequence it plays only while the index names a listed one.
TEST_F(SequenceObjects, AnInstanceKeepsItsNodesAlive) {
    CSequence* sequence = SequenceTables().CreateSequence();
    CSequenceInstance* instance = SequenceTables().CreateInstance();
    // The instance refers to its sequence by index and not by pointer. Once the sequence is taken
    // out of the table, the index finds nothing and no longer keeps it alive.
    instance->m_sequence = sequence->m_id;
    auto* root = new TrackEvalNode(nullptr);
    auto* child = new TrackEvalNode(root);
    root->m_firstChild = child;
    instance->m_activeTracks = root;
    GC_WriteBarrier(instance, root);
    GC_WriteBarrier(root, child);
    auto* nested = new CSequence();
    child->m_sequence = nested;
    GC_WriteBarrier(child, nested);
    // This only takes the sequence out of the table. The object itself stays until the collection,
    // which is why it can still be put under watch on the next line.
    SequenceTables().DestroySequence(sequence);
    ObjectWatch sequenceWatch(sequence), childWatch(child), nestedWatch(nested);
    GC_CollectEverything();
    EXPECT_FALSE(sequenceWatch.Alive()) << "its index names a free slot now";
    EXPECT_TRUE(childWatch.Alive());
    EXPECT_TRUE(nestedWatch.Alive());
    // Unlisting the instance removes the last path to the tree, so the child node and the nested
    // sequence it holds go together.
    SequenceTables().DestroyInstance(instance);
    GC_CollectEverything();
    EXPECT_FALSE(childWatch.Alive());
    EXPECT_FALSE(nestedWatch.Alive());
}

bool AnySequenceObjectInTheTable() { return AnyObjectOfKindsInTheTable(OBJECT_KIND_SEQUENCE, OBJECT_KIND_TRACK_EVAL_NODE); }

// A sequence with a track of each kind of list, keys and tags, made as the loader makes them.
CSequence* FullSequence() {
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    auto* real = NewTrack<CSequenceRealTrack>();
    CRealTrackKey* key = AddKey(real, 0);
    // With an empty curve table this curve takes slot 0, and a caller relies on that. The key
    // names it only by id, while the next curve is owned by the track, so the two ways of using a
    // curve are both covered.
    CAnimCurve* curve = g_Sequences.curves.CreateCurve();
    key->m_curve = curve->m_id;
    real->AddOwnedCurve(g_Sequences.curves.CreateCurve());
    real->SetVisible(false);
    auto* group = NewTrack<CSequenceGroupTrack>();
    group->AddSubTrack(real);
    auto* clip = NewTrack<CSequenceClipMaskTrack>();
    clip->m_mask = NewTrack<CSequenceClipMask_MaskTrack>();
    clip->m_subject = NewTrack<CSequenceClipMask_SubjectTrack>();
    GC_WriteBarrier(clip, clip->m_mask);
    GC_WriteBarrier(clip, clip->m_subject);
    sequence->AddTrack(group);
    sequence->AddTrack(clip);
    auto* moment = new CMomentEventKey();
    moment->m_channel = 0;
    sequence->m_momentKeyframes->AddKeyframe(5, 0, false, false, moment);
    // The instance takes slot 0 when the table is empty, and callers fetch it as GetInstance(0) to
    // destroy it.
    CSequenceInstance* instance = g_Sequences.sequences.CreateInstance();
    instance->m_sequence = sequence->m_id;
    return sequence;
}

// With the collector's thread running, what a sweep finds dead leaves the shared tables on the
// main thread and is released on the thread.
TEST(SequenceLifetime, UnreachableSequencesAreReleasedOnTheCollectorThread) {
    packbuilder::BuildResult built = BuildOrFail("gen8 {\n name \"sequences\"\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_TRUE(GC_IsThreadRunning());
    // The classes' prototypes are made with their first objects and stay.
    CSequence* first = FullSequence();
    // A first round is built and thrown away. After it the object table must hold no sequence
    // objects and the map no tracks, so whatever the second round finds is its own.
    g_Sequences.sequences.DestroyInstance(g_Sequences.sequences.GetInstance(0));
    g_Sequences.sequences.DestroySequence(first);
    g_Sequences.curves.Clear();
    GC_CollectEverything();
    // The thread must finish its releases before the main thread works through the free lists.
    // Checking the tables earlier could still find objects on their way out.
    GC_WaitForThread();
    GC_ProcessFreeLists();
    ASSERT_FALSE(AnySequenceObjectInTheTable());
    ASSERT_EQ(g_Sequences.sequences.trackIdMap.Count(), 0);

    CSequence* sequence = FullSequence();
    EXPECT_GT(g_Sequences.sequences.trackIdMap.Count(), 0);
    g_Sequences.sequences.DestroyInstance(g_Sequences.sequences.GetInstance(0));
    g_Sequences.sequences.DestroySequence(sequence);
    // Curve 0 is the one the key names by id, and it is listed by itself, so it is destroyed by
    // hand. The track's own curve is left listed, to show that it leaves the table when its track
    // dies.
    g_Sequences.curves.DestroyCurve(g_Sequences.curves.GetCurve(0));
    EXPECT_TRUE(GC_IsMultithreadedActive());
    // Generations count from 0, so this asks for the oldest one. Unlike in the round above, the
    // collection is started by a plain GC_Collect, and the wait and the free lists have to follow
    // it.
    GC_Collect(GC_GENERATION_COUNT - 1);
    GC_WaitForThread();
    GC_ProcessFreeLists();
    EXPECT_EQ(g_Sequences.sequences.trackIdMap.Count(), 0) << "dead tracks leave the map";
    EXPECT_EQ(g_Sequences.curves.curveCount, 0) << "and their embedded curves the curve table";
    // An embedded curve was a root while it was listed: it goes with the next collection.
    GC_Collect(GC_GENERATION_COUNT - 1);
    GC_WaitForThread();
    GC_ProcessFreeLists();
    EXPECT_FALSE(AnySequenceObjectInTheTable());
}

// A package's sequences, script-made ones and those only a script value holds included, go with it.
TEST(SequenceLifetime, NothingOfAPackagesSequencesOutlivesIt) {
    packbuilder::BuildResult built = BuildOrFail("gen8 {\n name \"sequences\"\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    FullSequence();
    // This track belongs to no sequence and is reachable only through a global script variable. It
    // shows that the teardown also reaches objects which the sequence tables do not hold.
    GlobalObject->SetMemberObject("kept_track", Track_Create(TRACK_TYPE_TEXT), 0);
    ASSERT_TRUE(AnySequenceObjectInTheTable());
    Lifecycle_PackageGone();
    EXPECT_FALSE(AnySequenceObjectInTheTable());
    // Capacity and not count is checked: the tables must give up their slots as well as their
    // entries. The track counter returns to 0 too, so numbering can begin afresh with the next
    // package.
    EXPECT_EQ(g_Sequences.sequences.SequenceCapacity(), 0);
    EXPECT_EQ(g_Sequences.sequences.InstanceCapacity(), 0);
    EXPECT_EQ(g_Sequences.sequences.trackIdMap.Count(), 0);
    EXPECT_EQ(g_Sequences.trackCounter, 0);
}

} // namespace
