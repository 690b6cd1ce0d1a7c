/*
 * Tests skeleton animation on two levels. The first group applies one animation straight to a
 * skeleton at a chosen time and compares bones, slots, draw order and mesh vertices with values
 * worked out separately; it returns to the set-up pose before each apply, so the times do not
 * affect each other. The second group drives an animation state, where an update moves the time
 * and an apply poses the skeleton, and the skeleton and tracks carry over from step to step. It
 * covers mixes, events and cleared tracks. Both groups load their skeletons from JSON text through
 * the base fixture.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "assets/skeleton/skeleton_fixture.h"

namespace {

// Bones, slots, a weighted mesh and one animation keying each kind of value.
const char kKeyedSkeleton[] = R"({
  "skeleton": {"spine": "3.8.99"},
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 3, "y": 1, "scaleX": 2, "scaleY": 0.5, "shearX": 1}],
  "slots": [{"name": "body", "bone": "arm", "attachment": "a"}, {"name": "tint", "bone": "root", "dark": "102030"},
            {"name": "cloth", "bone": "root", "attachment": "cloth"}],
  "skins": [{"name": "default", "attachments": {
     "body": {"a": {"width": 4, "height": 4}, "b": {"width": 8, "height": 2}},
     "cloth": {"cloth": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
               "vertices": [1, 0, 0, 0, 1,   2, 0, 10, 0, 0.5, 1, 10, 0, 0.5,   1, 1, 0, 10, 1], "hull": 3}}}}],
  "animations": {"keys": {
    "bones": {"arm": {
      "rotate": [{"time": 0, "angle": 170}, {"time": 1, "angle": -170}],
      "translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 10, "y": -20}],
      "scale": [{"time": 0, "x": 1, "y": 1, "curve": "stepped"}, {"time": 1, "x": 2, "y": 3}],
      "shear": [{"time": 0, "x": 0, "y": 0, "curve": 0.25, "c2": 0.1, "c3": 0.75, "c4": 0.9}, {"time": 2, "x": 10, "y": 20}]}},
    "slots": {
      "body": {"color": [{"time": 0, "color": "ff000080"}, {"time": 1, "color": "0000ffff"}],
               "attachment": [{"time": 0, "name": "a"}, {"time": 0.5, "name": "b"}, {"time": 0.8, "name": null}]},
      "tint": {"twoColor": [{"time": 0, "light": "ffffffff", "dark": "000000"}, {"time": 1, "light": "808080ff", "dark": "ff8000"}]}},
    "deform": {"default": {"cloth": {"cloth": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [4, 6]}]}}},
    "drawOrder": [{"time": 0.5, "offsets": [{"slot": "body", "offset": 2}]}]
  }}})";

// y at the x a cubic Bezier from (0, 0) to (1, 1) reaches, solved here by Newton's method.
double BezierAt(double x, double cx1, double cy1, double cx2, double cy2) {
    // One coordinate of the curve at parameter s. The end points 0 and 1 are built in, so the term
    // for the first vanishes and the last has factor 1.
    auto axis = [](double s, double c1, double c2) { return 3 * (1 - s) * (1 - s) * s * c1 + 3 * (1 - s) * s * s * c2 + s * s * s; };
    double s = x;
    for (int i = 0; i < 50; ++i) {
        // Derivative of the x coordinate, used as the divisor below, so it must not reach 0. With
        // control x values 0.25 and 0.75 it stays between 0.75 and 1.125 for s from 0 to 1.
        const double slope = 3 * (1 - s) * (1 - s) * cx1 + 6 * (1 - s) * s * (cx2 - cx1) + 3 * s * s * (1 - cx2);
        s -= (axis(s, cx1, cx2) - x) / slope;
    }
    // The s found for x is put into the y coordinate. For x = 0.3 on the curve used here, s is
    // about 0.32 and the result about 0.265, not the 0.3 a linear blend would give.
    return axis(s, cy1, cy2);
}

class SkeletonAnimationTest : public SkeletonTest {
protected:
    void ApplyAt(float time) {
        // Without this reset, values from an earlier time would remain wherever the animation has
        // no key yet, such as the rotation asked for at time -1.
        SkSkeleton_SetToSetupPose(skeleton);
        SkAnimation_Apply(SkSkeletonData_FindAnimation(data, "keys"), skeleton, time, 1, false);
    }
    SkSlot* Slot(const char* name) { return SkSkeleton_FindSlot(skeleton, name); }
};

// Bones keyed at the same times share one key search; bones keyed at times of their own (more
// lists than are shared) search their own keys. Every bone gets its own values either way:
// before the first key the set-up one, between keys the linear blend, past the last the last.
TEST_F(SkeletonAnimationTest, BonesKeyedTogetherOrApartEachGetTheirOwnValues) {
    // The first 70 bones share the times 0.25, 1 and 3. The other 70 have middle keys from 1.2 to
    // 1.89, each different, so there are 71 distinct time lists, more than the 64 that may be
    // shared.
    constexpr int kBones = 140;
    auto keyTimes = [](int bone) {
        const float middle = bone < kBones / 2 ? 1.0f : 0.5f + 0.01f * static_cast<float>(bone);
        return std::vector<float>{0.25f, middle, 3};
    };
    // Gives neighbouring bones different values, so a bone that received another's result would
    // show. Bone 5 has the keys 15, 25 and 10.
    auto keyX = [](int bone, int key) { return static_cast<float>(bone * 3 % 17) + (key == 1 ? 10.0f : key == 2 ? -5.0f : 0.0f); };
    std::string bones = R"({"name": "root"})", timelines;
    for (int b = 0; b < kBones; ++b) {
        bones += R"(, {"name": "b)" + std::to_string(b) + R"(", "parent": "root", "x": 1})";
        const std::vector<float> times = keyTimes(b);
        timelines += std::string(b ? ", " : "") + "\"b" + std::to_string(b) + R"(": {"translate": [)";
        for (int k = 0; k < 3; ++k) {
            // The times are written as decimal text and parsed back, so the loaded keys may differ
            // slightly from the floats used below; the comparison allows 1e-4.
            timelines += std::string(k ? ", " : "") + R"({"time": )" + std::to_string(times[k]) + R"(, "x": )" +
                         std::to_string(keyX(b, k)) + R"(, "y": 2})";
        }
        timelines += "]}";
    }
    Load(R"({"bones": [)" + bones + R"(], "animations": {"keys": {"bones": {)" + timelines + "}}}}");
    const SkAnimation* animation = SkSkeletonData_FindAnimation(data, "keys");
    ASSERT_NE(animation, nullptr);
    // Checks the cap on shared lists, which also means that at least seven of the 71 lists have to
    // be searched by their own bones.
    EXPECT_LE(animation->sharedTimes.size(), 64u);
    // The times fall before, on, between and after the keys. At 1.3 the sharing bones are past
    // their middle key, while many of the others have not reached theirs, so a search result
    // reused for the wrong bone would give a wrong value.
    for (const float time : {0.0f, 0.25f, 0.6f, 1.0f, 1.3f, 2.9f, 3.0f, 10.0f}) {
        SCOPED_TRACE(time);
        ApplyAt(time);
        for (int b = 0; b < kBones; ++b) {
            const std::vector<float> times = keyTimes(b);
            float x = 0, y = 0; // before the first key: the set-up pose
            // The last key is tested first, so the blend below always has a key after k to read.
            if (time >= times[2]) {
                x = keyX(b, 2), y = 2;
            } else if (time >= times[0]) {
                const int k = time >= times[1] ? 1 : 0;
                // Bone 0 at time 0.6 has percent (0.6 - 0.25) / 0.75, about 0.467, which gives x
                // of about 4.67 and a bone at about 5.67 once the set-up 1 is added.
                const float percent = (time - times[k]) / (times[k + 1] - times[k]);
                x = keyX(b, k) + (keyX(b, k + 1) - keyX(b, k)) * percent, y = 2;
            }
            // The root is the first bone in the list, so bone b sits at b + 1.
            const SkBone* bone = skeleton->bones[static_cast<size_t>(b + 1)];
            ASSERT_NEAR(bone->x, 1 + x, 1e-4f) << b;
            ASSERT_NEAR(bone->y, y, 1e-4f) << b;
        }
    }
}

TEST_F(SkeletonAnimationTest, KeyedValuesAtChosenTimes) {
    Load(kKeyedSkeleton);
    // The shear keys lie at 0 and 2, so time 0.6 is 0.3 of the way along the curve.
    const double shearPercent = BezierAt(0.3, 0.25, 0.1, 0.75, 0.9);
    // Rotation, translation and shear keys are added to the set-up value, while scale keys
    // multiply it: scale y at time 1 is 3 * 0.5 = 1.5. From 170 to -170 the short way is 20
    // degrees, so a quarter of it gives 175. Colours are hex bytes over 255, so an alpha of 80
    // starts at 128 / 255 and is halfway to 1 at time 0.5.
    const struct {
        const char* what;
        float time;
        // A function rather than a number, because the value must be read after the loop has
        // applied the case's time.
        std::function<float()> value;
        float expected;
    } kCases[] = {
        {"rotation before the first key is the set-up one", -1, [&] { return Bone("arm")->rotation; }, 0},
        {"rotation at the first key", 0, [&] { return Bone("arm")->rotation; }, 170},
        {"rotation the short way across 180", 0.5f, [&] { return SkWrapDegrees(Bone("arm")->rotation - 180); }, 0},
        {"rotation a quarter of the short way", 0.25f, [&] { return Bone("arm")->rotation; }, 175},
        {"translation x, linear, added to the set-up", 0.25f, [&] { return Bone("arm")->x; }, 3 + 2.5f},
        {"translation y", 0.25f, [&] { return Bone("arm")->y; }, 1 - 5},
        {"translation after the last key", 7, [&] { return Bone("arm")->x; }, 13},
        {"scale stepped holds the first key", 0.99f, [&] { return Bone("arm")->scaleX; }, 2},
        {"scale at its second key, times the set-up", 1, [&] { return Bone("arm")->scaleY; }, 1.5f},
        {"shear on a Bezier curve", 0.6f, [&] { return Bone("arm")->shearX; }, static_cast<float>(1 + 10 * shearPercent)},
        {"shear y on the same curve", 0.6f, [&] { return Bone("arm")->shearY; }, static_cast<float>(20 * shearPercent)},
        {"colour red", 0.5f, [&] { return Slot("body")->color.r; }, 0.5f},
        {"colour blue", 0.5f, [&] { return Slot("body")->color.b; }, 0.5f},
        {"colour alpha", 0.5f, [&] { return Slot("body")->color.a; }, (128 / 255.0f + 1) / 2},
        {"two colours: light green", 0.5f, [&] { return Slot("tint")->color.g; }, (1 + 128 / 255.0f) / 2},
        {"two colours: dark red", 0.5f, [&] { return Slot("tint")->darkColor.r; }, 0.5f},
        {"two colours: dark green", 0.5f, [&] { return Slot("tint")->darkColor.g; }, 128 / 255.0f / 2},
        {"dark colour before the keys is the set-up one", -1, [&] { return Slot("tint")->darkColor.b; }, 0x30 / 255.0f},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.what);
        ApplyAt(test.time);
        EXPECT_NEAR(test.value(), test.expected, 1e-4f);
    }
}

TEST_F(SkeletonAnimationTest, AttachmentAndDrawOrderKeysHoldUntilTheNext) {
    Load(kKeyedSkeleton);
    // Slot 0 is the body. Looking the attachments up first gives the pointers that the slot must
    // hold later.
    const SkAttachment* a = SkSkeleton_GetAttachment(skeleton, 0, "a");
    const SkAttachment* b = SkSkeleton_GetAttachment(skeleton, 0, "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The one draw order key, at 0.5, moves body two places back, from first to last. Before it
    // the set-up order holds, and after it the new order stays. The attachment key at 0.8 has a
    // null name, so at 0.9 the slot is empty.
    const struct {
        float time;
        const SkAttachment* attachment;
        const char* order;
    } kCases[] = {{0.2f, a, "body tint cloth"}, {0.5f, b, "tint cloth body"}, {0.7f, b, "tint cloth body"}, {0.9f, nullptr, "tint cloth body"}};
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.time);
        ApplyAt(test.time);
        EXPECT_EQ(Slot("body")->attachment, test.attachment);
        std::string order;
        for (const SkSlot* slot : skeleton->drawOrder) order += (order.empty() ? "" : " ") + std::string(slot->data->name.c_str());
        EXPECT_EQ(order, test.order);
    }
}

TEST_F(SkeletonAnimationTest, ADeformKeyMovesAWeightedMeshsVertices) {
    Load(kKeyedSkeleton);
    ApplyAt(0.5f);
    // World values come from the local ones that the animation has just changed, so this has to
    // run before any vertex or bone matrix is read.
    SkSkeleton_UpdateWorldTransform(skeleton);
    const SkSlot* cloth = Slot("cloth");
    // The deform holds an x and y for each bone influence, not for each vertex: 1 + 2 + 1
    // influences make 8 floats. The key's offset 2 therefore lands on the root's influence of
    // vertex 1, and at half time its 4 and 6 are 2 and 3.
    ASSERT_EQ(cloth->deform.size(), 8u);
    EXPECT_FLOAT_EQ(cloth->deform[2], 2);
    EXPECT_FLOAT_EQ(cloth->deform[3], 3);
    const auto* mesh = static_cast<const SkMeshAttachment*>(cloth->attachment);
    float world[6];
    SkVertexAttachment_ComputeWorldVertices(mesh, cloth, 0, 6, world, 0, 2);
    const SkBone* arm = Bone("arm");
    // Vertex 1: half on the root at (10 + 2, 0 + 3), half on the arm at (10, 0).
    const float armX = 10 * arm->a + arm->worldX, armY = 10 * arm->c + arm->worldY;
    EXPECT_NEAR(world[2], 0.5f * 12 + 0.5f * armX, 1e-4f);
    EXPECT_NEAR(world[3], 0.5f * 3 + 0.5f * armY, 1e-4f);
    // Vertex 2: wholly on the arm at (0, 10), not deformed.
    EXPECT_NEAR(world[4], 10 * arm->b + arm->worldX, 1e-4f);
    EXPECT_NEAR(world[5], 10 * arm->d + arm->worldY, 1e-4f);
    // Vertex 0 lies at the root's origin and has no deform, so it must stay at 0.
    EXPECT_NEAR(world[0], 0, 1e-5f);
}

TEST_F(SkeletonAnimationTest, TheOlderCurveFormReadsAsTheNewer) {
    std::string older = kKeyedSkeleton;
    const std::string newerCurve = R"("curve": 0.25, "c2": 0.1, "c3": 0.75, "c4": 0.9)";
    // The searched text must match the curve in kKeyedSkeleton exactly; if it is not found,
    // replace throws std::out_of_range.
    older.replace(older.find(newerCurve), newerCurve.size(), R"("curve": [0.25, 0.1, 0.75, 0.9])");
    Load(older);
    ApplyAt(0.6f);
    EXPECT_NEAR(Bone("arm")->shearY, 20 * BezierAt(0.3, 0.25, 0.1, 0.75, 0.9), 1e-4f);
}

// Animation state: two animations that key the arm's x and rotation, and one with events.
const char kStateSkeleton[] = R"({
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 3, "rotation": 10}],
  "events": {"step": {"int": 4, "float": 0.5, "string": "left"}, "start": {}},
  "animations": {
    "low": {"bones": {"arm": {"translate": [{"time": 0, "x": 0}], "rotate": [{"time": 0, "angle": 160}]}}},
    "high": {"bones": {"arm": {"translate": [{"time": 0, "x": 10}], "rotate": [{"time": 0, "angle": -160}]}}},
    "beat": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}},
             "events": [{"time": 0, "name": "start"}, {"time": 0.25, "name": "step", "string": "right"}]}
  }})";

// What the listener heard, in order of arrival; names and entries grow together, so equal indexes
// belong to one event. With clearOnEvent set, the listener also clears the track while events are
// still being delivered.
struct Heard {
    std::vector<std::string> names;
    std::vector<SkTrackEntry*> entries;
    bool clearOnEvent = false;
};

class SkeletonStateTest : public SkeletonTest {
protected:
    void SetUp() override {
        SkeletonTest::SetUp();
        Load(kStateSkeleton);
        stateData = SkAnimationStateData_Create(data);
        state = SkAnimationState_Create(stateData);
        // The listener captures nothing and finds its log through rendererObject, so a test that
        // installs another kind of object there must replace the listener too.
        state->rendererObject = &heard;
        state->listener = [](SkAnimationState* from, SkEventType type, SkTrackEntry* entry, SkEvent* event) {
            auto* log = static_cast<Heard*>(from->rendererObject);
            // Any other event type fails the test and returns before the event is read.
            ASSERT_EQ(type, SkEventType::Event);
            log->names.push_back(event->data->name.c_str());
            log->entries.push_back(entry);
            if (log->clearOnEvent) SkAnimationState_ClearTrack(from, entry->trackIndex);
        };
    }
    void TearDown() override {
        // Released in the reverse order of creation: the state was made from the state data, and
        // that from the skeleton data the base fixture holds.
        SkAnimationState_Dispose(state);
        SkAnimationStateData_Dispose(stateData);
        SkeletonTest::TearDown();
    }
    // Moves the time, then poses the skeleton. Nothing returns to the set-up pose here, so what a
    // step leaves behind is seen by the next.
    void Step(float seconds) {
        SkAnimationState_Update(state, seconds);
        SkAnimationState_Apply(state, skeleton);
    }
    SkAnimationStateData* stateData = nullptr;
    SkAnimationState* state = nullptr;
    Heard heard;
};

TEST_F(SkeletonStateTest, AMixHalfwayGivesTheHalfwayBlend) {
    ASSERT_TRUE(SkAnimationStateData_SetMixByName(stateData, "low", "high", 0.2f));
    EXPECT_FALSE(SkAnimationStateData_SetMixByName(stateData, "low", "none", 0.2f));
    // A mix time belongs to one direction: low to high was set, so high to low is still 0.
    EXPECT_FLOAT_EQ(SkAnimationStateData_GetMix(stateData, SkSkeletonData_FindAnimation(data, "high"),
                                                SkSkeletonData_FindAnimation(data, "low")), 0);
    SkAnimationState_SetAnimationByName(state, 0, "low", true);
    Step(0.5f);
    EXPECT_FLOAT_EQ(Bone("arm")->x, 3);
    SkTrackEntry* entry = SkAnimationState_SetAnimationByName(state, 0, "high", true);
    ASSERT_EQ(SkAnimationState_GetCurrent(state, 0), entry);
    EXPECT_FLOAT_EQ(entry->mixDuration, 0.2f);
    // Half of the 0.2 mix has passed. Low keys x at 0 and high at 10, so the blend adds 5 to the
    // set-up 3.
    Step(0.1f);
    EXPECT_NEAR(Bone("arm")->x, 3 + 5, 1e-4f);
    // 170 and -150 meet the short way round, at 190.
    EXPECT_NEAR(SkWrapDegrees(Bone("arm")->rotation - 190), 0, 1e-3f);
    // The mix is now complete, so the old entry is let go. The new entry's time counts from when
    // it was set and is 0.2, without the 0.5 that low had played.
    Step(0.1f);
    EXPECT_NEAR(Bone("arm")->x, 13, 1e-4f);
    EXPECT_EQ(entry->mixingFrom, nullptr);
    EXPECT_NEAR(entry->trackTime, 0.2f, 1e-6f);
}

TEST_F(SkeletonStateTest, TheEmptyAnimationWithAMixFadesToTheSetUpPose) {
    SkAnimationState_SetAnimationByName(state, 0, "high", true);
    // A step of zero seconds applies the keys at time 0 without moving the track.
    Step(0);
    EXPECT_FLOAT_EQ(Bone("arm")->x, 13);
    SkAnimationState_SetEmptyAnimation(state, 0, 0.4f);
    EXPECT_FLOAT_EQ(SkAnimationState_GetCurrent(state, 0)->mixDuration, 0.4f);
    // Halfway through the fade x lies midway between the animation's 13 and the set-up 3.
    Step(0.2f);
    EXPECT_NEAR(Bone("arm")->x, 8, 1e-4f);
    Step(0.2f);
    EXPECT_NEAR(Bone("arm")->x, 3, 1e-4f);
    // The difference is wrapped before the comparison, so angles a whole turn apart count as
    // equal.
    EXPECT_NEAR(SkWrapDegrees(Bone("arm")->rotation - 10), 0, 1e-3f);
    EXPECT_EQ(SkAnimationState_GetCurrent(state, 0)->mixingFrom, nullptr);
}

TEST_F(SkeletonStateTest, AnEventFiresOncePerPassAndForEveryPassAnUpdateCrosses) {
    SkTrackEntry* entry = SkAnimationState_SetAnimationByName(state, 0, "beat", true);
    // The animation lasts 1 second, with start at 0 and step at 0.25. The track passes through 0,
    // 0.2, 0.3, 0.8, 1.3 and 3.8; the move from 1.3 to 3.8 crosses 2, 2.25, 3 and 3.25, which
    // gives two of each. The last step covers no time, so nothing may fire twice.
    const struct {
        float seconds;
        std::vector<std::string> heard;
    } kSteps[] = {
        {0, {"start"}},
        {0.2f, {}},
        {0.1f, {"step"}},
        {0.5f, {}},
        {0.5f, {"start", "step"}}, // across the loop's end
        {2.5f, {"start", "step", "start", "step"}}, // longer than the animation
        {0, {}},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(entry->trackTime);
        heard.names.clear();
        heard.entries.clear();
        Step(step.seconds);
        EXPECT_EQ(heard.names, step.heard);
        for (SkTrackEntry* each : heard.entries) EXPECT_EQ(each, entry);
    }
}

TEST_F(SkeletonStateTest, AnEventCarriesItsKeysValues) {
    SkEvent* seen = nullptr;
    // The fixture's listener would read this pointer as a Heard, so both are replaced before the
    // first step.
    state->rendererObject = &seen;
    state->listener = [](SkAnimationState* from, SkEventType, SkTrackEntry*, SkEvent* event) {
        // The start event fires in the same step and has to be filtered out.
        if (event->data->name == "step") *static_cast<SkEvent**>(from->rendererObject) = event;
    };
    SkAnimationState_SetAnimationByName(state, 0, "beat", false);
    Step(0.3f);
    ASSERT_NE(seen, nullptr);
    // The key gives only a string, so the int and float come from the event's definition. The
    // key's right replaces left in the event, while the shared definition keeps left.
    EXPECT_EQ(seen->intValue, 4);
    EXPECT_FLOAT_EQ(seen->floatValue, 0.5f);
    EXPECT_TRUE(seen->hasString);
    EXPECT_EQ(seen->stringValue, "right");
    EXPECT_EQ(seen->data->stringValue, "left");
    EXPECT_FLOAT_EQ(seen->time, 0.25f);
    // A played-out animation that does not loop fires nothing more.
    seen = nullptr;
    Step(5);
    EXPECT_EQ(seen, nullptr);
}

TEST_F(SkeletonStateTest, AClearedTrackAppliesNothing) {
    SkAnimationState_SetAnimationByName(state, 1, "high", true);
    Step(0.1f);
    EXPECT_FLOAT_EQ(Bone("arm")->x, 13);
    SkAnimationState_ClearTrack(state, 1);
    EXPECT_EQ(SkAnimationState_GetCurrent(state, 1), nullptr);
    // An index past the last track gives null, as a cleared track does.
    EXPECT_EQ(SkAnimationState_GetCurrent(state, 7), nullptr);
    // 77 comes from no key or set-up value, so it survives only if the apply leaves the bone
    // alone.
    Bone("arm")->x = 77;
    SkAnimationState_Update(state, 0.1f);
    EXPECT_FALSE(SkAnimationState_Apply(state, skeleton));
    EXPECT_FLOAT_EQ(Bone("arm")->x, 77);
    // There is nothing to compare here: indexes outside the tracks must simply be ignored.
    SkAnimationState_ClearTrack(state, -1);
    SkAnimationState_ClearTrack(state, 50);
}

TEST_F(SkeletonStateTest, AListenerMayClearTheTrackWhoseEventItHears) {
    heard.clearOnEvent = true;
    SkAnimationState_SetAnimationByName(state, 0, "beat", true);
    // From 0 to 2.5 the track passes start and step three times each, which makes six events. The
    // listener clears the track on the first but reads entry->trackIndex on all six, so the entry
    // must stay alive until delivery ends.
    SkAnimationState_Update(state, 2.5f);
    SkAnimationState_Apply(state, skeleton);
    EXPECT_EQ(heard.names.size(), 6u); // every event gathered before the first was heard
    EXPECT_EQ(SkAnimationState_GetCurrent(state, 0), nullptr);
    Step(1);
    EXPECT_EQ(heard.names.size(), 6u);
}

TEST_F(SkeletonStateTest, ANewAnimationWithoutAMixReplacesTheTrackAtOnce) {
    SkAnimationState_SetAnimationByName(state, 0, "low", true);
    Step(0.3f);
    SkTrackEntry* entry = SkAnimationState_SetAnimationByName(state, 0, "high", true);
    EXPECT_EQ(entry->mixingFrom, nullptr);
    EXPECT_FLOAT_EQ(entry->mixDuration, 0);
    // An unknown name and a negative track both give null and must leave the current entry in
    // place, as the last check confirms.
    EXPECT_EQ(SkAnimationState_SetAnimationByName(state, 0, "missing", true), nullptr);
    EXPECT_EQ(SkAnimationState_SetAnimation(state, -1, entry->animation, true), nullptr);
    Step(0);
    // With no mix, a step of zero seconds already shows the new animation in full: 3 + 10.
    EXPECT_FLOAT_EQ(Bone("arm")->x, 13);
    EXPECT_EQ(SkAnimationState_GetCurrent(state, 0)->animation->name, "high");
}

} // namespace
