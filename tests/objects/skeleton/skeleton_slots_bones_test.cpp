/*
 * Exercises a skeleton instance's bones, slots and attachments: a test changes them through
 * CSkeletonInstance and reads the effect back from a ds_map, a ds_list or the bone and slot
 * structures themselves. Bone data belongs to the sprite's set-up, so a change made through one
 * instance reaches another, while bone state, slot colours and shown attachments belong to the
 * instance. TestMap owns the map that such a call fills or reads, and turns a missing key into a
 * mismatch. Tests of messages clear the console capture just before the call they check, so that
 * earlier output does not count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/skeleton/animation_state.h"
#include "assets/skeleton/attachments.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/async_maps.h"
#include "objects/skeleton/skeleton_fixture.h"
#include "script/values/ref_string.h"
#include "script/values/value_converters.h"

namespace {

using SkeletonSlotsBones = SkeletonFixture;

// A ds_map made for the test, destroyed at the end.
class TestMap {
public:
    // The class keeps the pool index and not a pointer, because the skeleton calls take the index;
    // each access looks the map up again through DS_GetMap.
    TestMap() : m_index(CreateDsMap(0)) {}
    ~TestMap() { DS_DestroyMap(m_index); }
    // The destructor destroys the map by its index, so a copy would destroy the same index twice.
    TestMap(const TestMap&) = delete;
    TestMap& operator=(const TestMap&) = delete;
    int32_t Index() const { return m_index; }
    void Put(const char* key, double value) { DS_GetMap(m_index)->AddKeyValue(key, value, nullptr); }
    // The result points into the map's own entry, so read it before the map is changed or filled
    // again; null means that the key is absent. The key string is a temporary value, freed as soon
    // as the look-up is done.
    const RValue* Get(const char* key) const {
        RValue name;
        RValue_InitString(&name, key);
        const DsMapEntry* entry = DS_GetMap(m_index)->Find(&name);
        RValue_Free(&name);
        return entry != nullptr ? &entry->value : nullptr;
    }
    // NAN equals nothing, itself included, so an EXPECT_EQ on a missing key fails whatever number
    // it expects.
    double Real(const char* key) const {
        const RValue* value = Get(key);
        return value != nullptr ? RValue_ToReal(value) : NAN;
    }
    // A missing key must differ from an empty text, since the root's bone data has a parent of "".
    // The null test also keeps std::string from being built from a null pointer.
    std::string Text(const char* key) const {
        const RValue* value = Get(key);
        return value != nullptr && RValue_GetText(value) != nullptr ? RValue_GetText(value) : "(absent)";
    }
    int32_t Size() const { return DS_GetMap(m_index)->Size(); }

private:
    int32_t m_index;
};

TEST_F(SkeletonSlotsBones, TwoInstancesOfOneSpriteShareBoneDataChanges) {
    const int32_t sprite = AddSkeletonSprite();
    CSkeletonInstance first(SkeletonOf(sprite));
    CSkeletonInstance second(SkeletonOf(sprite));
    TestMap map;
    ASSERT_TRUE(first.GetBoneData("arm", map.Index()));
    EXPECT_EQ(map.Size(), 7);
    EXPECT_EQ(map.Real("length"), 5);
    EXPECT_EQ(map.Real("x"), 10);
    EXPECT_EQ(map.Text("parent"), "root");
    map.Put("junk", 1); // cleared by the next read
    // Bone data gives the root a parent entry with an empty text, unlike bone state, which leaves
    // the entry out for the root.
    ASSERT_TRUE(first.GetBoneData("root", map.Index()));
    EXPECT_EQ(map.Text("parent"), "");
    EXPECT_EQ(map.Get("junk"), nullptr);

    TestMap change;
    change.Put("x", 20);
    change.Put("angle", 45);
    ASSERT_TRUE(first.SetBoneData("arm", change.Index()));
    ASSERT_TRUE(second.GetBoneData("arm", map.Index()));
    EXPECT_EQ(map.Real("x"), 20);
    EXPECT_EQ(map.Real("angle"), 45);
    EXPECT_EQ(map.Real("length"), 5) << "keys absent from the map are kept";
    // The other instance's next pose turns the arm from its new set-up angle (walk keys 0 at 0).
    second.Pose(0, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR(Bone(second, "arm")->rotation, 45, 1e-4f);

    // A bone name the skeleton lacks and an index without a map make the call return false, so a
    // caller must test the result before it reads the map.
    EXPECT_FALSE(first.GetBoneData("nothing", map.Index()));
    EXPECT_FALSE(first.SetBoneData("arm", 9999));
    EXPECT_FALSE(first.GetBoneState("arm", -1));
}

// SetBoneState gets a world position and a local one in the same map and has to choose. When the
// given world position is about where the bone already is, the local x and y count; otherwise the
// world position wins and is converted to the parent's space. The angle is taken in both cases.
TEST_F(SkeletonSlotsBones, BoneStateTakesLocalValuesNearItsWorldPositionElseConvertsTheWorldOne) {
    const int32_t sprite = AddSkeletonSprite();
    struct Case {
        const char* name;
        float worldDx, worldDy; // from the hand's present world position
        bool local;
    };
    // An offset of 0.005 on both axes stays within the limit, so the hand must end at (7, 8). An
    // offset of (3, 4) goes past it, so those two numbers must be ignored.
    const Case cases[] = {{"within 0.01", 0.005f, -0.005f, true}, {"beyond 0.01", 3.0f, 4.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new instance for each case, since SetBoneState changes the hand and the second case
        // must not start from the first one's result.
        CSkeletonInstance skeleton(SkeletonOf(sprite));
        skeleton.Pose(9, 100, 50, 1, 1, 20, nullptr, nullptr);
        TestMap state;
        ASSERT_TRUE(skeleton.GetBoneState("hand", state.Index()));
        EXPECT_EQ(state.Text("parent"), "arm");
        // Points at the live bone and not at a copy, so the checks after SetBoneState see the new
        // values through the same pointer.
        const SkBone* hand = Bone(skeleton, "hand");
        EXPECT_EQ(state.Real("worldX"), hand->worldX);
        EXPECT_EQ(state.Real("appliedAngle"), hand->arotation);
        TestMap change;
        const float worldX = hand->worldX + c.worldDx, worldY = hand->worldY + c.worldDy;
        change.Put("worldX", worldX);
        change.Put("worldY", worldY);
        change.Put("x", 7);
        change.Put("y", 8);
        change.Put("angle", 33);
        ASSERT_TRUE(skeleton.SetBoneState("hand", change.Index()));
        EXPECT_EQ(hand->rotation, 33);
        if (c.local) {
            EXPECT_EQ(hand->x, 7);
            EXPECT_EQ(hand->y, 8);
        } else {
            // Into the arm's space, by the inverse of its world matrix, computed here.
            const SkBone* arm = Bone(skeleton, "arm");
            // The arm's matrix takes a local (x, y) to (a*x + b*y, c*x + d*y), and this undoes it.
            // With an arm turned by 90 degrees, a = d = 0, b = -1 and c = 1, so det is 1 and a
            // world offset of (0, 1) becomes local (1, 0).
            const float det = arm->a * arm->d - arm->b * arm->c;
            const float dx = worldX - arm->worldX, dy = worldY - arm->worldY;
            EXPECT_NEAR(hand->x, (dx * arm->d - dy * arm->b) / det, 1e-3f);
            EXPECT_NEAR(hand->y, (dy * arm->a - dx * arm->c) / det, 1e-3f);
        }
    }
    CSkeletonInstance skeleton(SkeletonOf(sprite));
    TestMap root;
    ASSERT_TRUE(skeleton.GetBoneState("root", root.Index()));
    EXPECT_EQ(root.Get("parent"), nullptr) << "the root has no parent entry";
}

TEST_F(SkeletonSlotsBones, SlotColoursAndAlphas) {
    CSkeletonInstance skeleton(SkeletonOf(AddSkeletonSprite()));
    Slot(skeleton, "hand")->color = SkColor{1.0f, 0.5f, 0.0f, 0.25f};
    struct Case {
        const char* slot;
        uint32_t colour;
        float alpha;
    };
    // The packed colour has red in the low byte and a top byte of FF whatever the slot's alpha is.
    // For the hand, 1.0 gives FF, 0.5 * 255 = 127.5 is cut to 7F and 0 gives 00, hence 0xFF007FFF.
    // An unknown slot answers white with alpha 1.
    const Case cases[] = {{"hand", 0xFF007FFFu, 0.25f}, {"nothing", 0xFFFFFFFFu, 1.0f}, {"body", 0xFFFFFFFFu, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(skeleton.GetSlotColour(c.slot), c.colour);
        EXPECT_EQ(skeleton.GetSlotAlpha(c.slot), c.alpha);
    }
    // Out-of-range channels are clamped; colour setters keep the alpha and the alpha setter the colour.
    Slot(skeleton, "body")->color = SkColor{2.0f, -1.0f, 0.999f, 1.0f};
    // Red 2.0 is held to 1 and gives FF, green -1 is held to 0, and blue 0.999 * 255 = 254.7 is
    // cut to FE, not rounded up to FF.
    EXPECT_EQ(skeleton.GetSlotColour("body"), 0xFFFE00FFu);
    // The top byte of this argument is 0 and yet the slot's alpha stays 0.25, so the setter takes
    // just the three colour bytes.
    skeleton.SetSlotColour("hand", 0x00336699u);
    EXPECT_EQ(skeleton.GetSlotColour("hand"), 0xFF336699u);
    EXPECT_EQ(skeleton.GetSlotAlpha("hand"), 0.25f);
    skeleton.SetSlotAlpha("hand", 0.75f);
    EXPECT_EQ(skeleton.GetSlotColour("hand"), 0xFF336699u);
    EXPECT_EQ(skeleton.GetSlotAlpha("hand"), 0.75f);
}

TEST_F(SkeletonSlotsBones, AttachmentsAreSoughtInTheSkinsThenTheCreatedOnes) {
    CSkeletonInstance skeleton(SkeletonOf(AddSkeletonSprite()));
    struct Case {
        const char* slot;
        const char* attachment;
        const char* shown; // on the slot afterwards
    };
    // The rows run in order on one instance, and each expectation is about the hand, whichever
    // slot was named. Row three still shows the claw that row two put there, and the last row
    // finds the hand as row four left it, cleared.
    const Case cases[] = {
        {"hand", "open", "open"},      // the current skin
        {"hand", "claw", "claw"},      // another skin
        {"hand", "nothing", "claw"},   // unknown: the slot keeps what it shows
        {"hand", nullptr, ""},         // no name clears it
        {"nothing", "fist", ""},       // unknown slot: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slot) + " " + (c.attachment != nullptr ? c.attachment : "(none)"));
        skeleton.SetAttachment(c.slot, c.attachment, false);
        EXPECT_EQ(skeleton.GetAttachmentName("hand"), c.shown);
    }
    // HasAttachment answers with the name it found, or null when the slot or the attachment is
    // unknown. It does not depend on what the slot shows, since the hand is empty by now.
    EXPECT_STREQ(skeleton.HasAttachment("hand", "claw"), "claw");
    EXPECT_EQ(skeleton.HasAttachment("hand", "nothing"), nullptr);
    EXPECT_EQ(skeleton.HasAttachment("nothing", "fist"), nullptr);
    EXPECT_EQ(skeleton.GetAttachmentName("empty"), "");
    EXPECT_EQ(m_consoles.Output(), "");
}

TEST_F(SkeletonSlotsBones, SetAttachmentSaysWhyItCannot) {
    CSkeletonInstance invalid(nullptr);
    CSkeletonInstance skinless(SkeletonOf(AddSkeletonSprite()));
    SkSkeleton_SetSkin(skinless.Skeleton(), nullptr);
    skinless.SetAttachment("hand", nullptr, false);
    // Kept to show at the end that the refused call left the slot alone.
    const std::string shown = skinless.GetAttachmentName("hand");
    m_consoles.Clear();
    struct Case {
        CSkeletonInstance* skeleton;
        const char* message;
    };
    const Case cases[] = {
        {&invalid, "Skeleton instance invalid - attempting to set attachment \"open\" on slot \"hand\"\n"},
        {&skinless, "Skeleton instance has no skin set so cannot set attachment \"open\" on slot \"hand\"\n"},
    };
    for (const Case& c : cases) {
        m_consoles.Clear();
        c.skeleton->SetAttachment("hand", "open", false);
        EXPECT_EQ(m_consoles.Output(), c.message);
    }
    EXPECT_EQ(skinless.GetAttachmentName("hand"), shown) << "nothing changed";
}

// A sprite of one frame on a 64 x 32 texture, at (10, 4) on it, 16 x 8; cropped when its frame
// was bigger before trimming.
class SpriteFrameForAttachment : public FramedBitmapSprite {
public:
    // The ninth number is the untrimmed width: 20 against a trimmed 16 makes the frame cropped, 16
    // leaves it whole. The offsets 2 and 3 are the same in both, so an offset alone does not bring
    // the warning.
    explicit SpriteFrameForAttachment(bool cropped)
        : FramedBitmapSprite(
              64, 32, TPageEntry{10, 4, 16, 8, 2, 3, 16, 8, static_cast<int16_t>(cropped ? 20 : 16), 8, 0},
              "spr_badge") {}
};

TEST_F(SkeletonSlotsBones, CreatedAttachmentsShowASpriteFrameAndACroppedOneWarns) {
    const int32_t skeletonSprite = AddSkeletonSprite();
    struct Case {
        const char* name;
        bool cropped;
        const char* warning;
    };
    const Case cases[] = {
        {"whole", false, ""},
        {"cropped", true, "WARNING: Sprite 'spr_badge' is cropped, sprites used by Spine must be uncropped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the skeleton instance, so it is destroyed after it and the sprite
        // outlives the attachment that shows it.
        SpriteFrameForAttachment frame(c.cropped);
        CSkeletonInstance skeleton(SkeletonOf(skeletonSprite));
        m_consoles.Clear();
        // Frame 3 is asked of a sprite with one frame and a region still comes back, so a frame
        // number past the end is accepted. The colour 0x0000FF is red, as the low byte is the red
        // channel.
        ASSERT_TRUE(skeleton.CreateAttachment("badge", frame.Sprite(), 3, 5, 6, 2, 1, 90, 0x0000FF, 0.5f));
        EXPECT_EQ(m_consoles.Output(), c.warning);
        EXPECT_EQ(skeleton.CreatedAttachmentCount(), 1);
        // Only a created attachment holds the name, and only the created ones are sought then.
        EXPECT_STREQ(skeleton.HasAttachment("hand", "badge"), "badge");
        skeleton.SetAttachment("hand", "badge", true);
        EXPECT_EQ(skeleton.GetAttachmentName("hand"), "badge");
        const auto* badge = static_cast<const SkRegionAttachment*>(Slot(skeleton, "hand")->attachment);
        // The position is the given one less the frame's trim offset (2, 3): 5 - 2 = 3 here, and 6
        // - 3 = 3 for y.
        EXPECT_EQ(badge->x, 5 - 2);
        EXPECT_EQ(badge->y, 6 - 3);
        EXPECT_EQ(badge->scaleX, 2);
        EXPECT_EQ(badge->rotation, 90);
        // The trimmed width, also for the cropped sprite, whose untrimmed width is 20.
        EXPECT_EQ(badge->width, 16);
        EXPECT_EQ(badge->color.r, 1.0f);
        EXPECT_EQ(badge->color.b, 0.0f);
        EXPECT_EQ(badge->color.a, 0.5f);
        ASSERT_NE(badge->region, nullptr);
        EXPECT_EQ(badge->region->page->textureId, frame.Texture());
        // Page positions divided by the 64 x 32 texture: the left edge is 10 / 64 and the bottom
        // edge (4 + 8) / 32.
        EXPECT_FLOAT_EQ(badge->region->u, 10.0f / 64);
        EXPECT_FLOAT_EQ(badge->region->v2, 12.0f / 32);
        skeleton.SetAttachment("hand", "fist", true);
        EXPECT_EQ(skeleton.GetAttachmentName("hand"), "badge") << "a skin's attachment is not sought";
    }
    CSkeletonInstance skeleton(SkeletonOf(skeletonSprite));
    m_consoles.Clear();
    // A skeleton sprite is refused: the call returns false and its text goes to the error output.
    // The crop warning above is milder, as the attachment is still made.
    EXPECT_FALSE(skeleton.CreateAttachment("none", Sprite_Data(skeletonSprite), 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_EQ(m_consoles.Error(), std::string("ERROR: Sprite '") + Sprite_Data(skeletonSprite)->m_name +
                                      "' is not valid for use as an attachment\n");
}

TEST_F(SkeletonSlotsBones, SlotDataListsEachSlotAsAMap) {
    const int32_t sprite = AddSkeletonSprite();
    CSkeletonInstance skeleton(SkeletonOf(sprite));
    skeleton.SetAttachment("hand", "open", false);
    struct Case {
        const char* name;
        bool setUp;
        std::vector<std::string> attachments;
    };
    // The instance shows "open" on the hand while the set-up keeps "fist", so SetAttachment did
    // not write through to the sprite. A slot without an attachment is listed as "(none)", where
    // GetAttachmentName returns an empty text.
    const Case cases[] = {{"the instance's", false, {"torso", "open", "(none)"}},
                          {"the sprite's set-up", true, {"torso", "fist", "(none)"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDS_List list;
        if (c.setUp)
            SkeletonOf(sprite)->ListSlotData(&list);
        else
            skeleton.GetSlotData(&list);
        ASSERT_EQ(list.Size(), 3);
        const std::vector<std::string> names = {"body", "hand", "empty"}, bones = {"root", "hand", "arm"};
        for (int32_t i = 0; i < 3; ++i) {
            // The list holds the pool index of a map as a number, so the test looks the map up by
            // it and destroys the map itself once it is read.
            const int32_t index = static_cast<int32_t>(RValue_ToReal(list.Get(i)));
            CDS_Map* map = DS_GetMap(index);
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->Size(), 3);
            RValue key;
            const char* keys[3] = {"name", "bone", "attachment"};
            const std::string expected[3] = {names[i], bones[i], c.attachments[i]};
            for (int k = 0; k < 3; ++k) {
                RValue_InitString(&key, keys[k]);
                const DsMapEntry* entry = map->Find(&key);
                RValue_Free(&key);
                ASSERT_NE(entry, nullptr);
                EXPECT_STREQ(RValue_GetText(&entry->value), expected[k].c_str());
            }
            DS_DestroyMap(index);
        }
    }
}

TEST_F(SkeletonSlotsBones, ACopyKeepsTheAnimationSkinAttachmentsMixesAndPose) {
    const int32_t sprite = AddSkeletonSprite();
    SpriteFrameForAttachment frame(false);
    CSkeletonInstance source(SkeletonOf(sprite));
    source.SetAnimation("run", nullptr);
    source.SetMix("run", "walk", 0.3f);
    source.SetSkin("red");
    ASSERT_TRUE(source.CreateAttachment("badge", frame.Sprite(), 0, 1, 1, 1, 1, 0, 0xFFFFFF, 1));
    // The slot has no attachment in the set-up, so finding the badge there in the copy shows that
    // the created attachment was carried over and put back on its slot.
    source.SetAttachment("empty", "badge", true);
    source.SetAttachment("hand", "claw", false);
    source.SetDrawCollision(true);
    // Mirrored and uneven scales together with a turn make a lost sign, scale or angle show in the
    // bones' matrices.
    source.Pose(4, 30, 40, -2, 1.5f, 25, nullptr, nullptr);

    // Made from no skeleton, so what is checked below has to come through CopyFrom.
    CSkeletonInstance copy(nullptr);
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetAnimationName(0), "run");
    EXPECT_EQ(copy.GetSkinName(), "red");
    EXPECT_EQ(copy.CreatedAttachmentCount(), 1);
    EXPECT_EQ(copy.GetAttachmentName("empty"), "badge");
    EXPECT_EQ(copy.GetAttachmentName("hand"), "claw");
    EXPECT_TRUE(copy.DrawCollision());
    EXPECT_EQ(copy.Direction(), 0);
    ASSERT_EQ(copy.State()->data->mixes.size(), 1u);
    EXPECT_EQ(copy.State()->data->mixes[0].duration, 0.3f);
    EXPECT_EQ(copy.StoredFrame(), 4);
    // The copy is not posed after CopyFrom, so matching world values show that the pose came along
    // with the rest.
    for (const char* name : {"root", "arm", "hand"}) {
        SCOPED_TRACE(name);
        const SkBone* theirs = Bone(source, name);
        const SkBone* ours = Bone(copy, name);
        EXPECT_NEAR(ours->worldX, theirs->worldX, 1e-3f);
        EXPECT_NEAR(ours->worldY, theirs->worldY, 1e-3f);
        EXPECT_NEAR(ours->a, theirs->a, 1e-4f);
        EXPECT_NEAR(ours->d, theirs->d, 1e-4f);
    }
    // The copy's created attachment is its own.
    EXPECT_NE(Slot(copy, "empty")->attachment, Slot(source, "empty")->attachment);
}

} // namespace
