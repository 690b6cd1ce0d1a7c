#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "script/gc/object_container.h"
#include "sequences/curve_test_support.h"
#include "sequences/playback/sequence_lifetime.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/keyframe_store.h"
#include "support/gc_checks.h"

namespace {

using RealStore = CKeyFrameStore<CRealTrackKey>;

using KeyframeStores = SequenceTablesTest;

struct Span {
    float frame;
    float length;
    bool stretch;
};

RealStore* StoreOf(std::initializer_list<Span> spans) {
    auto* store = new RealStore();
    for (const Span& s : spans) store->AddKeyframe(s.frame, s.length, s.stretch, false, new CRealTrackKey());
    return store;
}

TEST_F(KeyframeStores, TheActiveKeyIsTheOneWhoseSpanHoldsThePosition) {
    RealStore* spans = StoreOf({{20, 5, false}, {0, 10, false}});
    RealStore* stretching = StoreOf({{0, 0, true}, {10, 0, true}, {20, 0, true}});
    RealStore* empty = StoreOf({});
    struct Case {
        const RealStore* store;
        float position;
        float end;
        int32_t expected;
    };
    const Case cases[] = {
        {spans, 5, 100, 0},     {spans, 15, 100, -1},      {spans, 24, 100, 1},   {spans, 25, 100, -1},
        {spans, 25, 25, 1},     {spans, -1, 100, -1},      {stretching, 9.5f, 0, 0}, {stretching, 10, 0, 1},
        {stretching, 1000, 0, 2}, {stretching, FLT_MAX, 0, -1}, {empty, 0, 0, -1},
    };
    EXPECT_EQ(spans->m_keyframes[0]->m_frame, 0.0f) << "keyframes are kept in frame order";
    for (const Case& c : cases)
        EXPECT_EQ(c.store->FindActiveKey(c.position, c.end), c.expected) << c.position << " end " << c.end;
}

TEST_F(KeyframeStores, KeyframesAreKeptSortedAndARepeatedFrameIsRefused) {
    RealStore* store = StoreOf({{20, 1, false}, {10, 2, false}, {15, 3, false}});
    std::vector<float> frames;
    for (const Keyframe<CRealTrackKey>* keyframe : store->m_keyframes) frames.push_back(keyframe->m_frame);
    EXPECT_EQ(frames, (std::vector<float>{10, 15, 20}));
    auto* second = new CRealTrackKey();
    const int32_t stamp = store->m_changeStamp;
    EXPECT_EQ(store->AddKeyframe(15, 9, true, false, second), nullptr);
    EXPECT_EQ(store->GetKeyframeCount(), 3);
    EXPECT_EQ(store->m_keyframes[1]->m_length, 3.0f) << "the first keeps its place and values";
    EXPECT_EQ(store->m_changeStamp, stamp) << "a refused keyframe changes nothing";
    // Two keys of one channel: the map holds one.
    auto* a = new CRealTrackKey();
    auto* b = new CRealTrackKey();
    a->m_channel = b->m_channel = 2;
    std::map<int32_t, CRealTrackKey*> channels{{a->m_channel, a}};
    channels[b->m_channel] = b;
    Keyframe<CRealTrackKey>* keyframe = store->AddKeyframe(30, 1, false, false, channels);
    ASSERT_NE(keyframe, nullptr);
    EXPECT_EQ(keyframe->FirstKey(), b);
}

TEST_F(KeyframeStores, TwoKeysMadeInTurnTakeStampsOneApart) {
    auto* first = new CRealTrackKey();
    auto* second = new CRealTrackKey();
    EXPECT_EQ(second->m_changeStamp, first->m_changeStamp + 1);
    EXPECT_EQ(first->m_changeStamp, first->m_stampCheckedAt);
}

// A key's change reaches its keyframe and the store when they are asked, and asking again without
// a new change does not walk the children again.
TEST_F(KeyframeStores, ChangesBelowAreLearnedWhenAskedOnce) {
    CKeyFrameStore<CRealTrackKey>* store = StoreOf({{0, 10, false}});
    auto* plainStore = new CKeyFrameStore<CTrackKeyBase>();
    auto* key = new CRealTrackKey();
    key->m_channel = 0;
    Keyframe<CTrackKeyBase>* keyframe = plainStore->AddKeyframe(0, 10, false, false, key);
    const int32_t seen = plainStore->m_changeStamp;
    EXPECT_FALSE(plainStore->IsChangedSince(seen));
    key->SetChanged();
    EXPECT_TRUE(keyframe->IsChangedSince(seen));
    EXPECT_TRUE(plainStore->IsChangedSince(seen));
    const int32_t now = plainStore->m_changeStamp;
    // A stamp raised behind the counter's back is not looked for until the counter moves.
    key->m_changeStamp = now + 100;
    EXPECT_FALSE(plainStore->IsChangedSince(now));
    EXPECT_EQ(store->GetKeyframeCount(), 1);
}

TEST_F(KeyframeStores, ARealKeyframeReportsItsCurvesChangeNotItsKeys) {
    CAnimCurve* curve = g_Sequences.curves.CreateCurve();
    auto* key = new CRealTrackKey();
    key->m_channel = 0;
    key->m_curve = curve->m_id;
    RealStore* store = StoreOf({});
    Keyframe<CRealTrackKey>* keyframe = store->AddKeyframe(0, 10, false, false, key);
    const int32_t seen = keyframe->m_changeStamp;
    key->SetChanged();
    EXPECT_FALSE(keyframe->IsChangedSince(seen)) << "the key's own stamp is not asked";
    curve->SetChanged();
    EXPECT_TRUE(keyframe->IsChangedSince(seen)) << "the curve it names is";
    EXPECT_TRUE(store->IsChangedSince(seen));
}

// A curve that only a real key names, by its index, lives while the key does; a key naming no
// curve, or an index outside the table, keeps nothing.
TEST_F(KeyframeStores, ARealKeyKeepsTheCurveItNamesAlive) {
    CAnimCurve* named = g_Sequences.curves.CreateCurve();
    CAnimCurve* unnamed = g_Sequences.curves.CreateCurve();
    RealStore* store = StoreOf({});
    auto* key = new CRealTrackKey();
    key->m_curve = named->m_id;
    store->AddKeyframe(0, 10, false, false, key);
    auto* stray = new CRealTrackKey();
    stray->m_channel = 1;
    stray->m_curve = 7;
    store->AddKeyframe(10, 10, false, false, stray);
    GC_AddGlobalRoot(store);
    // The roots let go of both curves; only the key's index reaches the first.
    GC_RemoveGlobalRoot(named);
    GC_RemoveGlobalRoot(unnamed);
    ObjectWatch namedWatch(named), unnamedWatch(unnamed), keyWatch(key);
    GC_CollectEverything();
    EXPECT_TRUE(namedWatch.Alive());
    EXPECT_TRUE(keyWatch.Alive());
    EXPECT_FALSE(unnamedWatch.Alive());
    EXPECT_EQ(g_Sequences.curves.GetCurve(1), nullptr) << "the dead curve left the table";
    GC_RemoveGlobalRoot(store);
    GC_CollectEverything();
    EXPECT_FALSE(keyWatch.Alive());
    EXPECT_FALSE(namedWatch.Alive());
    EXPECT_EQ(g_Sequences.curves.curveCount, 0);
}

} // namespace
