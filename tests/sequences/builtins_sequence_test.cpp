/*
 * Calls the sequence built-ins by name, as a script would, and checks their results, their error
 * texts and what they leave in the sequence table. The SequenceBuiltins fixture switches the newer
 * package format on and makes sure the family is registered before each test. Sequences and tracks
 * can be passed as a struct or as a number, and several tests mix the two to show that both reach
 * the same object. Failure takes two forms, which the tests keep apart: a quiet number such as -1
 * or 0, or an error whose whole text is compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "curve_test_support.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_builtin_support.h"
#include "foundation/run/run_settings.h"
#include "game/registrars/game_registrars.h"
#include "rooms/rooms_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"
#include "sequence_track_support.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"
#include "support/call_builtin.h"

namespace {

// The sequence built-ins exist in newer-format packages only: each test registers the family as
// such a package's header scan would, and puts the format back.
class SequenceBuiltins : public SequenceTablesTest {
protected:
    // The base tables are set up first, and the old format is saved before it is overwritten.
    // Registered functions stay registered after a test, so Function_Find keeps later tests in the
    // same process from adding the family twice.
    void SetUp() override {
        SequenceTablesTest::SetUp();
        m_newerBefore = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(true);
        int32_t index;
        if (!Function_Find("sequence_get", &index)) RegisterResourceFunctions();
    }
    // Undone in the reverse order of SetUp. Only the format flag is put back; the registered
    // functions stay.
    void TearDown() override {
        RunSettings_SetNewPackageFormat(m_newerBefore);
        SequenceTablesTest::TearDown();
    }

private:
    bool m_newerBefore = false;
};

// The text is copied before the value that may own it is released. A null text becomes a marker,
// so a comparison fails readably instead of reading through null.
std::string TextOf(RValue value) {
    const char* text = RValue_GetText(&value);
    std::string copy = text != nullptr ? text : "(not a string)";
    RValue_SetUndefined(&value);
    return copy;
}

// The unnamed sequence takes slot 0, which puts the named one at index 1. The name, the struct and
// the number 1 must therefore all lead to the same object.
TEST_F(SequenceBuiltins, SequencesAreFoundByStructNameOrIndex) {
    g_Sequences.sequences.CreateSequence();
    CSequence* named = g_Sequences.sequences.CreateSequence();
    named->m_name = "seq_walk";
    named->m_length = 48;
    named->m_playbackSpeed = 12.5f;
    named->m_loopmode = 2;
    RValue byName = TextValue("seq_walk");
    const RValue byStruct = ObjectValue(named);
    for (const RValue& argument : {byName, byStruct, Number(1)}) {
        EXPECT_EQ(CallBuiltin("sequence_get", {argument}).obj, named);
        EXPECT_EQ(CallBuiltinReal("sequence_get_length", {argument}), 48);
        EXPECT_EQ(CallBuiltinReal("sequence_get_fps", {argument}), 12.5);
        EXPECT_EQ(CallBuiltinReal("sequence_get_loopmode", {argument}), 2);
        EXPECT_EQ(TextOf(CallBuiltin("sequence_get_name", {argument})), "seq_walk");
    }
    // An unnamed sequence answers with an empty string, while an index with no sequence answers
    // with the number -1, so a caller can tell the two apart.
    EXPECT_EQ(TextOf(CallBuiltin("sequence_get_name", {Number(0)})), "") << "unnamed";
    EXPECT_EQ(CallBuiltinReal("sequence_get_name", {Number(7)}), -1) << "no sequence there";
    EXPECT_EQ(CallBuiltinReal("sequence_get_length", {Number(7)}), -1);
    RValue_SetUndefined(&byName);
}

// Destroying the second sequence frees slot 1, which the free-slot case relies on. Its struct can
// still be passed, because the object outlives its place in the table, but it no longer counts as
// existing.
TEST_F(SequenceBuiltins, ExistsAnswersForListedSequencesOnly) {
    CSequence* listed = g_Sequences.sequences.CreateSequence();
    CSequence* gone = g_Sequences.sequences.CreateSequence();
    g_Sequences.sequences.DestroySequence(gone);
    CAnimCurve* curve = g_Sequences.curves.CreateCurve();
    struct Case {
        const char* what;
        RValue argument;
        double exists;
    };
    const Case cases[] = {
        {"a listed struct", ObjectValue(listed), 1}, {"a destroyed struct", ObjectValue(gone), 0},
        {"a curve struct", ObjectValue(curve), 0},   {"an index", Number(0), 1},
        {"a free slot", Number(1), 0},               {"past the table", Number(40), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CallBuiltinReal("sequence_exists", {c.argument}), c.exists) << c.what;
}

// AddTrack puts a new track at the front of the list, so the expected ids are built by inserting
// at the front too: tracks made as A, B, C read back as C, B, A.
TEST_F(SequenceBuiltins, TracksAreListedByIdInListOrder) {
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) {
        CSequenceBaseTrack* track = Track_Create(TRACK_TYPE_GROUP);
        sequence->AddTrack(track);
        ids.insert(ids.begin(), track->m_trackId);
    }
    const RValue tracks = CallBuiltin("sequence_get_tracks", {Number(0)});
    ASSERT_EQ(RValue_Kind(&tracks), static_cast<uint32_t>(KIND_ARRAY));
    std::vector<int32_t> read;
    for (int32_t i = 0; i < tracks.arr->m_length; ++i) read.push_back(static_cast<int32_t>(tracks.arr->m_items[i].real));
    EXPECT_EQ(read, ids);
    // Slot 1 has to be asked about before the empty sequence below is created in it. A missing
    // sequence gives a number, while an existing one without tracks gives an array of length 0.
    const RValue none = CallBuiltin("sequence_get_tracks", {Number(0 + 1)});
    EXPECT_EQ(RValue_Kind(&none), static_cast<uint32_t>(KIND_NUMBER));
    CSequence* empty = g_Sequences.sequences.CreateSequence();
    const RValue nothing = CallBuiltin("sequence_get_tracks", {ObjectValue(empty)});
    ASSERT_EQ(RValue_Kind(&nothing), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(nothing.arr->m_length, 0);
}

// This test creates no sequence, so index 0 is as invalid as index 3. The calls with a wrong
// number of arguments still report the count, which shows that the count is checked before the
// sequence is looked up.
TEST_F(SequenceBuiltins, MisuseIsReportedWithTheBuiltinsOwnTexts) {
    CAnimCurve* curve = g_Sequences.curves.CreateCurve();
    struct Case {
        const char* builtin;
        std::vector<RValue> arguments;
        const char* message;
    };
    const Case cases[] = {
        {"sequence_get", {Number(3)}, "sequence_get() - specified sequence not valid"},
        {"sequence_get", {ObjectValue(curve)}, "sequence_get() - specified sequence not valid"},
        {"sequence_get", {}, "sequence_get() - requires a sequence ID"},
        {"sequence_exists", {Number(0), Number(1)}, "sequence_exists() - requires a sequence ID or struct"},
        {"sequence_get_name", {}, "sequence_get_name() - wrong number of arguments"},
        {"sequence_get_length", {}, "sequence_get_length() - wrong number of arguments"},
        {"sequence_get_fps", {}, "sequence_get_fps() - wrong number of arguments"},
        {"sequence_get_loopmode", {}, "sequence_get_loopmode() - wrong number of arguments"},
        {"sequence_get_tracks", {Number(0), Number(0)}, "sequence_get_tracks() - wrong number of arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        // The whole text is compared, so any change to a message's wording or punctuation has to
        // be made here as well.
        EXPECT_EQ(CallBuiltinError(c.builtin, c.arguments), c.message);
    }
}

} // namespace

namespace {

// Lengths lose their fraction and stop at 0: 12.9 becomes 12, and -3 and 0.5 become 0. Speeds keep
// their fraction, so 24.5 stays, but -5 becomes 0. The loop mode is stored as given, even 7.
TEST_F(SequenceBuiltins, SettersStoreWhatTheirRulesAllow) {
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    struct Case {
        const char* builtin;
        double argument;
        const char* getter;
        double read;
    };
    const Case cases[] = {
        {"sequence_length", 12.9, "sequence_get_length", 12}, {"sequence_length", -3, "sequence_get_length", 0},
        {"sequence_length", 0.5, "sequence_get_length", 0},   {"sequence_fps", 24.5, "sequence_get_fps", 24.5},
        {"sequence_fps", -5, "sequence_get_fps", 0},          {"sequence_loopmode", 7, "sequence_get_loopmode", 7},
    };
    // All cases share one sequence, so the order tells something: length -3 comes after 12 and
    // reads back as 0, which shows that a negative value is stored as 0 and not ignored. The
    // setter gets the struct and the getter the index, and the setter itself answers -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " " + std::to_string(c.argument));
        EXPECT_EQ(CallBuiltinReal(c.builtin, {ObjectValue(sequence), Number(c.argument)}), -1);
        EXPECT_EQ(CallBuiltinReal(c.getter, {Number(sequence->m_id)}), c.read);
    }
    RValue name = TextValue("seq_made");
    CallBuiltin("sequence_name", {Number(sequence->m_id), name});
    EXPECT_EQ(TextOf(CallBuiltin("sequence_get_name", {ObjectValue(sequence)})), "seq_made");
    RValue_SetUndefined(&name);
}

// A sequence made by sequence_create is listed at once and may be destroyed by the script. One
// marked m_fromPackage is refused with an error and stays in the table.
TEST_F(SequenceBuiltins, ScriptsMakeAndDestroyTheirOwnSequences) {
    const RValue made = CallBuiltin("sequence_create", {});
    ASSERT_EQ(RValue_Kind(&made), static_cast<uint32_t>(KIND_OBJECT));
    auto* sequence = static_cast<CSequence*>(made.obj);
    EXPECT_TRUE(g_Sequences.sequences.Contains(sequence));
    CSequence* loaded = g_Sequences.sequences.CreateSequence();
    loaded->m_fromPackage = true;
    EXPECT_EQ(CallBuiltinError("sequence_destroy", {ObjectValue(loaded)}),
              "sequence_destroy() - can't delete a sequence created in the IDE");
    EXPECT_TRUE(g_Sequences.sequences.Contains(loaded));
    EXPECT_EQ(CallBuiltinReal("sequence_destroy", {made}), -1);
    EXPECT_FALSE(g_Sequences.sequences.Contains(sequence));
    // The index lies beyond the two slots this test has used, so no sequence can be there.
    EXPECT_EQ(CallBuiltinError("sequence_destroy", {Number(sequence->m_id + 5)}),
              "sequence_destroy() - specified sequence not valid");
}

// Each number must give an object of the right class, and the track's type is read back through
// its id instead of its struct. Several types share the class name SequenceTrack, so the name
// alone does not identify a type; m_type does.
TEST_F(SequenceBuiltins, NewTracksKeyframesAndKeysAreOfTheirTypes) {
    struct Case {
        int32_t type;
        bool hasStore;
        const char* className;
    };
    // Clip-mask and group tracks are the ones here without a keyframe store, so code that walks
    // keyframes must be ready for a null from GetKeyframeStore.
    const Case tracks[] = {
        {TRACK_TYPE_GRAPHIC, true, "SequenceTrack"},       {TRACK_TYPE_REAL, true, "SequenceRealTrack"},
        {TRACK_TYPE_COLOUR, true, "SequenceColourTrack"},  {TRACK_TYPE_CLIP_MASK, false, "SequenceClipMaskTrack"},
        {TRACK_TYPE_GROUP, false, "SequenceTrack"},        {TRACK_TYPE_TEXT, true, "SequenceTrack"},
        {TRACK_TYPE_SPRITE_FRAMES, true, "SequenceTrack"}, {TRACK_TYPE_INSTANCE, true, "SequenceTrack"},
    };
    for (const Case& c : tracks) {
        SCOPED_TRACE(c.type);
        const RValue made = CallBuiltin("sequence_track_new", {Number(c.type)});
        ASSERT_EQ(RValue_Kind(&made), static_cast<uint32_t>(KIND_OBJECT));
        auto* track = static_cast<CSequenceBaseTrack*>(made.obj);
        EXPECT_EQ(track->m_type, c.type);
        EXPECT_EQ(std::string(track->m_className), c.className);
        EXPECT_EQ(track->GetKeyframeStore() != nullptr, c.hasStore);
        EXPECT_EQ(CallBuiltinReal("sequence_track_get_type", {Number(track->m_trackId)}), c.type);
    }
    // The list jumps from 7 to 13. Types 0 and 8, which are not in it, are used below as the
    // refused ones.
    const int32_t keyTypes[] = {1, 2, 3, 4, 5, 6, 7, 13, 14, 15, 16, 17};
    for (int32_t type : keyTypes) {
        SCOPED_TRACE(type);
        const RValue keyframe = CallBuiltin("sequence_keyframe_new", {Number(type)});
        ASSERT_EQ(RValue_Kind(&keyframe), static_cast<uint32_t>(KIND_OBJECT));
        EXPECT_EQ(std::string(keyframe.obj->m_className), "SequenceKeyframe");
        const RValue key = CallBuiltin("sequence_keyframedata_new", {Number(type)});
        ASSERT_EQ(RValue_Kind(&key), static_cast<uint32_t>(KIND_OBJECT));
        // A key made for the type fits a keyframe made for it.
        EXPECT_EQ(static_cast<CTrackKeyBase*>(key.obj)->KeyClass(), static_cast<CKeyframeBase*>(keyframe.obj)->m_keyClass);
    }
    struct Refusal {
        const char* builtin;
        std::vector<RValue> arguments;
        const char* message;
    };
    // Some messages name sequencetrack_new() or sequencekeyframedata_new(), which differ from the
    // names a script calls. The comparison is exact, so the spelling here must follow the
    // built-in's text. With three arguments sequence_instance_override_object passes its count
    // check and then refuses the instance.
    const Refusal refusals[] = {
        {"sequence_track_new", {Number(12)}, "Unsupported track type"},
        {"sequence_track_new", {}, "sequencetrack_new() - requires a type parameter"},
        {"sequence_keyframe_new", {Number(8)}, "Unsupported keyframe type"},
        {"sequence_keyframedata_new", {Number(0)}, "Unsupported keyframe type"},
        {"sequence_keyframedata_new", {Number(1), Number(1)}, "sequencekeyframedata_new() - requires a type parameter"},
        {"sequence_track_get_name", {}, "sequence_track_get_name() - wrong number of arguments"},
        {"sequence_track_get_keyframe", {Number(0)}, "sequence_track_get_keyframe() - wrong number of arguments"},
        {"sequence_instance_override_object", {Number(0), Number(0), Number(0)},
         "sequence_instance_override_object() - specified sequence instance is not valid"},
        {"sequence_instance_override_object", {}, "sequence_instance_override_object() - wrong number of arguments"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.builtin);
        EXPECT_EQ(CallBuiltinError(r.builtin, r.arguments), r.message);
    }
}

// A ds_map's number under the key; NaN when it has none.
double MapNumber(double map, const char* key) {
    // The key is needed only for the lookup and is released before the entry is read. An unknown
    // map and a value that is not a number end in NaN as well, and since NaN equals nothing, a
    // check on such a result fails.
    RValue text = TextValue(key);
    const CDS_Map* found = DsBuiltin_Map(static_cast<int32_t>(map));
    const DsMapEntry* entry = found != nullptr ? found->Find(&text) : nullptr;
    RValue_SetUndefined(&text);
    return entry != nullptr && RValue_Kind(&entry->value) == KIND_NUMBER ? entry->value.real : std::nan("");
}

// Builds a group that holds a real track and a sprite-frames track, then reads it back through the
// track built-ins. The real track has two keyframes, one with a value of its own and one that
// refers to a listed curve, and it also owns three more curves.
TEST_F(SequenceBuiltins, TracksDescribeTheirKeyframesAndCurves) {
    auto* real = NewTrack<CSequenceRealTrack>();
    auto* frames = NewTrack<CSequenceSpriteFramesTrack>();
    auto* group = NewTrack<CSequenceGroupTrack>();
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    sequence->AddTrack(group);
    // AddSubTrack also puts the newest first, so adding frames and then real makes real entry 0
    // and frames entry 1 when the list is read below.
    group->AddSubTrack(frames);
    group->AddSubTrack(real);
    CRealTrackKey* plain = AddKey(real, 4, 6, true);
    plain->m_value = 2.5f;
    CRealTrackKey* curved = AddKey(real, 20);
    CAnimCurve* listed = g_Sequences.curves.CreateCurve();
    // The key refers to its curve by table id. That id is 0 or more for a listed curve, so it
    // cannot be mistaken for the -1 reported by a key without one.
    curved->m_curve = listed->m_id;
    AddKey(frames, 0);
    for (int i = 0; i < 3; ++i) real->AddOwnedCurve(g_Sequences.curves.CreateCurve());

    // The result is the number of a ds_map. The map numbered 0 is valid, so only a negative answer
    // means failure.
    const double map = CallBuiltinReal("sequence_track_get_keyframe", {ObjectValue(real), Number(0)});
    ASSERT_GE(map, 0);
    EXPECT_EQ(MapNumber(map, "key"), 4);
    EXPECT_EQ(MapNumber(map, "length"), 6);
    EXPECT_EQ(MapNumber(map, "stretch"), 1);
    EXPECT_EQ(MapNumber(map, "disabled"), 0);
    EXPECT_EQ(MapNumber(map, "value"), 2.5);
    EXPECT_EQ(MapNumber(map, "curve_index"), -1) << "a key without curve";
    const double second = CallBuiltinReal("sequence_track_get_keyframe", {Number(real->m_trackId), Number(1)});
    EXPECT_EQ(MapNumber(second, "curve_index"), listed->m_id);
    struct Case {
        const char* what;
        CSequenceBaseTrack* track;
        double index;
    };
    // The real track's keyframes are 0 and 1, which makes 2 the first index past them. The
    // sprite-frames track is refused although it does have a keyframe at 0.
    const Case none[] = {
        {"a sprite-frames track", frames, 0}, {"a negative index", real, -1}, {"past the keyframes", real, 2},
        {"a track without keyframes", group, 0},
    };
    for (const Case& c : none)
        EXPECT_EQ(CallBuiltinReal("sequence_track_get_keyframe", {ObjectValue(c.track), Number(c.index)}), -1) << c.what;
    EXPECT_EQ(CallBuiltinReal("sequence_track_get_numkeyframes", {ObjectValue(real)}), 2);
    // For a track id that does not exist, the keyframe count and the list of subtracks both answer
    // the number 0, whereas sequence_track_get_keyframe answers -1 when it has nothing to give.
    EXPECT_EQ(CallBuiltinReal("sequence_track_get_numkeyframes", {Number(-20)}), 0);
    const RValue curves = CallBuiltin("sequence_track_get_animcurves", {ObjectValue(real)});
    ASSERT_EQ(RValue_Kind(&curves), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(curves.arr->m_length, 3);
    // The curves are listed by their ids in the order of m_ownedCurves. The curve that the second
    // key refers to is not among them, since the track does not own it.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(curves.arr->m_items[i].real, real->m_ownedCurves[i]->m_id);
    const RValue subTracks = CallBuiltin("sequence_track_get_tracks", {ObjectValue(group)});
    ASSERT_EQ(RValue_Kind(&subTracks), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(subTracks.arr->m_items[0].real, real->m_trackId);
    EXPECT_EQ(subTracks.arr->m_items[1].real, frames->m_trackId);
    EXPECT_EQ(CallBuiltinReal("sequence_track_get_tracks", {Number(-20)}), 0);
    real->m_name = "value";
    EXPECT_EQ(TextOf(CallBuiltin("sequence_track_get_name", {ObjectValue(real)})), "value");
    EXPECT_EQ(TextOf(CallBuiltin("sequence_track_get_name", {ObjectValue(frames)})), "");
}

// Every sequence and curve row of the newer format has its routine.
TEST_F(SequenceBuiltins, NoSequenceOrCurveRowIsLeftUnavailable) {
    // The layer_sequence_ rows are registered apart from the family that the fixture adds, so they
    // are brought in here if they are not there yet.
    int32_t index;
    if (!Function_Find("layer_sequence_create", &index)) RegisterLayerFunctions();
    int32_t rows = 0;
    for (int32_t i = 0; i < Function_GetCount(); ++i) {
        const char* name = nullptr;
        BuiltinFn routine = nullptr;
        int32_t count = 0;
        Function_GetInfo(i, &name, &routine, &count);
        const std::string text = name != nullptr ? name : "";
        // A match of rfind at position 0 means the text starts with that prefix. A row without a
        // name was turned into an empty string above and is skipped here.
        if (text.rfind("sequence_", 0) != 0 && text.rfind("animcurve_", 0) != 0 && text.rfind("layer_sequence_", 0) != 0)
            continue;
        ++rows;
        EXPECT_NE(routine, &Function_NotAvailable) << text;
    }
    // Without a lower bound the test would also pass if no row matched and nothing had been
    // compared.
    EXPECT_GT(rows, 40);
}

// While errors are captured, the built-ins that make or take one thing go on after their count
// message with the first argument; the others stop there.
TEST_F(SequenceBuiltins, ACapturedCountErrorLetsTheMakersGoOn) {
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    struct Case {
        const char* builtin;
        std::vector<RValue> arguments;
        bool goesOn;
    };
    // The surplus 9 is what sets off the count message in each case. The first argument is valid
    // for the built-ins that go on, so they have something to make or find.
    const Case cases[] = {
        {"sequence_track_new", {Number(TRACK_TYPE_REAL), Number(9)}, true},
        {"sequence_keyframe_new", {Number(TRACK_TYPE_REAL), Number(9)}, true},
        {"sequence_keyframedata_new", {Number(TRACK_TYPE_REAL), Number(9)}, true},
        {"sequence_get", {Number(sequence->m_id), Number(9)}, true},
        {"sequence_get_length", {Number(sequence->m_id), Number(9)}, false},
        {"sequence_track_get_name", {Number(0), Number(9)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        // A fresh scope for each case keeps one case's error from counting as the failure of the
        // next.
        ErrorCaptureScope capture;
        const RValue result = CallBuiltin(c.builtin, c.arguments);
        EXPECT_TRUE(capture.Failed());
        // Going on shows as an object in the result; stopping shows as the number -1.
        EXPECT_EQ(RValue_Kind(&result) == KIND_OBJECT, c.goesOn);
        if (!c.goesOn) {
            EXPECT_EQ(result.real, -1);
        }
    }
    ErrorCaptureScope capture;
    // The answer alone proves little, as sequence_destroy gives -1 on success too. The captured
    // failure and the sequence missing from the table together show that it reported the count and
    // still did its work.
    EXPECT_EQ(CallBuiltinReal("sequence_destroy", {Number(sequence->m_id), Number(9)}), -1);
    EXPECT_TRUE(capture.Failed());
    EXPECT_FALSE(g_Sequences.sequences.Contains(sequence)) << "destroyed after the count message";
}

} // namespace
