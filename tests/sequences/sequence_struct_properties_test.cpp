/*
 * Reads and writes the members of sequences, tracks, keyframes, keys and instances by name, then
 * compares the result with the C++ fields behind them. ReadMember and WriteMember take an optional
 * array index; without one they address the whole member. A refused write shows up either as an
 * error, caught by ErrorOf and matched by Reports, or as a console line taken from ConsoleCapture.
 * Many checks build on the state that the write before them left, so the order of statements and
 * table rows matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "curve_test_support.h"
#include "sequence_test_values.h"
#include "sequence_track_support.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/track_eval_node.h"
#include "support/console_capture.h"

namespace {

using SequenceStructs = SequenceTablesTest;

// Follows m_next from the first track, so the result is in list order. It ends only at a null
// link: a track linked into two lists at once could make it run on or go round.
std::vector<CSequenceBaseTrack*> TopLevel(const CSequence* sequence) {
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* t = sequence->m_firstTrack; t != nullptr; t = t->m_next) tracks.push_back(t);
    return tracks;
}

// Sub-tracks are chained through the same m_next that the top level uses, so a track can stand in
// one list at a time. The tests of moving tracks rest on this.
std::vector<CSequenceBaseTrack*> SubTracks(const CSequenceBaseTrack* track) {
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* t = track->m_firstSubTrack; t != nullptr; t = t->m_next) tracks.push_back(t);
    return tracks;
}

// A sequence in the table with three graphic tracks, listed a, b, c.
struct ThreeTracks {
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    CSequenceGraphicTrack* a = NewTrack<CSequenceGraphicTrack>();
    CSequenceGraphicTrack* b = NewTrack<CSequenceGraphicTrack>();
    CSequenceGraphicTrack* c = NewTrack<CSequenceGraphicTrack>();
    // The member initialisers have already made the sequence and the tracks when this body runs.
    // AddTrack puts a track at the front, so adding c, b, a lists them as a, b, c.
    ThreeTracks() {
        sequence->AddTrack(c);
        sequence->AddTrack(b);
        sequence->AddTrack(a);
    }
};

TEST_F(SequenceStructs, ListReadsGiveNewArraysOfTheLiveTracks) {
    ThreeTracks s;
    RValue first = ReadMember(s.sequence, "tracks");
    RValue second = ReadMember(s.sequence, "tracks");
    // Every read builds its own array, so a script that changes one array does not change the
    // engine's list or an array read earlier. The elements are shared all the same, as the rename
    // below shows.
    EXPECT_NE(first.arr, second.arr);
    const std::vector<CVObjectBase*> expected = {s.a, s.b, s.c};
    EXPECT_EQ(ObjectsOf(first), expected);
    EXPECT_EQ(ObjectsOf(second), expected);
    WriteText(first.arr->m_items[1].obj, "name", "renamed");
    EXPECT_EQ(s.b->m_name, "renamed") << "an element is the engine's track";
    // With an index the read gives the element itself, not an array; index 2 is the third track,
    // c.
    EXPECT_EQ(ReadMember(s.sequence, "tracks", 2).obj, s.c);
    // The same list written back keeps its order.
    WriteMember(s.sequence, "tracks", first);
    EXPECT_EQ(TopLevel(s.sequence), (std::vector<CSequenceBaseTrack*>{s.a, s.b, s.c}));
    TestReleaseValue(&first);
}

TEST_F(SequenceStructs, ATracksReverseReversesItsSubTracksAndParentsThem) {
    auto* group = NewTrack<CSequenceGroupTrack>();
    auto* x = NewTrack<CSequenceGraphicTrack>();
    auto* y = NewTrack<CSequenceGraphicTrack>();
    auto* z = NewTrack<CSequenceGraphicTrack>();
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    sequence->AddTrack(group);
    group->AddSubTrack(z);
    group->AddSubTrack(y);
    group->AddSubTrack(x);
    TortureStep();
    // AddSubTrack also inserts at the front, so the group lists x, y, z before this write and the
    // array is its exact reverse.
    WriteMember(group, "tracks", ArrayOf({z, y, x}));
    TortureStep();
    EXPECT_EQ(SubTracks(group), (std::vector<CSequenceBaseTrack*>{z, y, x}));
    // The tail pointer has to follow the new order too. The old tail was z; if it were kept,
    // anything that relies on the last sub-track would start from what is now the first.
    EXPECT_EQ(group->m_lastSubTrack, x);
    for (CSequenceBaseTrack* t : SubTracks(group)) EXPECT_EQ(t->m_parent, group);
    EXPECT_EQ(ObjectsOf(ReadMember(group, "tracks")), (std::vector<CVObjectBase*>{z, y, x}));
}

// A track moved into another list leaves its first one, which would otherwise keep links into the
// second and loop.
TEST_F(SequenceStructs, ATrackAssignedElsewhereLeavesItsFirstList) {
    ThreeTracks s;
    auto* group = NewTrack<CSequenceGroupTrack>();
    s.sequence->AddTrack(group);
    WriteMember(group, "tracks", ArrayOf({s.b}));
    // The group was added last and so stands first. Taking b out must join a to c directly, or the
    // walk from a would step into the group's list.
    EXPECT_EQ(TopLevel(s.sequence), (std::vector<CSequenceBaseTrack*>{group, s.a, s.c}));
    EXPECT_EQ(SubTracks(group), (std::vector<CSequenceBaseTrack*>{s.b}));
    EXPECT_EQ(s.b->m_parent, group);
    // Back to the top level, out of the group.
    WriteMember(s.sequence, "tracks", ArrayOf({s.b, s.c}));
    // The write replaces the whole list: b comes out of the group, while the group and a, which
    // the array does not name, drop out of the sequence.
    EXPECT_EQ(TopLevel(s.sequence), (std::vector<CSequenceBaseTrack*>{s.b, s.c}));
    EXPECT_TRUE(SubTracks(group).empty());
    EXPECT_EQ(s.a->m_next, nullptr) << "a track left out is unlinked";
    // A track listed twice keeps its first place; a group cannot hold itself.
    WriteMember(s.sequence, "tracks", ArrayOf({s.c, s.b, s.c}));
    // The second c is skipped, not moved, so the array c, b, c gives c, b.
    EXPECT_EQ(TopLevel(s.sequence), (std::vector<CSequenceBaseTrack*>{s.c, s.b}));
    EXPECT_TRUE(Reports(ErrorOf([&] { WriteMember(group, "tracks", ArrayOf({s.a, group})); }),
                        "Entry 1 in array passed to tracks property contains the track it is assigned to"));
    // The entry at 0 was a valid track, yet it was not added: the array is refused as a whole, so
    // a bad entry leaves no half-made list.
    EXPECT_TRUE(SubTracks(group).empty());
}

TEST_F(SequenceStructs, RefusedWritesReportAndChangeNothing) {
    ThreeTracks s;
    // The store is made here so that its keyframe count can be read after the refused writes.
    // Track a needs it as well, since a track without a store reports a different error.
    auto* store = s.a->EnsureKeyframes();
    auto* mask = NewTrack<CSequenceClipMask_MaskTrack>();
    auto* clip = NewTrack<CSequenceClipMaskTrack>();
    s.sequence->AddTrack(clip);
    s.sequence->AddTrack(mask);
    // Clip and mask were added to the sequence and are now left out again, which leaves exactly a,
    // b, c. The case that reads index 3 relies on there being three elements.
    WriteMember(s.sequence, "tracks", ArrayOf({s.a, s.b, s.c}));
    CSequenceInstance* instance = g_Sequences.sequences.CreateInstance();
    RValue withNumber = ArrayOf({s.a, s.b});
    // Entry 0 stays a valid track, so the error must name entry 1 and the list must still be
    // unchanged afterwards.
    RValue_SetReal(&withNumber.arr->m_items[1], 5);
    RValue trackAmongKeyframes = ArrayOf({s.b});
    struct Case {
        const char* what;
        CVObjectBase* object;
        const char* member;
        RValue value;
        int32_t index;
        bool write;
        const char* message;
    };
    // The flag before the message chooses between a write and a read. For reads the value is
    // unused and is only a filler. ARRAY_INDEX_NONE addresses the whole member, while any other
    // index asks for one element, which is refused on a member that is no array and on writes to
    // the list members.
    const Case cases[] = {
        {"an entry that is a number", s.sequence, "tracks", withNumber, ARRAY_INDEX_NONE, true,
         "Entry 1 in array passed to tracks property is not a track"},
        {"one element of the tracks", s.sequence, "tracks", ObjectValue(s.a), 0, true,
         "Can't currently set an individual element of the tracks property"},
        {"a track past the end", s.sequence, "tracks", Number(0), 3, false,
         "trying to access index 3 from an array with 3 elements"},
        {"an index on the message keys", s.sequence, "messageEventKeyframes", Number(0), 0, false,
         "trying to index a property which is not an array"},
        {"one element of the message keys", s.sequence, "messageEventKeyframes", Number(0), 0, true,
         "Can't currently set an individual element of the keyframes property"},
        {"a track among the keyframes", s.a, "keyframes", trackAmongKeyframes, ARRAY_INDEX_NONE, true,
         "Invalid value found in keyframe array passed to keyframes property"},
        {"keyframes of a track without a store", s.c, "keyframes", ArrayOf({}), ARRAY_INDEX_NONE, true,
         "Track data is corrupted"},
        {"an index on a name", s.a, "name", Number(0), 1, false, "trying to index a property which is not an array"},
        {"a mask track as the subject", clip, "subject", ObjectValue(mask), ARRAY_INDEX_NONE, true,
         "Attempting to set subject track to an invalid value"},
        {"a number as the mask", clip, "mask", Number(3), ARRAY_INDEX_NONE, true,
         "Attempting to set mask track to an invalid value"},
        {"an index on the mask", clip, "mask", ObjectValue(mask), 0, true,
         "trying to index a property which is not an array"},
        {"the paused flag", instance, "paused", Number(1), ARRAY_INDEX_NONE, true, "Unable to set property"},
        {"a read-only type", s.a, "type", Number(3), ARRAY_INDEX_NONE, true, "Unable to set property"},
        {"an instance's node past the end", instance, "activeTracks", Number(0), 0, false,
         "trying to access index 0 from an array with 0 elements"},
    };
    // The track without a store: a group's.
    s.c->m_keyframes = nullptr;
    // All cases share the same objects and nothing is reset between them, so a write that wrongly
    // went through would also show in the checks after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error = ErrorOf([&] {
            if (c.write)
                WriteMember(c.object, c.member, c.value, c.index);
            else
                ReadMember(c.object, c.member, c.index);
        });
        EXPECT_TRUE(Reports(error, c.message)) << error;
    }
    EXPECT_EQ(TopLevel(s.sequence), (std::vector<CSequenceBaseTrack*>{s.a, s.b, s.c}));
    EXPECT_EQ(store->GetKeyframeCount(), 0);
    EXPECT_EQ(clip->m_subject, nullptr);
    EXPECT_EQ(clip->m_mask, nullptr);
    EXPECT_FALSE(instance->m_paused);
    // A plain number in place of the array raises no error and changes nothing, unlike a number
    // inside an array, which is refused with a message.
    WriteMember(s.sequence, "tracks", Number(4));
    EXPECT_EQ(TopLevel(s.sequence), (std::vector<CSequenceBaseTrack*>{s.a, s.b, s.c})) << "a number is ignored";
    TestReleaseValue(&withNumber);
}

TEST_F(SequenceStructs, TheSequencesSettersKeepTheirRanges) {
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    ConsoleCapture console;
    struct Case {
        const char* member;
        double value;
        double stored;
        const char* line;
    };
    // The rows run in order on one sequence, so a refused value leaves what the row before stored:
    // loopmode 3 and -1 both keep the 1. Fractions are cut, so 2.7 becomes 2. Out-of-range modes
    // are refused with a console line, while a negative length or volume is raised to 0 silently.
    const Case cases[] = {
        {"loopmode", 1, 1, ""},
        {"loopmode", 3, 1, "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"},
        {"loopmode", -1, 1, "Trying to set loopmode property of sequence to out-of-bounds value -1.000000\n"},
        {"loopmode", 2.7, 2, ""},
        {"playbackSpeedType", 1, 1, ""},
        {"playbackSpeedType", 2, 1, "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000\n"},
        {"length", 40, 40, ""},
        {"length", -5, 0, ""},
        {"volume", 0.5, 0.5, ""},
        {"volume", -1, 0, ""},
        {"playbackSpeed", 12.5, 12.5, ""},
        {"xorigin", -3.25, -3.25, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.value));
        WriteMember(sequence, c.member, Number(c.value));
        // The fractions used, such as 0.5, 12.5 and -3.25, are exact in binary, so they survive
        // storage in a float and can be compared without a tolerance.
        EXPECT_EQ(ReadMember(sequence, c.member).real, c.stored);
        // An empty expected line is a check as well: accepted and raised values must print
        // nothing.
        EXPECT_EQ(console.Take(), c.line);
    }
    WriteText(sequence, "name", "walk");
    EXPECT_EQ(sequence->m_name, "walk");
}

TEST_F(SequenceStructs, KeyframeListsReadAndReplaceTheStores) {
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    auto* first = sequence->m_messageEventKeyframes->AddKeyframe(2, 0, false, false, new CMessageEventKey());
    auto* second = sequence->m_messageEventKeyframes->AddKeyframe(5, 0, false, false, new CMessageEventKey());
    EXPECT_EQ(ObjectsOf(ReadMember(sequence, "messageEventKeyframes")), (std::vector<CVObjectBase*>{first, second}));
    // The array puts frame 5 before frame 2. The store takes that order as it is and does not sort
    // by frame.
    WriteMember(sequence, "messageEventKeyframes", ArrayOf({second, first}));
    TortureStep();
    EXPECT_EQ(sequence->m_messageEventKeyframes->m_keyframes,
              (std::vector<Keyframe<CMessageEventKey>*>{second, first}))
        << "kept in the array's order";
    // A keyframe of other keys is refused: the store would read its keys as its own.
    auto* realKeyframe = new Keyframe<CRealTrackKey>();
    EXPECT_TRUE(Reports(ErrorOf([&] { WriteMember(sequence, "momentKeyframes", ArrayOf({realKeyframe})); }),
                        "Invalid value found in keyframe array passed to keyframes property"));
    EXPECT_EQ(sequence->m_momentKeyframes->GetKeyframeCount(), 0);
    // A track's keyframes with an index give the keyframe; "frame" moves no keyframe in the store.
    auto* track = NewTrack<CSequenceRealTrack>();
    sequence->AddTrack(track);
    AddKey(track, 0);
    AddKey(track, 10);
    AddKey(track, 20);
    CVObjectBase* middle = ReadMember(track, "keyframes", 1).obj;
    EXPECT_EQ(middle, track->Keyframes()->m_keyframes[1]);
    // Frame 25 lies beyond the third keyframe's 20, but the keyframe stays at position 1.
    // Positions in the store therefore say nothing certain about frame order once a script has
    // written frames.
    WriteMember(middle, "frame", Number(25));
    EXPECT_EQ(track->Keyframes()->m_keyframes[1], middle);
    EXPECT_EQ(ReadMember(middle, "frame").real, 25);
    // The store's own member reads the same keyframes.
    EXPECT_EQ(ReadMember(track->Keyframes(), "keyframes", 2).obj, track->Keyframes()->m_keyframes[2]);
    WriteMember(middle, "stretch", Number(1));
    EXPECT_EQ(ReadMember(middle, "stretch").real, 1);
    EXPECT_EQ(ReadMember(middle, "disabled").real, 0);
}

TEST_F(SequenceStructs, ChannelsAreFiledUnderTheirNumbers) {
    auto* keyframe = new Keyframe<CRealTrackKey>();
    auto* early = new CRealTrackKey();
    auto* late = new CRealTrackKey();
    auto* other = new CRealTrackKey();
    // The keys a test holds on to stay alive as a script's variables would keep them.
    RValue held = ArrayOf({keyframe, early, late, other});
    TestHoldValue(&held);
    early->m_channel = late->m_channel = 0;
    other->m_channel = 2;
    // The keys are filed one after another: other under 2, early under 0, then late under 0 in
    // place of early. Three entries thus leave two channels.
    WriteMember(keyframe, "channels", ArrayOf({other, early, late}));
    TortureStep(&held);
    EXPECT_EQ(keyframe->m_channels.size(), 2u);
    EXPECT_EQ(keyframe->m_channels[0], late) << "the later of two keys of channel 0";
    // Reading lists the keys by rising channel number, so late on channel 0 comes before other on
    // channel 2, although other was first in the array written.
    EXPECT_EQ(ObjectsOf(ReadMember(keyframe, "channels")), (std::vector<CVObjectBase*>{late, other}));
    // A changed channel number files the key anew only when the channels are assigned again.
    WriteMember(late, "channel", Number(3));
    EXPECT_EQ(keyframe->m_channels.count(0), 1u);
    // Writing back the list just read files each key by its present number: late moves from 0 to 3
    // and the entry for 0 goes.
    WriteMember(keyframe, "channels", ReadMember(keyframe, "channels"));
    EXPECT_EQ(keyframe->m_channels.count(0), 0u);
    EXPECT_EQ(keyframe->m_channels[3], late);
    struct Case {
        const char* what;
        RValue value;
        int32_t index;
        const char* message;
    };
    const Case cases[] = {
        {"an index", ArrayOf({early}), 0, "Can't currently set an individual element of the channels property"},
        {"a keyframe among the keys", ArrayOf({early, keyframe}), ARRAY_INDEX_NONE,
         "Entry 1 in array passed to channels property is not an keyframe channel"},
        {"a key of another class", ArrayOf({new CBoolTrackKey()}), ARRAY_INDEX_NONE,
         "Entry 0 in array passed to channels property is not an keyframe channel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Reports(ErrorOf([&] { WriteMember(keyframe, "channels", c.value, c.index); }), c.message));
        // The map holds channels 2 and 3 at this point. The valid key early ahead of a bad entry
        // must not be filed, so the size stays 2.
        EXPECT_EQ(keyframe->m_channels.size(), 2u);
    }
    TestReleaseValue(&held);
}

TEST_F(SequenceStructs, TrackFlagsMakeOneTagAndClipMasksTakeTheirKinds) {
    auto* track = NewTrack<CSequenceGraphicTrack>();
    RValue held = ObjectValue(track);
    // The track belongs to no sequence, so this hold is what keeps it alive until the release at
    // the end of the test.
    TestHoldValue(&held);
    WriteMember(track, "visible", Number(1));
    EXPECT_EQ(track->m_tags, nullptr) << "true on a visible track makes no map";
    WriteMember(track, "visible", Number(0));
    WriteMember(track, "visible", Number(0));
    // Writing false twice must not add a second tag. Visible is the default, so only the change to
    // false needs a map at all.
    EXPECT_EQ(track->m_tags->Count(), 1);
    EXPECT_EQ(ReadMember(track, "visible").real, 0);
    WriteMember(track, "enabled", Number(0));
    EXPECT_EQ(ReadMember(track, "enabled").real, 0);
    WriteMember(track, "visible", Number(1));
    // With visible back on and enabled still off, one tag is left in the map.
    EXPECT_EQ(track->m_tags->Count(), 1);
    WriteText(track, "name", "Rotation");
    // No sub-type was written: it follows from the name, so renaming a track can change what this
    // member reads.
    EXPECT_EQ(ReadMember(track, "subType").real, TRACK_PARAM_ROTATION);
    WriteMember(track, "traits", Number(1));
    const RValue traits = ReadMember(track, "traits");
    // The number written comes back with the int32 kind, so code that reads it must go by the kind
    // and not assume a real.
    EXPECT_EQ(RValue_Kind(&traits), KIND_INT32);
    EXPECT_EQ(ReadMember(track, "linked").real, 0);
    EXPECT_EQ(ReadMember(track, "linkedTrack").real, -1);

    auto* clip = NewTrack<CSequenceClipMaskTrack>();
    auto* subject = NewTrack<CSequenceClipMask_SubjectTrack>();
    auto* mask = NewTrack<CSequenceClipMask_MaskTrack>();
    RValue clipHeld = ArrayOf({clip, subject, mask});
    TestHoldValue(&clipHeld);
    WriteMember(clip, "subject", ObjectValue(subject));
    TortureStep();
    EXPECT_EQ(ReadMember(clip, "subject").obj, subject);
    EXPECT_EQ(ReadMember(clip, "mask").real, -1) << "the mask is unchanged";
    // The subject is kept in a field of its own and does not join the sub-track list. A walk over
    // sub-tracks alone misses it.
    EXPECT_EQ(clip->m_firstSubTrack, nullptr);
    auto* real = NewTrack<CSequenceRealTrack>();
    ConsoleCapture console;
    WriteMember(real, "interpolation", Number(1));
    WriteMember(real, "interpolation", Number(2));
    // Out of range, the 2 is refused with a console line and not an error, and the earlier 1
    // stays.
    EXPECT_EQ(real->m_interpolation, 1);
    EXPECT_EQ(console.Take(), "Trying to set interpolation property of track to out-of-bounds value 2.000000\n");
    TestReleaseValue(&held);
    TestReleaseValue(&clipHeld);
}

TEST_F(SequenceStructs, InstanceHeadsDirectionsAndSequences) {
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    sequence->m_length = 60;
    CSequenceInstance* instance = g_Sequences.sequences.CreateInstance();
    instance->m_sequence = sequence->m_id;
    struct Case {
        const char* member;
        double value;
        double head, previous, direction;
    };
    // The rows run in order on one instance. With a length of 60, position 1000 becomes 60 and -3
    // becomes 0, and the previous position is set along with the head. Directions are stored as 1
    // or -1: -0.2 gives -1, 0 after it leaves -1, and 4 gives 1. The direction rows expect 12.5
    // because the last position row stored it.
    const Case cases[] = {
        {"headPosition", 1000, 60, 60, 1}, {"headPosition", -3, 0, 0, 1},  {"headPosition", 12.5, 12.5, 12.5, 1},
        {"headDirection", -0.2, 12.5, 12.5, -1}, {"headDirection", 0, 12.5, 12.5, -1},
        {"headDirection", 4, 12.5, 12.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.value));
        WriteMember(instance, c.member, Number(c.value));
        EXPECT_EQ(instance->m_headPosition, c.head);
        EXPECT_EQ(instance->m_previousHeadPosition, c.previous);
        EXPECT_EQ(instance->m_headDirection, c.direction);
    }
    WriteMember(instance, "volume", Number(-1));
    EXPECT_EQ(instance->m_volume, 0);
    EXPECT_EQ(ReadMember(instance, "sequence").obj, sequence);

    ConsoleCapture console;
    // No slot 12 is filled, so the write only prints its line and the instance keeps its sequence.
    WriteMember(instance, "sequence", Number(12));
    EXPECT_EQ(console.Take(), "sequence property - specified sequence does not exist\n");
    EXPECT_EQ(instance->m_sequence, sequence->m_id);
    CSequence* other = g_Sequences.sequences.CreateSequence();
    // The member takes a sequence object as well as an index. This one has slot 1, which is the
    // number in the printed line.
    WriteMember(instance, "sequence", ObjectValue(other));
    EXPECT_EQ(console.Take(), "setting sequence ID 1!!!\n");
    EXPECT_EQ(instance->m_sequence, other->m_id);
    EXPECT_EQ(instance->m_headPosition, 12.5) << "only the index changes";
    WriteMember(instance, "sequence", ObjectValue(NewTrack<CSequenceGroupTrack>()));
    EXPECT_EQ(console.Take(), "sequence property - specified object is not a sequence\n");
    WriteMember(instance, "sequence", Number(0));
    EXPECT_EQ(console.Take(), "setting sequence ID 0!!!\n");
    g_Sequences.sequences.DestroySequence(sequence);
    // While the slot is filled, the member reads as the sequence object; after the destroy it
    // falls back to the number 0 still stored in the instance. Readers have to expect both kinds.
    EXPECT_EQ(ReadMember(instance, "sequence").real, 0) << "the index itself once its sequence is gone";
    EXPECT_EQ(ReadMember(instance, "elementID").real, -1) << "no room";
}

} // namespace
