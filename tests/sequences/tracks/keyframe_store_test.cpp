#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <vector>

#include "script/gc/object_container.h"
#include "sequences/curve_test_support.h"
#include "sequences/playback/sequence_lifetime.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/keyframe_store.h"
#include "support/gc_checks.h"
#include "support/object_members.h"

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

// The flat spans' search, started at whatever key a head was last in, against the keyframes' own
// search: spans apart, spans that overlap, stretching keys, zero lengths, keyframes handed over
// out of order; heads moving forward and back a step at a time, over key boundaries exactly, in
// jumps, and past both ends; and after edits below the store.
struct StoreCase {
    const char* what;
    RealStore* store;
};

std::vector<StoreCase> SpanStores() {
    auto outOfOrder = [] {
        RealStore* store = StoreOf({{0, 4, false}, {5, 4, false}, {10, 4, false}, {15, 4, false}, {20, 4, false}});
        std::vector<CKeyframeBase*> keyframes;
        for (int32_t k : {3, 0, 4, 1, 2}) keyframes.push_back(store->KeyframeAt(k));
        store->ReplaceKeyframes(keyframes);
        return store;
    };
    return {
        {"spans apart with gaps", StoreOf({{0, 3, false}, {4, 4, false}, {8, 1, false}, {12, 6, false}})},
        {"spans meeting end to start", StoreOf({{0, 4, false}, {4, 4, false}, {8, 4, false}, {12, 4, false}})},
        {"spans overlapping", StoreOf({{0, 10, false}, {3, 2, false}, {4, 9, false}, {14, 1, false}})},
        {"stretching keys", StoreOf({{0, 0, true}, {6, 0, true}, {7, 0, true}, {16, 0, true}})},
        {"stretching and plain keys", StoreOf({{0, 2, true}, {5, 2, false}, {9, 30, false}, {12, 0, true}})},
        {"zero lengths", StoreOf({{0, 0, false}, {2, 0, false}, {4, 1, false}})},
        {"one key", StoreOf({{3, 5, false}})},
        {"keyframes out of order", outOfOrder()},
        {"no keys", StoreOf({})},
    };
}

TEST_F(KeyframeStores, TheFlatSpansAnswerAsTheKeyframesSearchDoes) {
    std::vector<float> heads;
    for (float h = -2; h < 24; h += 0.5f) heads.push_back(h);
    for (float h = 24; h > -2; h -= 0.25f) heads.push_back(h);
    for (float h : {4.0f, 4.0f, 3.999f, 12.0f, 0.0f, 20.0f, 8.0f, 16.0f, 1.0f, 18.0f, 18.0f, FLT_MAX}) heads.push_back(h);
    for (const StoreCase& c : SpanStores()) {
        const int32_t n = c.store->GetKeyframeCount();
        for (float end : {18.0f, 20.0f}) {
            // Started from the last answer, as the evaluation does, and from keys that are not it.
            int32_t near = -1;
            for (float head : heads) {
                const int32_t want = c.store->FindActiveKey(head, end);
                for (int32_t other : {-1, 0, n - 1, n, n + 3, want + 2})
                    ASSERT_EQ(c.store->FindActiveNear(head, end, other), want)
                        << c.what << ", head " << head << ", end " << end << ", from key " << other;
                near = c.store->FindActiveNear(head, end, near);
                ASSERT_EQ(near, want) << c.what << ", head " << head << ", end " << end;
            }
        }
    }
    // Edits after the spans were made: a keyframe moved and lengthened (as a script writes them),
    // one made to stretch, one added, the list replaced.
    RealStore* store = StoreOf({{0, 3, false}, {4, 4, false}, {8, 1, false}, {12, 6, false}});
    struct Edit {
        const char* what;
        std::function<void()> edit;
    };
    const Edit edits[] = {
        {"a keyframe moved", [&] { WriteMember(store->m_keyframes[2], "frame", Number(9)); }},
        {"a keyframe lengthened", [&] { WriteMember(store->m_keyframes[1], "length", Number(7)); }},
        {"a keyframe made to stretch", [&] { WriteMember(store->m_keyframes[0], "stretch", Number(1)); }},
        {"a keyframe added", [&] { store->AddKeyframe(20, 2, false, false, new CRealTrackKey()); }},
        {"the list replaced", [&] { store->ReplaceKeyframes({store->KeyframeAt(3), store->KeyframeAt(1)}); }},
    };
    int32_t near = -1;
    for (const Edit& e : edits) {
        for (float head : heads) near = store->FindActiveNear(head, 20, near);
        e.edit();
        for (float head : heads) {
            near = store->FindActiveNear(head, 20, near);
            ASSERT_EQ(near, store->FindActiveKey(head, 20)) << "after " << e.what << ", head " << head;
        }
    }
}

// The keyframes a step crossed, from the flat spans, against the keyframes' own query: every
// playback mode, both directions, steps within the sequence, across its ends and onto key
// boundaries, on the stores above.
TEST_F(KeyframeStores, TheFlatSpansCrossTheKeyframesTheKeyframesQueryDoes) {
    std::vector<std::pair<float, float>> steps;
    for (float from = -1; from < 21; from += 0.5f)
        for (float by : {0.0f, 0.5f, 1.0f, 3.0f, -0.5f, -1.0f, -4.0f, 19.5f, -19.5f}) steps.push_back({from, from + by});
    for (const StoreCase& c : SpanStores())
        for (int32_t mode : {SEQUENCE_PLAY_ONCE, SEQUENCE_LOOP, SEQUENCE_PING_PONG})
            for (float direction : {1.0f, -1.0f})
                for (float speed : {1.0f, 0.5f})
                    for (const auto& [previous, head] : steps) {
                        int32_t wantFirst[2], wantLast[2], first[2], last[2];
                        const bool want = c.store->FindCrossedKeyframes(mode, speed, 20, previous, head, direction,
                                                                        wantFirst, wantLast, false, false);
                        const bool got =
                            c.store->FindCrossedSpans(mode, speed, 20, previous, head, direction, first, last);
                        const auto where = ::testing::Message() << c.what << ", mode " << mode << ", direction "
                                                                << direction << ", " << previous << " to " << head;
                        ASSERT_EQ(got, want) << where;
                        for (int32_t r = 0; r < 2; ++r) {
                            ASSERT_EQ(first[r], wantFirst[r]) << where << ", range " << r;
                            ASSERT_EQ(last[r], wantLast[r]) << where << ", range " << r;
                        }
                    }
}

// A span's key is its keyframe's first key when that is of the store's class.
TEST_F(KeyframeStores, ASpanKeepsItsKeyframesFirstKeyOfTheStoresClass) {
    RealStore* store = StoreOf({{0, 2, false}, {4, 2, false}});
    auto* plainStore = new CKeyFrameStore<CTrackKeyBase>();
    plainStore->AddKeyframe(0, 2, false, false, new CRealTrackKey());
    ASSERT_EQ(store->FindActiveNear(5, 10, -1), 1);
    EXPECT_EQ(store->SpanAt(1).firstKey, store->m_keyframes[1]->FirstKey());
    EXPECT_NE(store->SpanAt(1).firstKey, nullptr);
    auto* key = new CRealTrackKey();
    key->m_channel = 0;
    store->m_keyframes[1]->ReplaceKeys({key});
    ASSERT_EQ(store->FindActiveNear(5, 10, 1), 1);
    EXPECT_EQ(store->SpanAt(1).firstKey, key) << "the keyframe's new key";
    ASSERT_EQ(plainStore->FindActiveNear(1, 10, -1), 0);
    EXPECT_EQ(plainStore->SpanAt(0).firstKey, nullptr) << "a real key is not read as a key of any class";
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
