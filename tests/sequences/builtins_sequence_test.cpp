#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "curve_test_support.h"
#include "foundation/run_settings.h"
#include "game/game_registrars.h"
#include "script/builtin_functions.h"
#include "script/ref_string.h"
#include "sequences/sequence.h"
#include "sequences/sequence_track.h"
#include "sequences/sequences_state.h"
#include "support/call_builtin.h"

namespace {

// The sequence built-ins exist in newer-format packages only: each test registers the family as
// such a package's header scan would, and puts the format back.
class SequenceBuiltins : public SequenceTablesTest {
protected:
    void SetUp() override {
        SequenceTablesTest::SetUp();
        m_newerBefore = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(true);
        int32_t index;
        if (!Function_Find("sequence_get", &index)) RegisterResourceFunctions();
    }
    void TearDown() override {
        RunSettings_SetNewPackageFormat(m_newerBefore);
        SequenceTablesTest::TearDown();
    }

private:
    bool m_newerBefore = false;
};

std::string TextOf(RValue value) {
    const char* text = RValue_GetText(&value);
    std::string copy = text != nullptr ? text : "(not a string)";
    RValue_SetUndefined(&value);
    return copy;
}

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
    EXPECT_EQ(TextOf(CallBuiltin("sequence_get_name", {Number(0)})), "") << "unnamed";
    EXPECT_EQ(CallBuiltinReal("sequence_get_name", {Number(7)}), -1) << "no sequence there";
    EXPECT_EQ(CallBuiltinReal("sequence_get_length", {Number(7)}), -1);
    RValue_SetUndefined(&byName);
}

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
    const RValue none = CallBuiltin("sequence_get_tracks", {Number(0 + 1)});
    EXPECT_EQ(RValue_Kind(&none), static_cast<uint32_t>(KIND_NUMBER));
    CSequence* empty = g_Sequences.sequences.CreateSequence();
    const RValue nothing = CallBuiltin("sequence_get_tracks", {ObjectValue(empty)});
    ASSERT_EQ(RValue_Kind(&nothing), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(nothing.arr->m_length, 0);
}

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
        EXPECT_EQ(CallBuiltinError(c.builtin, c.arguments), c.message);
    }
}

} // namespace
