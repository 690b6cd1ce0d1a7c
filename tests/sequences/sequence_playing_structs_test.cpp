#include <gtest/gtest.h>

#include <vector>

#include "sequence_room_support.h"
#include "sequence_test_values.h"
#include "sequence_track_support.h"
#include "sequences/tracks/track_eval_node.h"

namespace {

// A playing instance read through its struct while the room's steps run, with a full collection
// between steps in the torture mode.
class PlayingStructs : public SequenceRoomTest {
protected:
    void SetUp() override {
        SequenceRoomTest::SetUp();
        savedRoom = Room_Current();
        Room_SetCurrent(room);
    }
    void TearDown() override {
        Room_SetCurrent(savedRoom);
        SequenceRoomTest::TearDown();
    }
    // A step of the room, then a collection.
    void Step() {
        Update();
        TortureStep();
    }

    CRoom* savedRoom = nullptr;
};

// A graphic track with a position track under it, from x 0 to 100 over 10 frames.
CSequenceGraphicTrack* MovingPicture(CSequence* sequence) {
    auto* picture = NewTrack<CSequenceGraphicTrack>();
    AddKey(picture, 0, 10);
    auto* position = NewTrack<CSequenceRealTrack>();
    position->m_name = "position";
    Track_UpdateSubType(position);
    position->m_interpolation = 1;
    for (auto [frame, x] : {std::pair{0.0f, 0.0f}, std::pair{10.0f, 100.0f}}) {
        auto* key = new CRealTrackKey();
        key->m_channel = 0;
        key->m_value = x;
        auto* y = new CRealTrackKey();
        y->m_channel = 1;
        y->m_value = 5;
        position->EnsureKeyframes()->AddKeyframe(frame, 1, false, false, std::map<int32_t, CRealTrackKey*>{{0, key}, {1, y}});
    }
    picture->AddSubTrack(position);
    sequence->AddTrack(picture);
    return picture;
}

TEST_F(PlayingStructs, NodesShowWhatTheStepEvaluated) {
    CSequence* sequence = NewSequence(SEQUENCE_PLAY_ONCE, 10, 1, 1);
    CSequenceGraphicTrack* picture = MovingPicture(sequence);
    CSequenceInstance* instance = Place(sequence);
    const std::vector<double> xs = {10, 20, 30};
    for (double x : xs) {
        Step();
        const RValue nodes = ReadMember(instance, "activeTracks");
        ASSERT_EQ(ObjectsOf(nodes).size(), 1u);
        CVObjectBase* node = ObjectsOf(nodes)[0];
        EXPECT_EQ(ReadMember(node, "track").obj, picture);
        EXPECT_FLOAT_EQ(static_cast<float>(ReadMember(node, "posx").real), static_cast<float>(x));
        EXPECT_EQ(ReadMember(node, "posy").real, 5);
        EXPECT_EQ(ReadMember(node, "instanceID").real, -4);
        EXPECT_EQ(ReadMember(instance, "headPosition").real, x / 10);
    }
    EXPECT_EQ(ReadMember(instance, "finished").real, 0);
    // A head set by the script jumps without crossing anything, and the next step goes on from it.
    WriteMember(instance, "headPosition", Number(8));
    Step();
    EXPECT_EQ(instance->m_headPosition, 9);
    EXPECT_FLOAT_EQ(static_cast<float>(ReadMember(ReadMember(instance, "activeTracks", 0).obj, "posx").real), 90);
}

TEST_F(PlayingStructs, TheElementIdIsFoundAndRemembered) {
    CSequence* sequence = NewSequence(SEQUENCE_LOOP, 10, 1, 1);
    CSequenceInstance* first = Place(sequence);
    CSequenceInstance* second = Place(sequence);
    const int32_t firstElement = first->m_elementID, secondElement = second->m_elementID;
    first->m_elementID = second->m_elementID = -1;
    EXPECT_EQ(ReadMember(second, "elementID").real, secondElement) << "found by a search";
    EXPECT_EQ(second->m_elementID, secondElement) << "and remembered";
    EXPECT_EQ(ReadMember(first, "elementID").real, firstElement);
    // An element that plays another instance is searched past.
    first->m_elementID = secondElement;
    EXPECT_EQ(ReadMember(first, "elementID").real, firstElement);
    Layer_ReleaseRoomElements(room);
    EXPECT_EQ(ReadMember(first, "elementID").real, -1);
    EXPECT_EQ(first->m_elementID, -1);
}

} // namespace
