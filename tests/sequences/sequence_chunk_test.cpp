/*
 * Checks how sequences, their tracks, keys and curves come out of a package. Most tests write a
 * package description as text, build it to bytes, load it through the fixture and then read the
 * objects from the global sequence tables; one changes the built bytes first to make a damaged
 * package. Small helpers walk the linked track lists, cast a track after checking its type and
 * look up keys. A new load drops the previous package first, so pointers taken from one load are
 * not used after the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "curve_test_support.h"
#include "rooms/layers/layer.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"
#include "support/build_or_fail.h"
#include "support/package_fixture.h"

// Sequences read from packages the builder writes.

namespace {

// Sequences are numbered in the order the source lists them, so 0 is the first record.
CSequence* Loaded(int32_t index) { return g_Sequences.sequences.GetSequence(index); }

// The top-level tracks in list order.
std::vector<CSequenceBaseTrack*> TracksOf(CSequenceBaseTrack* first) {
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* t = first; t != nullptr; t = t->m_next) tracks.push_back(t);
    return tracks;
}

// Checks the type number before the cast. A mismatch is recorded as a failure without ending the
// test, and -1 stands in for the type of a null track so that the second check does not read
// through it.
template <typename Track>
Track* As(CSequenceBaseTrack* track) {
    EXPECT_NE(track, nullptr);
    EXPECT_EQ(track != nullptr ? track->m_type : -1, Track::kType);
    return static_cast<Track*>(track);
}

// The keyframe argument is a position in the store's list, not a frame number: with keyframes at
// 59.9997 and 60, position 1 is the one at 60. A null store, a position past the end and an absent
// channel all give null.
template <typename Key>
Key* KeyAt(CKeyFrameStore<Key>* store, size_t keyframe, int32_t channel) {
    if (store == nullptr || keyframe >= store->m_keyframes.size()) return nullptr;
    auto found = store->m_keyframes[keyframe]->m_channels.find(channel);
    return found != store->m_keyframes[keyframe]->m_channels.end() ? found->second : nullptr;
}

class SequenceChunk : public ::testing::Test {
protected:
    // Builds the source and returns what the fixture's Load reports. Error() reads from the same
    // fixture, so it needs a call to Load before it.
    bool Load(const std::string& source) {
        m_built = BuildOrFail(source);
        m_fixture.reset(); // the previous package goes first
        m_fixture = std::make_unique<PackageFixture>(m_built.bytes);
        return m_fixture->Load();
    }
    std::string Error() { return m_fixture->Consoles().Error(); }

private:
    // Declared before the fixture, so that at the end of a test the fixture is destroyed ahead of
    // the bytes it was made from.
    packbuilder::BuildResult m_built;
    std::unique_ptr<PackageFixture> m_fixture;
};

// Event keyframes that lie very close to the sequence's length are moved onto it. With a length of
// 60, a message at 59.9999 becomes 60, while one at 59.9997 is far enough away to stay. Keyframes
// of tracks are not moved, which the graphic track's keyframe at 59.9999 shows.
TEST_F(SequenceChunk, EventKeyframesSnapToTheEndAndHaveNoLength) {
    ASSERT_TRUE(Load(R"(sequence seq_a {
    length 60
    speed 15 1
    loopmode 2
    origin 3 -4
    volume 0.5
    message 59.9999 5
    key 0 2 "near" "end"
    message 59.9997 5
    key 0 1 "before"
    message 60 5 1 1
    key 0 1 none
    moment 10 3
    key 0 2 "show_debug_message"
    key 1 0
    key 2 1 "third"
    track KSGraphicTrack g
    keyframe 59.9999 5
    key 0 7
    end
}
)")) << Error();
    CSequence* s = Loaded(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_name, std::optional<std::string>("seq_a"));
    EXPECT_TRUE(s->m_fromPackage);
    EXPECT_EQ(s->m_playbackSpeed, 15.0f);
    EXPECT_EQ(s->m_playbackSpeedType, 1);
    EXPECT_EQ(s->m_loopmode, 2);
    EXPECT_EQ(s->m_xorigin, 3.0f);
    EXPECT_EQ(s->m_yorigin, -4.0f);
    EXPECT_EQ(s->m_volume, 0.5f);
    // The store is in frame order, so the record at 59.9997, second in the source, sits at
    // position 0 and the snapped one at position 1.
    const auto& messages = s->m_messageEventKeyframes->m_keyframes;
    ASSERT_EQ(messages.size(), 2u) << "59.9999 snaps to 60, where the third record is then refused";
    EXPECT_EQ(messages[0]->m_frame, 59.9997f);
    EXPECT_EQ(messages[1]->m_frame, 60.0f);
    EXPECT_EQ(messages[1]->m_length, 0.0f) << "whatever the record says";
    CMessageEventKey* snapped = KeyAt(s->m_messageEventKeyframes, 1, 0);
    ASSERT_NE(snapped, nullptr);
    // These names come from the record written at 59.9999. Had the later record at 60 replaced it,
    // the key would not hold them.
    EXPECT_EQ(snapped->m_events, (std::vector<std::string>{"near", "end"}));
    // The moment key with two names takes 12 bytes: the keys after it read right.
    CMomentEventKey* first = KeyAt(s->m_momentKeyframes, 0, 0);
    CMomentEventKey* third = KeyAt(s->m_momentKeyframes, 0, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(first->m_eventName, std::optional<std::string>("show_debug_message"));
    // Channel 1 was written with a count of 0 names: the key exists, but its name is absent.
    EXPECT_FALSE(KeyAt(s->m_momentKeyframes, 0, 1)->m_eventName);
    EXPECT_EQ(third->m_eventName, std::optional<std::string>("third"));
    EXPECT_EQ(s->m_momentKeyframes->m_keyframes[0]->m_length, 0.0f);
    auto* graphic = As<CSequenceGraphicTrack>(s->m_firstTrack);
    ASSERT_EQ(graphic->Keyframes()->m_keyframes.size(), 1u);
    EXPECT_EQ(graphic->Keyframes()->m_keyframes[0]->m_frame, 59.9999f) << "a track's frames are as written";
    EXPECT_EQ(graphic->Keyframes()->m_keyframes[0]->m_length, 5.0f);
}

// Records at frames 20, 10, 15 and 10 leave three keyframes. The second record at 10 is dropped
// whole, so object 5 does not appear. Inside the first one channel 0 is written twice and the
// later key, object 3, replaces object 2. In frame order the objects are therefore 3, 4 and 1.
TEST_F(SequenceChunk, KeyframesSortRepeatsDropAndTheLaterKeyOfAChannelStays) {
    ASSERT_TRUE(Load(R"(sequence seq_a {
    track KSInstanceTrack i
    keyframe 20 1
    key 0 1
    keyframe 10 1
    key 0 2
    key 0 3
    keyframe 15 1
    key 0 4
    keyframe 10 1
    key 0 5
    end
}
)")) << Error();
    auto* track = As<CSequenceInstanceTrack>(Loaded(0)->m_firstTrack);
    std::vector<float> frames;
    std::vector<int32_t> objects;
    for (auto* keyframe : track->Keyframes()->m_keyframes) {
        frames.push_back(keyframe->m_frame);
        objects.push_back(keyframe->m_channels.at(0)->m_objectIndex);
    }
    EXPECT_EQ(frames, (std::vector<float>{10, 15, 20}));
    EXPECT_EQ(objects, (std::vector<int32_t>{3, 4, 1}));
}

// Optional and variable-sized parts are followed by more data that is read back, so a reader that
// took too many or too few bytes for one of them would show it in what comes next.
TEST_F(SequenceChunk, TracksTagsCurvesAndSubTracksAreReadInPlace) {
    ASSERT_TRUE(Load(R"(sequence seq_a {
    pad 2
    track KSGroupTrack A
    tag 0 17
    tag 1
    tag 9
    owned "Other"
    owned VTAnimCurve
    channel x 1 4
    point 0 0
    point 1 2
    track KSBoolTrack inner1
    end
    track KSBoolTrack inner2
    keyframe 0 1
    key 0 0x100
    key 1 1
    end
    end
    track KSTextTrack B
    subtype 21
    traits 1
    creation 1
    keyframe 0 1
    key 0 "hello" 2 0x0102 4
    key 1 none 1 0 -1
    end
    track KSRealTrack C
    interpolation 1
    keyframe 0 1
    key 0 2.5 1 -1
    key_curve
    channel y 0 16
    point 0 1
    point 1 3
    key 1 4.5 0 0
    end
}
)")) << Error();
    CSequence* s = Loaded(0);
    // The source order A, B, C gives the list C, B, A, so tracks[0] is the last track written and
    // tracks[2] the first. Sub-tracks follow the same rule: inner2 comes before inner1.
    std::vector<CSequenceBaseTrack*> tracks = TracksOf(s->m_firstTrack);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0]->m_name, std::optional<std::string>("C")) << "the list runs against file order";
    EXPECT_EQ(tracks[2]->m_name, std::optional<std::string>("A"));
    EXPECT_EQ(s->m_lastTrack, tracks[2]);

    CSequenceBaseTrack* group = tracks[2];
    auto* link = static_cast<TagLink*>(group->FindTag(TRACK_TAG_LINK));
    ASSERT_NE(link, nullptr);
    // The tag keeps the track id as written. Here it is checked only as a number; following a link
    // has a test of its own below.
    EXPECT_EQ(link->m_linkedTrackId, 17);
    EXPECT_FALSE(group->IsVisible());
    EXPECT_TRUE(group->IsEnabled());
    ASSERT_EQ(group->m_ownedCurves.size(), 1u) << "a resource of another type is skipped";
    CAnimCurve* owned = group->m_ownedCurves[0];
    EXPECT_EQ(g_Sequences.curves.GetCurve(owned->m_id), owned) << "owned curves join the curve table";
    ASSERT_EQ(owned->m_channels.size(), 1u);
    EXPECT_EQ(owned->m_channels[0]->m_iterations, 4);
    EXPECT_EQ(owned->m_channels[0]->m_points[1]->m_value, 2.0f);
    std::vector<CSequenceBaseTrack*> inner = TracksOf(group->m_firstSubTrack);
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[0]->m_name, std::optional<std::string>("inner2"));
    EXPECT_EQ(inner[0]->m_parent, group);
    auto* flags = As<CSequenceBoolTrack>(inner[0]);
    // 0x100 has its one set bit in the second byte, so the low byte is 0 and the value reads as
    // false.
    EXPECT_FALSE(KeyAt(flags->Keyframes(), 0, 0)->m_value) << "only the low byte counts";
    EXPECT_TRUE(KeyAt(flags->Keyframes(), 0, 1)->m_value);

    auto* text = As<CSequenceTextTrack>(tracks[1]);
    EXPECT_EQ(text->m_subType, 21);
    EXPECT_EQ(text->m_traits, 1);
    EXPECT_TRUE(text->m_creationTrack);
    CTextTrackKey* wrapped = KeyAt(text->Keyframes(), 0, 0);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->m_text, std::optional<std::string>("hello"));
    EXPECT_FALSE(wrapped->m_wrap) << "wrap is on for exactly 1";
    // One number, 0x0102, holds both alignments: the low byte, 2, is the horizontal one and the
    // byte above it, 1, the vertical one.
    EXPECT_EQ(wrapped->AlignmentH(), 2);
    EXPECT_EQ(wrapped->AlignmentV(), 1);
    EXPECT_EQ(wrapped->m_fontIndex, 4);
    EXPECT_TRUE(KeyAt(text->Keyframes(), 0, 1)->m_wrap);
    EXPECT_FALSE(KeyAt(text->Keyframes(), 0, 1)->m_text);

    // The record starts two bytes off a word: the reader starts each key section on the next one.
    auto* real = As<CSequenceRealTrack>(tracks[0]);
    EXPECT_EQ(real->m_interpolation, 1);
    CRealTrackKey* curved = KeyAt(real->Keyframes(), 0, 0);
    ASSERT_NE(curved, nullptr);
    EXPECT_EQ(curved->m_value, 2.5f);
    // The 1 after the value 2.5 says that a curve is stored with the key, and the -1 after that is
    // its curve index. Curve() then gives the stored curve.
    ASSERT_NE(curved->m_embeddedCurve, nullptr);
    EXPECT_EQ(curved->m_embeddedCurve->m_id, -1) << "a key's curve stays out of the table";
    EXPECT_EQ(curved->Curve(), curved->m_embeddedCurve);
    EXPECT_EQ(curved->m_embeddedCurve->m_channels[0]->m_points[1]->m_value, 3.0f);
    EXPECT_EQ(KeyAt(real->Keyframes(), 0, 1)->m_value, 4.5f) << "the key after the curve reads right";
    // The one curve counted is the group's owned curve.
    EXPECT_EQ(g_Sequences.curves.curveCount, 1);
}

// A key's curve whose channel count the chunk cannot hold is damage, reported before anything is
// made for its channels (the count once asked for an array of billions of entries first).
TEST_F(SequenceChunk, AKeysCurveWithMoreChannelsThanTheChunkHoldsIsDamage) {
    packbuilder::BuildResult built = BuildOrFail(R"(sequence seq_a {
    track KSRealTrack C
    keyframe 0 1
    key 0 2.5 1 -1
    key_curve
    channel y 0 305419896
    point 0 1
    end
}
)");
    // The channel's head (name, type, iterations, point count) follows the curve's count: found by
    // its iterations, 0x12345678.
    const uint8_t iterations[] = {0x78, 0x56, 0x34, 0x12};
    std::vector<uint8_t>& bytes = built.bytes;
    const auto found = std::search(bytes.begin(), bytes.end(), std::begin(iterations), std::end(iterations));
    ASSERT_NE(found, bytes.end());
    // Steps back from the iterations over the channel's name and type, 8 bytes, and then over the
    // 4 bytes of the count itself, to reach the count's first byte.
    const auto count = static_cast<size_t>(found - bytes.begin()) - 8 - 4;
    // One channel was written, so a low byte of 1 confirms that the offset is right before
    // anything is changed.
    ASSERT_EQ(bytes[count], 1);
    // The two counts fail at different places. With 2, the list is accepted and the record of the
    // second channel, number 1, is the one that cannot be read; 0x7FFFFFFF is already too large
    // for the channel list.
    for (const int32_t channels : {2, 0x7FFFFFFF}) {
        SCOPED_TRACE(channels);
        // Writes the count low byte first, so 0x7FFFFFFF becomes FF FF FF 7F. All four bytes are
        // replaced in each round, which leaves nothing of the count from the round before.
        for (size_t i = 0; i < 4; ++i) bytes[count + i] = static_cast<uint8_t>(static_cast<uint32_t>(channels) >> (8 * i));
        // A fixture of its own, because the class's Load builds from source and could not take the
        // changed bytes.
        PackageFixture fixture(bytes);
        EXPECT_FALSE(fixture.Load());
        EXPECT_NE(fixture.Consoles().Error().find(channels == 2 ? "record of channel 1 of the curve of"
                                                                : "channel list of 2147483647 channels of the curve of"),
                  std::string::npos)
            << fixture.Consoles().Error();
    }
}

// Every track type read back as the class of its model, with a key of its class.
TEST_F(SequenceChunk, EveryModelMakesItsTrackAndKeys) {
    struct Case {
        const char* model;
        int32_t type;
        const char* key; // the words after the channel; null: no key section
    };
    const Case cases[] = {
        {"GraphicTrack", TRACK_TYPE_GRAPHIC, "3"},
        {"AudioTrack", TRACK_TYPE_AUDIO, "4 5 1"},
        {"RealTrack", TRACK_TYPE_REAL, "1.5 0 2"},
        {"ColourTrack", TRACK_TYPE_COLOUR, "-16777216 0 -1"},
        {"BoolTrack", TRACK_TYPE_BOOL, "1"},
        {"StringTrack", TRACK_TYPE_STRING, "\"word\""},
        {"SequenceTrack", TRACK_TYPE_SEQUENCE, "0"},
        {"ClipMaskTrack", TRACK_TYPE_CLIP_MASK, nullptr},
        {"ClipMask_Mask", TRACK_TYPE_CLIP_MASK_MASK, nullptr},
        {"ClipMask_Subject", TRACK_TYPE_CLIP_MASK_SUBJECT, nullptr},
        {"GroupTrack", TRACK_TYPE_GROUP, nullptr},
        {"SpriteFramesTrack", TRACK_TYPE_SPRITE_FRAMES, "6"},
        {"InstanceTrack", TRACK_TYPE_INSTANCE, "8"},
        {"TextTrack", TRACK_TYPE_TEXT, "\"t\" 1 0 2"},
    };
    // All the models go into one package, each track named after its model so that name and type
    // can be checked together. A key read with the wrong size would also disturb the tracks after
    // it.
    std::string source = "sequence seq_all {\n";
    for (const Case& c : cases) {
        source += std::string(" track KS") + c.model + " " + c.model + "\n";
        if (c.key != nullptr) source += std::string(" keyframe 0 1\n key 0 ") + c.key + "\n";
        source += " end\n";
    }
    source += "}\n";
    ASSERT_TRUE(Load(source)) << Error();
    std::vector<CSequenceBaseTrack*> tracks = TracksOf(Loaded(0)->m_firstTrack);
    ASSERT_EQ(tracks.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The track list runs against the source, so the cases are taken from the end: of the 14
        // cases, tracks[0] belongs to cases[13], the text track.
        const Case& c = cases[std::size(cases) - 1 - i];
        SCOPED_TRACE(c.model);
        CSequenceBaseTrack* track = tracks[i];
        EXPECT_EQ(track->m_type, c.type);
        EXPECT_EQ(track->m_name, std::optional<std::string>(c.model));
        // Types without a key section must answer 0, so the count has to work for them as well.
        EXPECT_EQ(Track_GetKeyframeCount(track), c.key != nullptr ? 1 : 0);
    }
    auto at = [&](int32_t type) {
        for (CSequenceBaseTrack* track : tracks)
            if (track->m_type == type) return track;
        // The cast keeps both returns of the lambda at one type; a bare nullptr would be deduced
        // as another type and not compile. As() reports the null if a type is not found.
        return static_cast<CSequenceBaseTrack*>(nullptr);
    };
    CAudioTrackKey* audio = KeyAt(As<CSequenceAudioTrack>(at(TRACK_TYPE_AUDIO))->Keyframes(), 0, 0);
    // The words 4, 5 and 1 all differ, so two fields read in each other's place would be noticed.
    EXPECT_EQ(audio->m_soundIndex, 4);
    EXPECT_EQ(audio->m_emitterIndex, 5);
    EXPECT_EQ(audio->m_playbackMode, 1);
    EXPECT_EQ(KeyAt(As<CSequenceRealTrack>(at(TRACK_TYPE_REAL))->Keyframes(), 0, 0)->m_curve, 2);
    CColorTrackKey* colour = KeyAt(As<CSequenceColorTrack>(at(TRACK_TYPE_COLOUR))->Keyframes(), 0, 0);
    // The colour is written as a signed number and held unsigned: -16777216 and 0xFF000000 are the
    // same 32 bits.
    EXPECT_EQ(colour->m_colour, 0xFF000000u);
    EXPECT_EQ(colour->m_curve, -1);
    EXPECT_EQ(KeyAt(As<CSequenceStringTrack>(at(TRACK_TYPE_STRING))->Keyframes(), 0, 0)->m_value,
              std::optional<std::string>("word"));
    EXPECT_EQ(KeyAt(As<CSequenceSequenceTrack>(at(TRACK_TYPE_SEQUENCE))->Keyframes(), 0, 0)->m_sequence, 0);
    EXPECT_EQ(KeyAt(As<CSequenceSpriteFramesTrack>(at(TRACK_TYPE_SPRITE_FRAMES))->Keyframes(), 0, 0)->m_imageIndex, 6);
    EXPECT_EQ(KeyAt(As<CSequenceGraphicTrack>(at(TRACK_TYPE_GRAPHIC))->Keyframes(), 0, 0)->m_spriteIndex, 3);
}

// A link to a track read before it fills the linked store; one to a track read later resolves at
// first use.
TEST_F(SequenceChunk, LinksResolveWhenTheirTrackIsKnown) {
    ASSERT_TRUE(Load(R"(sequence seq_a {
    track KSRealTrack first
    keyframe 0 1
    key 0 1.0 0 -1
    end
    track KSRealTrack linked_back
    tag 0 0
    keyframe 5 1
    key 0 2.0 0 -1
    end
    track KSRealTrack linked_on
    tag 0 3
    end
    track KSRealTrack later
    keyframe 0 1
    key 0 3.0 0 -1
    keyframe 1 1
    key 0 4.0 0 -1
    end
}
)")) << Error();
    std::vector<CSequenceBaseTrack*> tracks = TracksOf(Loaded(0)->m_firstTrack);
    ASSERT_EQ(tracks.size(), 4u);
    // The list is in reverse, so the first track written is at 3 and the track called later is at
    // 0.
    CSequenceBaseTrack* first = tracks[3];
    CSequenceBaseTrack* back = tracks[2];
    CSequenceBaseTrack* on = tracks[1];
    // One key of its own at frame 0 and the key of linked_back at frame 5 make two.
    EXPECT_EQ(Track_GetKeyframeCount(first), 2) << "the linked track's keys went into its store";
    EXPECT_EQ(Track_GetKeyframeCount(back), 2);
    // The track's own store stays empty; the 2 above is counted through the link.
    EXPECT_EQ(back->GetKeyframeStore()->GetKeyframeCount(), 0);
    // When linked_on is read, track 3 does not exist yet, so its id can only be followed
    // afterwards. The two keyframes counted are those of the track it points to.
    EXPECT_EQ(Track_GetKeyframeCount(on), 2) << "resolved when first asked";
    EXPECT_EQ(Track_GetLinkedTrack(on), tracks[0]);
}

TEST_F(SequenceChunk, EventMethodsAreCountedAndBoundByName) {
    ASSERT_TRUE(Load(R"(sequence seq_a {
    event 3 "show_debug_message"
    event 4 ""
    event 5 none
    event -1 "show_debug_message"
    event 6 "no_such_function"
}
sequence none {
    missing
}
)")) << Error();
    CSequence* s = Loaded(0);
    // Of the five events, 4 has an empty name and 5 has none. The event numbered -1 does count,
    // which gives 3.
    EXPECT_EQ(s->m_eventMethodCount, 3) << "empty and absent names are not counted";
    using Named = std::pair<int32_t, std::string>;
    // One shorter than the count, because event -1 is counted but its name is not kept.
    EXPECT_EQ(s->m_eventMethodNames, (std::vector<Named>{{3, "show_debug_message"}, {6, "no_such_function"}}))
        << "the names wait for the package's scripts";
    EXPECT_EQ(s->m_eventMethods.Count(), 0);
    ASSERT_TRUE(Sequence_PrepareAll());
    // Only show_debug_message can be bound. The name without a function is left out, the call
    // still succeeds and the list of waiting names is emptied.
    EXPECT_EQ(s->m_eventMethods.Count(), 1);
    EXPECT_NE(s->m_eventMethods.FindValue(3), nullptr);
    EXPECT_TRUE(s->m_eventMethodNames.empty());
    CSequence* missing = Loaded(1);
    ASSERT_NE(missing, nullptr) << "a record offset of 0 still makes the sequence";
    EXPECT_TRUE(missing->m_fromPackage);
    // With no record to read, the sequence keeps the values it was made with, such as a speed of
    // 30.
    EXPECT_EQ(missing->m_playbackSpeed, 30.0f);
    EXPECT_FALSE(missing->m_name);
}

// The sequence elements of the room's layer "Sequence": their sequence indexes, or {-1} without the
// layer.
std::vector<int32_t> RoomSequenceElements(int32_t roomIndex) {
    const CRoom* room = g_Rooms.tables.rooms.at(static_cast<size_t>(roomIndex));
    for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) {
        // The name can be null and std::string must not be made from a null pointer, so that test
        // comes first.
        if (layer->m_name == nullptr || std::string(layer->m_name) != "Sequence") continue;
        std::vector<int32_t> indexes;
        EXPECT_EQ(layer->m_depth, 0);
        for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next) {
            EXPECT_EQ(e->m_type, static_cast<uint32_t>(LAYER_ELEMENT_SEQUENCE));
            auto* element = static_cast<CLayerSequenceElement*>(e);
            EXPECT_EQ(element->m_instanceId, -1) << "no instance until the room starts";
            indexes.push_back(element->m_sequenceIndex);
        }
        // An empty result means the layer is there without elements, which callers must be able to
        // tell from {-1}, no layer.
        return indexes;
    }
    return {-1};
}

// A room's sequence list becomes a layer of the sequences loaded before the room: a package whose
// rooms come first gets the layer without elements.
TEST_F(SequenceChunk, ARoomsSequenceListBecomesALayer) {
    // Only sequence 0 exists in these packages, so of the indexes 2, 0 and 9 just the 0 can become
    // an element.
    const std::string rooms = R"(
room "rm_with" {
    level 3
    sequences 2 0 9
}
room "rm_without" {
    level 3
}
room "rm_empty_list" {
    level 3
    sequences
}
)";
    struct Case {
        const char* what;
        std::string order;
        std::vector<int32_t> withList;
    };
    // Both cases hold the same rooms and sequence and differ in chunk order alone. With ROOM ahead
    // of SEQN no sequence is loaded yet when the list is read, so even index 0 is left out.
    const Case cases[] = {
        {"sequences first", "", {0}},
        {"rooms first", "order GEN8 STRG ROOM SEQN\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Load("sequence seq_only {\n}\n" + rooms + c.order)) << Error();
        EXPECT_EQ(RoomSequenceElements(0), c.withList);
        EXPECT_EQ(RoomSequenceElements(1), std::vector<int32_t>{-1}) << "no list, no layer";
        EXPECT_EQ(RoomSequenceElements(2), std::vector<int32_t>{-1}) << "an empty list, no layer";
    }
}

} // namespace
