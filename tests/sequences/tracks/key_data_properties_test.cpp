/*
 * Reads and writes the script members of track keys and evaluation nodes by name, then compares
 * the values read back with the fields underneath. The tests cover conversions between script
 * values and stored form, the side effects of a write on other fields, and the error text of
 * refused reads and writes. Objects that must outlast a test's steps are put in a value passed to
 * TestHoldValue and given back with TestReleaseValue at the end; NodeOf does this pairing for
 * nodes. Curves and sequences come from the tables in g_Sequences, which the SequenceTablesTest
 * fixture serves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/matrix.h"
#include "script/values/ref_string.h"
#include "script/values/value_converters.h"
#include "sequences/curve_test_support.h"
#include "sequences/sequence.h"
#include "sequences/sequence_test_values.h"
#include "sequences/sequence_track_support.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/track_eval_node.h"

namespace {

using KeyData = SequenceTablesTest;

// Copies the text out before the value is set undefined, since the pointer belongs to the value. A
// null text becomes a readable marker, because building a std::string from null is undefined
// behaviour.
std::string KeyText(RValue value) {
    const char* text = RValue_GetText(&value);
    std::string copy = text != nullptr ? text : "(not a string)";
    RValue_SetUndefined(&value);
    return copy;
}

// Divides in double and then rounds to float, the precision the colour is compared in. With shift
// 0 it gives the lowest byte, which is red: 0x7FBF7F3F yields 63 / 255, about 0.247.
float Channel(uint32_t colour, int shift) { return static_cast<float>(((colour >> shift) & 0xFFu) / 255.0); }

TEST_F(KeyData, ColourKeysReadAlphaRedGreenBlue) {
    auto* key = new CColorTrackKey();
    RValue held = ObjectValue(key);
    TestHoldValue(&held);
    key->m_colour = 0x80FF0000u; // alpha 128, blue 255
    // Scripts see alpha, red, green, blue, while the stored number has alpha in the top byte, then
    // blue, green and red. The cast to float matters: the exact comparison would fail against the
    // double 128 / 255.0.
    const std::vector<double> expected = {static_cast<float>(128 / 255.0), 0, 0, 1};
    EXPECT_EQ(NumbersOf(ReadMember(key, "colour")), expected);
    EXPECT_EQ(NumbersOf(ReadMember(key, "color")), expected);
    EXPECT_EQ(ReadMember(key, "colour", 3).real, 1);
    EXPECT_TRUE(Reports(ErrorOf([&] { ReadMember(key, "colour", 4); }),
                        "trying to access index 4 from an array with 4 elements"));
    struct Case {
        const char* what;
        RValue value;
        uint32_t stored;
    };
    // Each element is multiplied by 255, truncated and cut to a byte. So 2 gives 510, or 0x1FE,
    // and stores 0xFE; 0.25 gives 63.75 and stores 0x3F; 0.75 gives 191.25 and stores 0xBF. A
    // plain number is stored unchanged as the packed colour. The last row's result is also what
    // the refused writes further down must leave in place.
    const Case cases[] = {
        {"alpha and red full", NumberArray({1, 1, 0, 0}), 0xFF0000FFu},
        {"510 cut to its low byte", NumberArray({2, 0, 0, 0}), 0xFE000000u},
        {"halves truncated", NumberArray({0.5, 0.25, 0.5, 0.75}), 0x7FBF7F3Fu},
        {"a packed number", Number(0x11223344), 0x11223344u},
    };
    // All the values are held before the first pass, so the arrays of later cases are already held
    // when an earlier pass runs TortureStep.
    for (const Case& c : cases) TestHoldValue(&c.value);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every pass gives the key a curve again, both by index and embedded, because the write in
        // the previous pass cleared them; otherwise the checks below would pass without the write
        // doing anything.
        key->m_curve = 3;
        key->m_embeddedCurve = new CAnimCurve();
        // The field was assigned directly, so the collector has to be told that the key now refers
        // to the curve.
        GC_WriteBarrier(key, key->m_embeddedCurve);
        key->m_curveEmbedded = 1;
        WriteMember(key, "colour", c.value);
        TortureStep(&held);
        EXPECT_EQ(key->m_colour, c.stored);
        EXPECT_EQ(key->m_curve, -1) << "the curve is dropped";
        EXPECT_EQ(key->m_embeddedCurve, nullptr);
        EXPECT_EQ(key->m_curveEmbedded, 0);
        EXPECT_FLOAT_EQ(static_cast<float>(ReadMember(key, "colour", 1).real), Channel(c.stored, 0));
    }
    // The array must have exactly four elements; one short and one over are both refused, and the
    // colour keeps the value of the last case.
    for (const RValue& bad : {NumberArray({1, 1, 1}), NumberArray({1, 1, 1, 1, 1})}) {
        EXPECT_TRUE(Reports(ErrorOf([&] { WriteMember(key, "color", bad); }), "Invalid array passed to color property"));
        EXPECT_EQ(key->m_colour, 0x11223344u);
    }
    // Unlike reading, writing a colour key takes no index, even though index 1 is in range.
    EXPECT_TRUE(Reports(ErrorOf([&] { WriteMember(key, "colour", Number(0), 1); }),
                        "trying to index a property which is not an array"));
    for (const Case& c : cases) TestReleaseValue(&c.value);
    TestReleaseValue(&held);
}

// A key refers to a curve in one of two ways: a curve of the table is stored by its id in m_curve,
// and any other curve object is stored in m_embeddedCurve with m_curveEmbedded set. Switching to a
// listed curve clears the embedded one.
TEST_F(KeyData, CurvesAreHeldEmbeddedOrByIndex) {
    CAnimCurve* listed = g_Sequences.curves.CreateCurve();
    auto* key = new CRealTrackKey();
    auto* loose = new CAnimCurve();
    // Only the key is put in the held value, so loose has to stay reachable through the key during
    // the step below.
    RValue held = ArrayOf({key});
    TestHoldValue(&held);
    WriteMember(key, "curve", ObjectValue(loose));
    TortureStep(&held);
    EXPECT_EQ(ReadMember(key, "curve").obj, loose) << "a curve of no table is held by the key";
    EXPECT_EQ(key->m_curveEmbedded, 1);
    WriteMember(key, "curve", ObjectValue(listed));
    EXPECT_EQ(key->m_curve, listed->m_id);
    EXPECT_EQ(key->m_embeddedCurve, nullptr);
    EXPECT_EQ(ReadMember(key, "curve").obj, listed);
    // The number 99 matches no curve in the table, so the write raises an error and the earlier
    // curve stays.
    EXPECT_TRUE(Reports(ErrorOf([&] { WriteMember(key, "curve", Number(99)); }),
                        "Invalid curve passed to curve property of keyframe channel"));
    EXPECT_EQ(key->m_curve, listed->m_id);
    WriteMember(key, "curve", Number(listed->m_id));
    EXPECT_EQ(key->m_curve, listed->m_id);
    WriteMember(key, "value", Number(2.5));
    EXPECT_EQ(ReadMember(key, "value").real, 2.5);
    EXPECT_EQ(ReadMember(key, "curve").real, -1) << "a value drops the curve";
    TestReleaseValue(&held);
}

TEST_F(KeyData, EveryKeyClassReadsAndWritesItsValues) {
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    struct Case {
        CTrackKeyBase* key;
        const char* className;
        const char* member;
        RValue value;
        double readBack;
    };
    auto* text = new CTextTrackKey();
    // Rows that share the text key build on each other, and their results are checked together
    // after the loop. An image index of 3.9 is truncated to 3, and an alignmentH of 0x102 reads
    // back as 2 because only its low byte counts.
    const Case cases[] = {
        {new CGraphicTrackKey(), "SequenceGraphicKeyframeData", "spriteIndex", Number(4), 4},
        {new CAudioTrackKey(), "SequenceAudioKeyframeData", "soundIndex", Number(2), 2},
        {new CAudioTrackKey(), "SequenceAudioKeyframeData", "emitterIndex", Number(6), 6},
        {new CAudioTrackKey(), "SequenceAudioKeyframeData", "playbackMode", Number(1), 1},
        {new CBoolTrackKey(), "SequenceBoolKeyframeData", "value", Number(1), 1},
        {new CSpriteFramesTrackKey(), "SequenceSpriteFramesKeyframeData", "imageIndex", Number(3.9), 3},
        {new CInstanceTrackKey(), "SequenceInstanceKeyframeData", "objectIndex", Number(12), 12},
        {text, "SequenceTextKeyframeData", "wrap", Number(1), 1},
        {text, "SequenceTextKeyframeData", "fontIndex", Number(2), 2},
        {text, "SequenceTextKeyframeData", "alignmentH", Number(0x102), 2},
        {text, "SequenceTextKeyframeData", "alignmentV", Number(1), 1},
        {new CMomentEventKey(), "SequenceKeyframeData", "channel", Number(5), 5},
        {new CSequenceTrackKey(), "SequenceSequenceKeyframeData", "channel", Number(1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + c.member);
        EXPECT_EQ(std::string(c.key->m_className), c.className);
        WriteMember(c.key, c.member, c.value);
        const RValue read = ReadMember(c.key, c.member);
        // RValue_ToReal converts whatever kind the member returns; reading the real field directly
        // would be wrong for integers, and alignmentV comes back as KIND_INT32.
        EXPECT_EQ(RValue_ToReal(&read), c.readBack);
    }
    // Horizontal alignment 2 sits in the low byte and vertical alignment 1 in the next, so the
    // field is 2 + 1 * 256 = 0x102.
    EXPECT_EQ(text->m_alignment, 0x102) << "each alignment its own byte";
    const RValue alignment = ReadMember(text, "alignmentV");
    EXPECT_EQ(RValue_Kind(&alignment), KIND_INT32);
    WriteText(text, "text", "hello");
    EXPECT_EQ(KeyText(ReadMember(text, "text")), "hello");
    auto* string = new CStringTrackKey();
    WriteMember(string, "value", Number(7));
    EXPECT_EQ(string->m_value, "7") << "a number's text";

    auto* nested = new CSequenceTrackKey();
    // The three keys used from here on are held together; the sequence is not among them, as it
    // was made by the table.
    RValue held = ArrayOf({nested, string, text});
    TestHoldValue(&held);
    EXPECT_EQ(ReadMember(nested, "sequence").real, -1);
    WriteMember(nested, "sequence", ObjectValue(sequence));
    EXPECT_EQ(ReadMember(nested, "sequence").obj, sequence);
    // No sequence has the id 40, so the write is refused and the key keeps the one it named.
    EXPECT_TRUE(Reports(ErrorOf([&] { WriteMember(nested, "sequence", Number(40)); }),
                        "Invalid sequence passed to sequence property of keyframe channel"));
    EXPECT_EQ(nested->m_sequence, sequence->m_id);
    TestReleaseValue(&held);
}

TEST_F(KeyData, MessageKeysTakeWholeListsOfTexts) {
    auto* key = new CMessageEventKey();
    RValue held = ObjectValue(key);
    TestHoldValue(&held);
    key->m_events = {"a", "b"};
    EXPECT_EQ(KeyText(ReadMember(key, "events", 1)), "b");
    // The two zeros only make an array of two slots, which the next lines overwrite with strings.
    RValue texts = NumberArray({0, 0});
    RValue_SetString(&texts.arr->m_items[0], "go");
    RValue_SetString(&texts.arr->m_items[1], "stop");
    WriteMember(key, "events", texts);
    EXPECT_EQ(key->m_events, (std::vector<std::string>{"go", "stop"}));
    // Entry 0 is a valid text and entry 1 stays a number, so this shows that a list with one wrong
    // entry is refused whole: "x" must not reach the key.
    RValue withNumber = NumberArray({0, 1});
    RValue_SetString(&withNumber.arr->m_items[0], "x");
    struct Case {
        const char* what;
        RValue value;
        int32_t index;
        bool write;
        const char* message;
    };
    // The value in the last row is not used, since that case reads. Its index 2 is the first one
    // past a list of two.
    const Case cases[] = {
        {"a number among the texts", withNumber, ARRAY_INDEX_NONE, true,
         "Entry 1 in array passed to events property is not a string"},
        {"one element", texts, 0, true, "Can't currently set an individual element of the events property"},
        {"a text past the end", Number(0), 2, false, "Trying to access entry 2 in an array with 2 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Reports(ErrorOf([&] {
                                if (c.write)
                                    WriteMember(key, "events", c.value, c.index);
                                else
                                    ReadMember(key, "events", c.index);
                            }),
                            c.message));
        EXPECT_EQ(key->m_events, (std::vector<std::string>{"go", "stop"}));
    }
    TestReleaseValue(&held);
}

// Nodes of the types that carry their own values, each made as evaluation makes it.
struct NodeOf {
    TrackEvalNode* node;
    CSequenceBaseTrack* track;
    RValue held;
    // The node is made with a null parent, which is why "parent" later reads as -1, and its track
    // is assigned by hand. Both objects go into one held array, so they live until the destructor
    // releases it.
    explicit NodeOf(int32_t type) : node(new TrackEvalNode(nullptr)), track(Track_Create(type)) {
        node->m_track = track;
        held = ArrayOf({node, track});
        TestHoldValue(&held);
    }
    ~NodeOf() { TestReleaseValue(&held); }
};

TEST_F(KeyData, NodesReadTheValuesOfTheirTrackTypeOnly) {
    NodeOf graphic(TRACK_TYPE_GRAPHIC);
    graphic.node->m_spriteIndex = 3;
    struct Case {
        int32_t type;
        const char* member;
        double read;
    };
    // A member that does not belong to the node's track type reads as -1, or as -4 for instanceID,
    // whatever its field holds. On a sequence track sequenceID gives the stored 3, yet "sequence"
    // still gives -1.
    const Case cases[] = {
        {TRACK_TYPE_GRAPHIC, "spriteIndex", 3},     {TRACK_TYPE_GRAPHIC, "soundIndex", -1},
        {TRACK_TYPE_GRAPHIC, "emitterIndex", -1},   {TRACK_TYPE_GRAPHIC, "instanceID", -4},
        {TRACK_TYPE_GRAPHIC, "sequenceID", -1},     {TRACK_TYPE_GRAPHIC, "sequence", -1},
        {TRACK_TYPE_GRAPHIC, "characterSpacing", -1}, {TRACK_TYPE_INSTANCE, "instanceID", 3},
        {TRACK_TYPE_AUDIO, "soundIndex", 3},        {TRACK_TYPE_SEQUENCE, "sequenceID", 3},
        {TRACK_TYPE_SEQUENCE, "sequence", -1},      {TRACK_TYPE_TEXT, "lineSpacing", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.member);
        NodeOf n(c.type);
        // One slot per value kind: 3 everywhere, so that only the type decides.
        n.node->m_spriteIndex = n.node->m_soundIndex = n.node->m_instanceID = n.node->m_sequenceID = 3;
        n.node->m_lineSpacing = 3;
        EXPECT_EQ(ReadMember(n.node, c.member).real, c.read);
    }
    // A text member written on a graphic node is dropped silently, with no error and no parameter
    // bit set. That differs from spriteIndex, which raises an error when written, even on a
    // graphic track.
    WriteMember(graphic.node, "characterSpacing", Number(5));
    EXPECT_EQ(graphic.node->m_characterSpacing, 0) << "ignored off a text track";
    EXPECT_EQ(graphic.node->m_setParams, 0);
    NodeOf text(TRACK_TYPE_TEXT);
    WriteMember(text.node, "frameSizeY", Number(40));
    EXPECT_EQ(ReadMember(text.node, "frameSizeY").real, 40);
    // Writing one of the frame size members is enough to set the FRAME_SIZE bit.
    EXPECT_EQ(text.node->m_setParams, 1 << TRACK_PARAM_FRAME_SIZE);
    EXPECT_EQ(ReadMember(graphic.node, "track").obj, graphic.track);
    EXPECT_EQ(ReadMember(graphic.node, "parent").real, -1);
    EXPECT_TRUE(Reports(ErrorOf([&] { WriteMember(graphic.node, "spriteIndex", Number(1)); }), "Unable to set property"));
}

TEST_F(KeyData, NodeColoursAndMatricesSetTheirParameters) {
    NodeOf n(TRACK_TYPE_GRAPHIC);
    TrackEvalNode* node = n.node;
    // A single element can be written on a node, unlike on a colour key. Script order is alpha,
    // red, green, blue, but the node stores red first and alpha last, so script element 0 lands in
    // slot 3.
    WriteMember(node, "coloradd", Number(0.5), 0);
    EXPECT_EQ(node->m_coloradd[3], 0.5f) << "element 0 is alpha";
    EXPECT_EQ(node->m_setParams, 0) << "one element leaves the parameters";
    // The fractions are powers of two, which float holds exactly, so the values read back can be
    // compared without a tolerance.
    WriteMember(node, "colouradd", NumberArray({1, 0.5, 0.25, 0.125}));
    EXPECT_EQ(NumbersOf(ReadMember(node, "coloradd")), (std::vector<double>{1, 0.5, 0.25, 0.125}));
    EXPECT_EQ(node->m_coloradd[0], 0.5f) << "red first in the node";
    EXPECT_EQ(node->m_setParams, 1 << TRACK_PARAM_BLEND_ADD);
    // The packed number has alpha and red at 255, which reads back as 1, 1, 0, 0. The add bit set
    // earlier stays, as the bits accumulate.
    WriteMember(node, "colormultiply", Number(0xFF0000FF));
    EXPECT_EQ(NumbersOf(ReadMember(node, "colourmultiply")), (std::vector<double>{1, 1, 0, 0}));
    EXPECT_EQ(node->m_setParams, (1 << TRACK_PARAM_BLEND_ADD) | (1 << TRACK_PARAM_BLEND_MULTIPLY));
    struct Case {
        const char* what;
        const char* member;
        RValue value;
        int32_t index;
        bool write;
        const char* message;
    };
    // Colours need exactly 4 numbers and matrices exactly 16, and indexes run from 0 to 3 and 0 to
    // 15. Rows that read ignore their value.
    const Case cases[] = {
        {"a colour of 3", "coloradd", NumberArray({1, 1, 1}), ARRAY_INDEX_NONE, true,
         "Invalid array passed to colorAdd property"},
        {"a multiply colour of 5", "colormultiply", NumberArray({1, 1, 1, 1, 1}), ARRAY_INDEX_NONE, true,
         "Invalid array passed to colorMultiply property"},
        {"colour element 4 written", "coloradd", Number(1), 4, true,
         "Trying to access index 4 from an array with 4 elements"},
        {"colour element -1 read", "coloradd", Number(1), -1, false,
         "trying to access index -1 from an array with 4 elements"},
        {"15 matrix numbers", "matrix", NumberArray(std::vector<double>(15, 1)), ARRAY_INDEX_NONE, true,
         "Invalid array passed to matrix property"},
        {"matrix element 16 written", "matrix", Number(1), 16, true,
         "Trying to access index 16 from an array with 16 elements"},
        {"matrix element 16 read", "matrix", Number(1), 16, false,
         "trying to access index 16 from an array with 16 elements"},
        {"an index on posx", "posx", Number(1), 0, true, "trying to index a property which is not an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Reports(ErrorOf([&] {
                                if (c.write)
                                    WriteMember(node, c.member, c.value, c.index);
                                else
                                    ReadMember(node, c.member, c.index);
                            }),
                            c.message));
    }
    // None of the refused writes above may have changed the colour, not even in part.
    EXPECT_EQ(NumbersOf(ReadMember(node, "coloradd")), (std::vector<double>{1, 0.5, 0.25, 0.125}));
    // A whole matrix, then a position: the position rebuilds the matrix from the transform.
    WriteMember(node, "matrix", NumberArray(std::vector<double>(16, 2)));
    EXPECT_EQ(ReadMember(node, "matrix", 5).real, 2);
    // The mask leaves out the two blend bits, which are still set from the colour writes above.
    EXPECT_EQ(node->m_setParams & ((1 << TRACK_PARAM_ROTATION) | (1 << TRACK_PARAM_POSITION) | (1 << TRACK_PARAM_SCALE)),
              (1 << TRACK_PARAM_ROTATION) | (1 << TRACK_PARAM_POSITION) | (1 << TRACK_PARAM_SCALE));
    // Set directly in the fields, these two do not touch the matrix; they show up in it only when
    // the write of posx rebuilds it.
    node->m_scalex = 2;
    node->m_posy = 7;
    WriteMember(node, "posx", Number(10));
    float expected[16];
    // Starting from the identity gives a defined value to elements that BuildMatrix leaves alone.
    // The arguments are then position 10, 7 and scale 2, 1, with zeros for the rest, so the twos
    // written to the whole matrix must be gone.
    std::copy(kMatrixIdentity.m, kMatrixIdentity.m + 16, expected);
    TrackEvalNode::BuildMatrix(expected, 10, 7, 2, 1, 0, 0, 0);
    EXPECT_EQ(NumbersOf(ReadMember(node, "matrix")), std::vector<double>(expected, expected + 16));
    EXPECT_EQ(ReadMember(node, "matrix", 12).real, 10) << "the position in the last row";
    EXPECT_EQ(node->m_derivedFlags, 0);
    WriteMember(node, "xorigin", Number(4));
    WriteMember(node, "imagespeed", Number(0.5));
    // The colour, matrix and position writes left these flags at 0. xorigin and imagespeed
    // together set 1 and 4, and the next pair adds 2 and 8 without clearing them, giving 15.
    EXPECT_EQ(node->m_derivedFlags, 1 | 4);
    WriteMember(node, "imageindex", Number(2));
    WriteMember(node, "yorigin", Number(1));
    EXPECT_EQ(node->m_derivedFlags, 1 | 2 | 4 | 8);
}

} // namespace
