/*
 * Calls the skeleton built-ins by name, as a script would, and checks both what they return and
 * what they leave behind. The fixture sets up one instance of a skeleton sprite and one of a
 * bitmap sprite; the same calls reach a skeleton state through the first and find none through the
 * second. Small helpers turn results into numbers, strings or printed arrays, so that expectations
 * read as plain values. Where a return value cannot show the effect, the tests read it back with
 * another built-in or from the instance's state.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets/skeleton/sk_runtime.h"
#include "assets/skeleton/skeleton.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/ds_pools.h"
#include "data/ds/native_entry_points.h"
#include "draw/draw_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "objects/instances/instance.h"
#include "objects/skeleton/skeleton_fixture.h"
#include "objects/skeleton/skeleton_instance.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/instance_fixture.h"

namespace {

const std::string kBoxedArm = BoxedArmSkeleton();

// The built-ins called as an instance of a skeleton sprite and as one of a bitmap sprite.
class SkeletonBuiltins : public SkeletonFixture {
protected:
    void SetUp() override {
        SkeletonFixture::SetUp();
        int32_t index;
        // draw_circle stands for the whole set of graphics functions: if it is already registered,
        // by an earlier test in the same process for example, the registration is not repeated.
        if (!Function_Find("draw_circle", &index)) RegisterGraphicsFunctions();
        // This switch is global, so it is set before any skeleton sprite is added, and TearDown
        // puts it back to the same value for whichever test runs next.
        SkeletonRuntime_SetYDown(false);
        m_skeletonSprite = AddSkeletonSprite();
        m_boxedSprite = AddSkeletonSprite(true, kBoxedArm);
        m_bitmapSprite = m_framed.Index();
        m_skeleton = Add(m_skeletonSprite, 100001);
        m_bitmap = Add(m_bitmapSprite, 100002);
    }
    void TearDown() override {
        // Frees the strings made by S, which the tests themselves never free.
        for (RValue& text : m_texts) RValue_Free(&text);
        SkeletonRuntime_SetYDown(false);
        SkeletonFixture::TearDown();
    }
    // Setting the index of a skeleton sprite has to give the instance its skeleton state at once:
    // State() and the bounds test use the state straight afterwards without a null check. With a
    // bitmap sprite the state stays null.
    CInstance* Add(int32_t sprite, int32_t id) {
        CInstance* instance = m_world.AddInstance(m_object, id);
        instance->SetSpriteIndex(sprite);
        return instance;
    }
    // The entry kept in m_texts is the one TearDown frees, so a test passes the returned value on
    // and must not free it, even when it goes into several calls.
    RValue S(const char* text) {
        RValue value{};
        RValue_SetString(&value, text);
        m_texts.push_back(value);
        return value;
    }
    static RValue N(double value) { return RValue_Number(value); }
    // A number owns no memory, so the result is not freed here, unlike in Text and Array.
    double Real(const char* name, std::vector<RValue> args, CInstance* self) {
        RValue result = CallBuiltin(name, std::move(args), self);
        EXPECT_EQ(result.kind & RVALUE_KIND_MASK, KIND_NUMBER) << name;
        return result.real;
    }
    // The characters are copied into a std::string before the result is freed, since the pointer
    // from RValue_GetText may not outlive it. The kind is tested a second time because EXPECT_EQ
    // carries on after a failure, and a result of another kind must not be read as text.
    std::string Text(const char* name, std::vector<RValue> args, CInstance* self) {
        RValue result = CallBuiltin(name, std::move(args), self);
        EXPECT_EQ(result.kind & RVALUE_KIND_MASK, KIND_STRING) << name;
        std::string text = (result.kind & RVALUE_KIND_MASK) == KIND_STRING ? RValue_GetText(&result) : "";
        RValue_Free(&result);
        return text;
    }
    // An array result as text, numbers and strings alike: "[4, boxA, 0, 0]".
    std::string Array(const char* name, std::vector<RValue> args, CInstance* self) {
        // Items that are not strings are printed with %g, which drops trailing zeros: 4.0 becomes
        // "4" and 22.5 stays "22.5". A string item goes in without quotes, so an empty name leaves
        // nothing after its separator, as in "[0, ]". An array without storage prints as "[]".
        RValue result = CallBuiltin(name, std::move(args), self);
        EXPECT_EQ(result.kind & RVALUE_KIND_MASK, KIND_ARRAY) << name;
        std::string text = "[";
        for (int32_t i = 0; result.arr != nullptr && i < result.arr->m_length; ++i) {
            const RValue& item = result.arr->m_items[i];
            if (i > 0) text += ", ";
            if ((item.kind & RVALUE_KIND_MASK) == KIND_STRING) text += RValue_GetText(&item);
            else {
                char number[32];
                std::snprintf(number, sizeof number, "%g", item.real);
                text += number;
            }
        }
        RValue_Free(&result);
        return text + "]";
    }
    // Valid only while m_skeleton has a skeleton sprite, since the pointer is not checked.
    CSkeletonInstance& State() { return *m_skeleton->GetSkeletonInstance(); }

    // Must stay declared before m_object, whose initializer calls into it: members are initialized
    // in the order of their declaration.
    InstanceFixture m_world;
    int32_t m_object = m_world.AddObject("obj_skeleton_builtins");
    // A 2 x 2 frame at the corner of a 16 x 16 page.
    FramedBitmapSprite m_framed{16, 16, TPageEntry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0}};
    int32_t m_skeletonSprite = -1, m_boxedSprite = -1, m_bitmapSprite = -1;
    CInstance* m_skeleton = nullptr;
    CInstance* m_bitmap = nullptr;
    std::vector<RValue> m_texts;
};

// A bitmap sprite's instance answers each row's preset and changes nothing.
TEST_F(SkeletonBuiltins, WithoutAStateEachRowAnswersItsPreset) {
    // The presets are not uniform, so each row needs its own: setting an animation answers 0,
    // while setting a mix or a skin answers -1.
    EXPECT_EQ(Real("skeleton_animation_set", {S("run")}, m_bitmap), 0.0);
    EXPECT_EQ(Text("skeleton_animation_get", {}, m_bitmap), "");
    EXPECT_EQ(Real("skeleton_animation_mix", {S("walk"), S("run"), N(0.5)}, m_bitmap), -1.0);
    EXPECT_EQ(Real("skeleton_skin_set", {S("red"), N(0)}, m_bitmap), -1.0);
    EXPECT_EQ(Text("skeleton_skin_get", {}, m_bitmap), "");
    EXPECT_EQ(Real("skeleton_animation_get_duration", {S("walk")}, m_bitmap), 0.0);
    EXPECT_EQ(Real("skeleton_slot_colour_get", {S("hand")}, m_bitmap), -1.0);
    EXPECT_EQ(Real("skeleton_animation_set_frame", {N(0), N(3)}, m_bitmap), 0.0);
    EXPECT_EQ(Real("skeleton_get_num_bounds", {}, m_bitmap), 0.0);
    EXPECT_EQ(Array("skeleton_get_minmax", {}, m_bitmap), "[0, 0, 0, 0]");
    EXPECT_EQ(Array("skeleton_animation_get_event_frames", {S("walk"), S("step")}, m_bitmap), "[-1]");
    // Two items, a count of 0 and an empty name, the same answer a skeleton instance gives for a
    // bounds index out of range.
    EXPECT_EQ(Array("skeleton_get_bounds", {N(0)}, m_bitmap), "[0, ]");
    EXPECT_EQ(m_bitmap->GetSkeletonInstance(), nullptr);
}

TEST_F(SkeletonBuiltins, AnimationsOnTracksAndTheirNames) {
    EXPECT_EQ(Real("skeleton_animation_set", {S("run")}, m_skeleton), 1.0);
    EXPECT_EQ(Text("skeleton_animation_get", {}, m_skeleton), "run");
    EXPECT_EQ(Real("skeleton_animation_set_ext", {S("blink"), N(2)}, m_skeleton), 1.0);
    // The track is read only when exactly one argument is passed.
    EXPECT_EQ(Text("skeleton_animation_get", {N(2)}, m_skeleton), "blink");
    EXPECT_EQ(Text("skeleton_animation_get_ext", {N(2)}, m_skeleton), "blink");
    EXPECT_EQ(Text("skeleton_animation_get", {N(3)}, m_skeleton), "") << "an empty track";
    // Clearing answers 0 even though it works, so the effect is checked by reading the track's
    // name again.
    EXPECT_EQ(Real("skeleton_animation_clear", {N(2)}, m_skeleton), 0.0);
    EXPECT_EQ(Text("skeleton_animation_get_ext", {N(2)}, m_skeleton), "");
    EXPECT_EQ(Real("skeleton_animation_get_frames", {S("walk")}, m_skeleton), 30.0);
    // An event that falls between two frames is reported as a fraction, here 22.5, and not rounded
    // to a whole frame.
    EXPECT_EQ(Array("skeleton_animation_get_event_frames", {S("walk"), S("step")}, m_skeleton), "[15, 22.5]");
    // The answer is 0 here as it is for the bitmap instance, so only reading the frame back shows
    // that it was set.
    EXPECT_EQ(Real("skeleton_animation_set_frame", {N(0), N(4)}, m_skeleton), 0.0);
    EXPECT_NEAR(Real("skeleton_animation_get_frame", {N(0)}, m_skeleton), 4.0, 1e-4);
}

TEST_F(SkeletonBuiltins, ASpriteAttachmentIsMadeOnceAndNamedForItsSprite) {
    const std::string name = Sprite_Name(m_bitmapSprite);
    // The second pass sets the same sprite again and must reuse the first pass's attachment, which
    // is why the count below is 1 and not 2.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Real("skeleton_attachment_set", {S("hand"), N(m_bitmapSprite)}, m_skeleton), 1.0);
        EXPECT_EQ(Text("skeleton_attachment_get", {S("hand"), N(0)}, m_skeleton), name);
    }
    EXPECT_EQ(State().CreatedAttachmentCount(), 1);
    // By name; a sprite index that names no sprite clears the slot.
    EXPECT_EQ(Real("skeleton_attachment_set", {S("hand"), S("open")}, m_skeleton), 1.0);
    EXPECT_EQ(Text("skeleton_attachment_get", {S("hand"), N(0)}, m_skeleton), "open");
    // Clearing through an unknown sprite index still answers 1, so the emptied slot is what tells
    // it apart from setting an attachment.
    EXPECT_EQ(Real("skeleton_attachment_set", {S("hand"), N(9999)}, m_skeleton), 1.0);
    EXPECT_EQ(Text("skeleton_attachment_get", {S("hand"), N(0)}, m_skeleton), "");
    // Only bitmap sprites become attachments.
    ConsoleCapture consoles;
    EXPECT_EQ(Real("skeleton_attachment_create", {S("bone"), N(m_skeletonSprite), N(0), N(0), N(0), N(1), N(1), N(0)},
                   m_skeleton),
              -1.0);
    EXPECT_EQ(consoles.Error(), "ERROR: Sprite '" + std::string(Sprite_Name(m_skeletonSprite)) +
                                    "' is not valid for use as an attachment (must be a bitmap)\n");
    EXPECT_EQ(Real("skeleton_attachment_create", {S("made"), N(m_bitmapSprite), N(0), N(0), N(0), N(1), N(1), N(0)},
                   m_skeleton),
              1.0);
    // One attachment came from setting the sprite by index and one is "made", built from the same
    // bitmap under another name. The refused "bone" and the switch to "open" added none.
    EXPECT_EQ(State().CreatedAttachmentCount(), 2);
}

TEST_F(SkeletonBuiltins, ListErrorsAndShortCalls) {
    const int32_t list = DsList_Create();
    // Error texts are compared whole, so the skeleton_slot_data row expects a message that begins
    // with skeleton_slot_map.
    const struct {
        const char* name;
        std::vector<RValue> args;
        std::string error;
    } cases[] = {
        {"skeleton_animation_list", {N(m_bitmapSprite), N(list)}, "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list", {N(9999), N(list)}, "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_bone_list", {N(m_bitmapSprite), N(list)}, "skeleton_bone_list: Sprite is not a Skeleton"},
        {"skeleton_slot_list", {N(m_bitmapSprite), N(list)}, "skeleton_slot_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", {N(m_bitmapSprite), N(list)}, "skeleton_slot_map: Sprite is not a Skeleton"},
        {"skeleton_animation_list", {N(m_skeletonSprite), N(-3)}, "Data structure with index does not exist."},
        {"skeleton_animation_list", {N(m_skeletonSprite), N(list)}, ""},
        // A row never reads past the arguments given.
        {"draw_skeleton_instance", {N(100001), S("walk"), S(""), N(0)}, "draw_skeleton_instance() - wrong number of arguments"},
        {"draw_skeleton", {N(m_skeletonSprite)}, "draw_skeleton() - wrong number of arguments"},
    };
    for (const auto& c : cases) EXPECT_EQ(CallBuiltinError(c.name, c.args), c.error) << c.name;
    // Only the row that pairs the skeleton sprite with the existing list adds names; the refused
    // rows given that same list must leave it alone.
    EXPECT_EQ(DS_GetList(list)->Size(), 4) << "walk, run, blink, still";
    EXPECT_EQ(CallBuiltinReal("skeleton_slot_data", {N(m_skeletonSprite), N(list)}), 1.0);
    // The slot maps are appended after the four animation names, because the list is not cleared
    // first: 4 + 3 = 7.
    EXPECT_EQ(DS_GetList(list)->Size(), 4 + 3) << "a map for each slot";
    DS_DestroyList(list);
}

// draw_skeleton from an instance of the drawn sprite works on its state: the animation and the
// skin named, the frame read as an integer; an empty skin name keeps the skin and resets the slots.
TEST_F(SkeletonBuiltins, DrawSkeletonFromTheSpritesInstanceChangesItsState) {
    // Every draw made through this lambda is at (50, 60), unscaled and unrotated; only the
    // animation, skin and frame vary.
    const auto draw = [&](const char* animation, const char* skin, double frame) {
        CallBuiltin("draw_skeleton", {N(m_skeletonSprite), S(animation), S(skin), N(frame), N(50), N(60), N(1), N(1), N(0),
                                      N(0xFFFFFF), N(1)},
                    m_skeleton);
    };
    draw("run", "red", 2.7);
    EXPECT_EQ(State().GetAnimationName(0), "run");
    EXPECT_EQ(State().GetSkinName(), "red");
    // 2.7 is cut to 2; rounding would have stored 3.
    EXPECT_EQ(State().StoredFrame(), 2.0f);
    EXPECT_EQ(State().Skeleton()->x, 50.0f);
    // Moves the hand slot away from "fist", so that the next draw's reset has something to undo.
    Real("skeleton_attachment_set", {S("hand"), S("open")}, m_skeleton);
    draw("run", "", 3);
    EXPECT_EQ(State().GetSkinName(), "red") << "no skin is named \"\"";
    EXPECT_EQ(Text("skeleton_attachment_get", {S("hand"), N(0)}, m_skeleton), "fist") << "the slots are reset";
    // From an instance of another sprite the state of the drawn sprite is one made for the draw.
    draw("walk", "", 5);
    // Frame 9 differs from the 5 stored by the draw just before, so the check below would read 9
    // if this draw had worked on m_skeleton's state.
    CallBuiltin("draw_skeleton", {N(m_skeletonSprite), S("walk"), S(""), N(9), N(0), N(0), N(1), N(1), N(0),
                                  N(0xFFFFFF), N(1)},
                m_bitmap);
    EXPECT_EQ(State().StoredFrame(), 5.0f);
}

TEST_F(SkeletonBuiltins, BoundsArraysAndCounts) {
    CInstance* boxed = Add(m_boxedSprite, 100003);
    // Posed by hand at the origin, unscaled and unrotated, so the boxes have world positions
    // before they are queried and those equal the plain numbers expected below.
    boxed->GetSkeletonInstance()->Pose(0, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(Real("skeleton_get_num_bounds", {}, boxed), 2.0);
    // With two boxes the valid indices are 0 and 1; 5 and -1 test both sides of that range.
    EXPECT_EQ(Array("skeleton_get_bounds", {N(5)}, boxed), "[0, ]");
    EXPECT_EQ(Array("skeleton_get_bounds", {N(-1)}, boxed), "[0, ]");
    // The vertex count comes first, then the box's name, then an x, y pair for each vertex: 2 + 2
    // * 3 = 8 items.
    EXPECT_EQ(Array("skeleton_get_bounds", {N(1)}, boxed), "[3, boxB, 10, 10, 14, 10, 10, 14]");
    // boxB alone would start at 10, 10, so the 0, 0 shows that the extent takes in more than that
    // one box, while 14, 14 is boxB's far reach on each axis.
    EXPECT_EQ(Array("skeleton_get_minmax", {}, boxed), "[0, 0, 14, 14]");
}

} // namespace
