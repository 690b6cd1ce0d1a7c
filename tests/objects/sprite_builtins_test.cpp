/*
 * Calls the sprite built-ins by name through the function table and checks the answer, the
 * sprite's fields, the console text and the boxes of instances that use the sprite. The fixture
 * builds the table anew for each test, since the package format decides which names exist. An
 * instance keeps its bounding box and is marked dirty when the box must be made again. The tests
 * of setters therefore bring a user's box up to date, change the sprite, and compare that user
 * with one placed afterwards; equal boxes mean that the change reached the old user.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/device_texture.h"
#include "assets/textures/page_image.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/draw_registrars.h"
#include "foundation/run/run_settings.h"
#include "game/registrars/game_registrars.h"
#include "objects/collision/bounding_box.h"
#include "objects/instances/instance.h"
#include "script/builtins/builtin_functions.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/gc_checks.h"
#include "support/instance_fixture.h"
#include "support/object_members.h"
#include "support/test_sprites.h"

namespace {

RValue Num(double value) { return RValue_Number(value); }

// A value that is not an array gives an empty list, so a call with the wrong kind of result fails
// the comparison instead of reading a bad pointer. The items are read as reals without a check of
// their kind.
std::vector<double> Numbers(const RValue& value) {
    std::vector<double> numbers;
    if (RValue_Kind(&value) != KIND_ARRAY || value.arr == nullptr) return numbers;
    for (int32_t i = 0; i < value.arr->m_length; ++i) numbers.push_back(value.arr->m_items[i].real);
    return numbers;
}

RValue SettingsValue(CVObjectBase* object) {
    RValue value;
    RValue_InitUndefined(&value);
    RValue_SetObject(&value, object);
    return value;
}

// How an instance uses the sprite under change: as its sprite, or only as its mask beside
// another sprite or beside none.
enum class Use { kSprite, kMaskBesideAnother, kMaskAlone };

const char* UseName(Use use) {
    switch (use) {
        case Use::kSprite: return "sprite user";
        case Use::kMaskBesideAnother: return "mask user beside another sprite";
        case Use::kMaskAlone: return "mask user without a sprite";
    }
    // Reached by a value outside the enumerators. The switch has no default, so a compiler can
    // warn when a new enumerator is not handled.
    return "";
}

// Every user is mirrored at a fractional scale, so that each rule of the box shows in it.
CInstance* PlaceUser(InstanceFixture& world, int32_t object, int32_t id, Use use, int32_t shape, int32_t other) {
    CInstance* instance = world.AddInstance(object, id);
    // An index of -1 means no sprite, so a lone mask user has nothing but its mask to take a shape
    // from. The mask is set for the two mask uses alone; a sprite user keeps the one it was made
    // with.
    instance->SetSpriteIndex(use == Use::kSprite ? shape : use == Use::kMaskBesideAnother ? other : -1);
    if (use != Use::kSprite) instance->SetMaskIndex(shape);
    instance->SetPosition(100, 50);
    // A point 5 to the right of the origin lands 7.5 to the left of it, so both the swap of the
    // edges and the rounding of half pixels come into the box.
    instance->SetImageXScale(-1.5f);
    instance->SetImageYScale(2.0f);
    return instance;
}

std::vector<float> BoxOf(CInstance* instance) {
    // The stored box may be out of date, so it is made current before it is read. This also leaves
    // the dirty flag clear, which the tests rely on when they look for a later change to set it.
    Instance_UpdateBoundingBox(instance);
    return {instance->i_bbox[0], instance->i_bbox[1], instance->i_bbox[2], instance->i_bbox[3]};
}

// The sprite built-ins of both registrars, registered for a package of the newer format (the
// speed names exist only there); each test gets a fresh table and puts the format back.
class SpriteBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        m_newer = RunSettings_NewPackageFormat();
        Register(true);
    }
    void TearDown() override {
        Function_FreeTable();
        RunSettings_SetNewPackageFormat(m_newer);
    }
    static void Register(bool newer) {
        // The order matters: the old table goes first so that no name of the other format stays
        // behind, and the format is set before the registrars run because it decides which names
        // they add.
        Function_FreeTable();
        RunSettings_SetNewPackageFormat(newer);
        RegisterResourceFunctions();
        RegisterGraphicsFunctions();
    }

    // A 32 x 16 sprite of two frames, origin (3, 4), its box set by hand with fractions.
    int32_t AddQueried() {
        const int32_t index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Data(index);
        sprite->m_width = 32;
        sprite->m_height = 16;
        sprite->m_frameCount = 2;
        sprite->m_originX = 3;
        sprite->m_originY = 4;
        sprite->m_bboxMode = 2;
        // The fractions show how the queries cut: 1.7 gives 1 and 30.9 gives 30. The bottom of
        // -0.5 gives 0, where rounding down would give -1, the same answer as for a missing
        // sprite.
        sprite->m_bbox = SpriteBox{1.7f, 2.2f, 30.9f, -0.5f};
        return index;
    }

    TestSprites m_sprites;
    ConsoleCapture m_consoles;
    bool m_newer = false;
};

TEST_F(SpriteBuiltins, QueriesAnswerTheFieldsOrMinusOneWithoutASprite) {
    const int32_t sprite = AddQueried();
    const int32_t skeleton = Sprite_AddEmpty();
    // For this kind sprite_get_number answers 2147483647, the largest signed 32-bit integer, and
    // not the frame count of 3 set below.
    Sprite_Data(skeleton)->m_kind = SPRITE_KIND_SKELETON;
    Sprite_Data(skeleton)->m_frameCount = 3;
    // An index that was valid once and whose sprite is deleted, beside 999 and -5 in the table,
    // which were not given to a sprite here.
    const int32_t gone = Sprite_AddEmpty();
    Sprite_Delete(gone);
    struct Case {
        const char* name;
        int32_t index;
        double expected;
    };
    const Case cases[] = {
        {"sprite_exists", sprite, 1},          {"sprite_exists", gone, 0},           {"sprite_exists", -1, 0},
        {"sprite_get_number", sprite, 2},      {"sprite_get_number", skeleton, 2147483647},
        {"sprite_get_number", gone, -1},       {"sprite_get_width", sprite, 32},     {"sprite_get_height", sprite, 16},
        {"sprite_get_width", 999, -1},         {"sprite_get_height", -5, -1},        {"sprite_get_xoffset", sprite, 3},
        {"sprite_get_yoffset", sprite, 4},     {"sprite_get_xoffset", gone, -1},     {"sprite_get_bbox_mode", sprite, 2},
        {"sprite_get_bbox_mode", gone, -1},    {"sprite_get_bbox_left", sprite, 1},  {"sprite_get_bbox_top", sprite, 2},
        {"sprite_get_bbox_right", sprite, 30}, {"sprite_get_bbox_bottom", sprite, 0}, // cut toward zero, not down
        {"sprite_get_bbox_left", gone, -1},    {"sprite_get_bbox_bottom", gone, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallBuiltinReal(c.name, {Num(c.index)}), c.expected) << c.name << "(" << c.index << ")";
    // These names are registered but answer 0 even for a sprite that exists.
    for (const char* name : {"sprite_set_cache_size", "sprite_set_cache_size_ext", "sprite_get_tpe"})
        EXPECT_EQ(CallBuiltinReal(name, {Num(sprite), Num(4), Num(4)}), 0) << name;

    RValue named = CallBuiltin("sprite_get_name", {Num(sprite)});
    EXPECT_STREQ(RValue_GetText(&named), ("__newsprite" + std::to_string(sprite)).c_str());
    RValue_Free(&named);
    // A missing sprite gives the text "<undefined>" and not an undefined value. The test frees
    // each returned text itself.
    RValue missing = CallBuiltin("sprite_get_name", {Num(gone)});
    EXPECT_STREQ(RValue_GetText(&missing), "<undefined>");
    RValue_Free(&missing);
    EXPECT_EQ(m_consoles.Take(), "") << "queries say nothing about a missing sprite";
}

// The setters: origin, box mode and box, each against what the sprite holds afterwards.
TEST_F(SpriteBuiltins, SettersMoveTheOriginModeAndBoxAsTheModeAllows) {
    struct Case {
        const char* what;
        int32_t startMode;
        bool transparent;
        int32_t frames;
        const char* name;
        std::vector<double> arguments; // after the sprite
        int32_t mode;
        SpriteBox box;
    };
    const SpriteBox start{4, 5, 20, 21};
    // The whole frame of a 32 x 32 sprite is {0, 0, 31, 31}, as right and bottom name the last
    // pixel inside. The row for the same mode starts in mode 1 with a box that mode 1 would not
    // give; the box must survive, which shows that the setter stops when the mode is already set.
    // The offset row in mode 1 starts from the same box but does renew it.
    const Case cases[] = {
        {"mode 1 takes the whole frame", 0, true, 1, "sprite_set_bbox_mode", {1}, 1, {0, 0, 31, 31}},
        {"an opaque sprite's mode 0 box is the whole frame", 2, false, 1, "sprite_set_bbox_mode", {0}, 0, {0, 0, 31, 31}},
        {"a transparent sprite's mode 0 box stays", 2, true, 1, "sprite_set_bbox_mode", {0}, 0, start},
        {"no frames, no box", 0, true, 0, "sprite_set_bbox_mode", {1}, 1, {0, 0, 0, 0}},
        {"mode 2 keeps the box", 0, true, 1, "sprite_set_bbox_mode", {2}, 2, start},
        {"an unknown mode changes nothing", 1, true, 1, "sprite_set_bbox_mode", {3}, 1, start},
        {"a negative mode changes nothing", 1, true, 1, "sprite_set_bbox_mode", {-1}, 1, start},
        {"the same mode runs nothing again", 1, true, 1, "sprite_set_bbox_mode", {1}, 1, start},
        {"the box in mode 0 changes nothing", 0, true, 1, "sprite_set_bbox", {1, 2, 3, 4}, 0, start},
        {"the box in mode 1 changes nothing", 1, true, 1, "sprite_set_bbox", {1, 2, 3, 4}, 1, start},
        {"the box in mode 2 is taken", 2, true, 1, "sprite_set_bbox", {1.5, 2, 3, 4.25}, 2, {1.5f, 2, 3, 4.25f}},
        {"an offset in mode 1 renews the box", 1, true, 1, "sprite_set_offset", {16, 16}, 1, {0, 0, 31, 31}},
        {"an offset in mode 2 leaves it", 2, true, 1, "sprite_set_offset", {16, 16}, 2, start},
    };
    for (const Case& c : cases) {
        const int32_t index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Data(index);
        sprite->m_width = sprite->m_height = 32;
        sprite->m_frameCount = c.frames;
        // Written directly, past the setters, so the mode and the box can disagree at the start,
        // as some rows need.
        sprite->m_bboxMode = c.startMode;
        sprite->m_transparent = c.transparent;
        sprite->m_bbox = start;
        std::vector<RValue> arguments{Num(index)};
        for (double value : c.arguments) arguments.push_back(Num(value));
        CallBuiltin(c.name, arguments);
        EXPECT_EQ(sprite->m_bboxMode, c.mode) << c.what;
        // Compared as lists so that a failure prints the four numbers. The comparison is exact,
        // which works because 1.5 and 4.25 have exact float values.
        EXPECT_EQ(std::vector<float>({sprite->m_bbox.left, sprite->m_bbox.top, sprite->m_bbox.right, sprite->m_bbox.bottom}),
                  std::vector<float>({c.box.left, c.box.top, c.box.right, c.box.bottom}))
            << c.what;
    }
    // Unknown modes and boxes refused by the mode are passed over without a message.
    EXPECT_EQ(m_consoles.Take(), "");
}

TEST_F(SpriteBuiltins, AnOffsetMovesTheOriginAndTheRadiusAndMarksTheInstances) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_user");
    // Two sprites of the same shape, so that the sprite index alone tells the user from the
    // bystander.
    const int32_t index = m_sprites.AddBox(32, 16, 0, 0, 31, 15, 0, 0);
    const int32_t other = m_sprites.AddBox(32, 16, 0, 0, 31, 15, 0, 0);
    CInstance* user = world.AddInstance(object, 100001);
    user->SetSpriteIndex(index);
    CInstance* bystander = world.AddInstance(object, 100002);
    bystander->SetSpriteIndex(other);
    // Both boxes are made current first, so a dirty flag seen after the call was set by the call.
    Instance_UpdateBoundingBox(user);
    Instance_UpdateBoundingBox(bystander);
    // The new origin lies outside the 32 x 16 frame, at its right edge and above its top, and is
    // stored without being clamped.
    CallBuiltin("sprite_set_offset", {Num(index), Num(32), Num(-8)});
    const CSprite* sprite = Sprite_Data(index);
    EXPECT_EQ(sprite->m_originX, 32);
    EXPECT_EQ(sprite->m_originY, -8);
    // The radius depends on the origin as well as on the size, so it has to be worked out again
    // with the new origin.
    EXPECT_EQ(sprite->m_boundingRadius, Sprite_BoundingRadius(32, 16, 32, -8));
    EXPECT_NE(user->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u) << "the user's box is to be made again";
    EXPECT_EQ(bystander->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u) << "another sprite's user is left alone";
    CallBuiltin("sprite_set_offset", {Num(other + 50), Num(1), Num(1)});
    EXPECT_EQ(m_consoles.Take(), "") << "a missing sprite is passed over";
}

// After a setter of a loaded sprite each user's box is what a user placed afresh gets, whether the
// sprite is the user's sprite or only its mask.
TEST_F(SpriteBuiltins, SettersRenewTheBoxOfEveryUserOfTheSprite) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_user");
    const int32_t other = m_sprites.AddBox(8, 8, 0, 0, 7, 7, 0, 0);
    struct Case {
        const char* name;
        int32_t startMode;
        std::vector<double> arguments; // after the sprite
    };
    // The start modes let each call take effect: sprite_set_bbox is ignored outside mode 2, and
    // sprite_set_bbox_mode does nothing when the mode is already set.
    const Case cases[] = {
        {"sprite_set_offset", 0, {10, 2}},
        {"sprite_set_bbox_mode", 0, {1}},
        {"sprite_set_bbox", 2, {5, 1, 9, 14}},
        {"sprite_collision_mask", 0, {0, 2, 1, 2, 9, 11, 1}}, // a box mask over a rectangle
    };
    // Counts on through both loops, so that each instance placed in the shared world has an id of
    // its own.
    int32_t id = 100001;
    for (const Case& c : cases)
        for (Use use : {Use::kSprite, Use::kMaskBesideAnother, Use::kMaskAlone}) {
            // A new sprite for each pass, because the call under test changes it and the next use
            // must start from the same shape.
            const int32_t shape = m_sprites.AddBox(32, 16, 2, 3, 20, 12, 4, 5);
            Sprite_Data(shape)->m_bboxMode = c.startMode;
            CInstance* user = PlaceUser(world, object, id++, use, shape, other);
            // Besides giving the value to compare with, this makes the user's box current, so that
            // it takes the change itself to have the box made again.
            const std::vector<float> before = BoxOf(user);
            std::vector<RValue> arguments{Num(shape)};
            for (double value : c.arguments) arguments.push_back(Num(value));
            CallBuiltin(c.name, arguments);
            // Placed after the change, so its box is worked out from the sprite as it now is.
            CInstance* fresh = PlaceUser(world, object, id++, use, shape, other);
            // Guards the next check: if the change left the box as it was, a user whose box was
            // not renewed would pass as well.
            ASSERT_NE(BoxOf(fresh), before) << c.name << " moves the box";
            EXPECT_EQ(BoxOf(user), BoxOf(fresh)) << c.name << ", " << UseName(use);
        }
    EXPECT_EQ(m_consoles.Take(), "");
}

// Enabled nine-slice settings make the box of an instance whose shape sprite holds them (the insets
// keep their size at any scale), and attached settings, even disabled ones, round a mirrored box
// by their own rule. Each change of that kind leaves the users' boxes as users placed afresh get
// them; the tile modes, and the insets of disabled settings, make no box and mark none.
TEST_F(SpriteBuiltins, NineSliceChangesRenewTheBoxesOfTheirSpritesUsers) {
    TestGameRoots();
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_sliced");
    const int32_t other = m_sprites.AddBox(8, 8, 0, 0, 7, 7, 0, 0);
    using Change = std::function<void(int32_t shape, CNineSliceData* settings)>;
    struct Case {
        const char* what;
        bool attached, enabled; // the settings before the change
        Change change;
        // Whether the change must mark the user dirty and also give it a different box.
        bool moves;
    };
    // The sprite_get_nineslice row shows that a query can change the sprite: it attaches defaults,
    // so the users' boxes must be renewed although nothing was set. The two inset rows make the
    // same write, top from 8 to 2, and differ just in whether the settings are enabled.
    const Case cases[] = {
        {"sprite_set_nineslice attaches enabled settings", false, true,
         [](int32_t shape, CNineSliceData* settings) {
             CallBuiltin("sprite_set_nineslice", {Num(shape), SettingsValue(settings)});
         },
         true},
        {"sprite_set_nineslice with -1 detaches them", true, true,
         [](int32_t shape, CNineSliceData*) { CallBuiltin("sprite_set_nineslice", {Num(shape), Num(-1)}); }, true},
        {"sprite_get_nineslice attaches disabled defaults", false, false,
         [](int32_t shape, CNineSliceData*) { CallBuiltin("sprite_get_nineslice", {Num(shape)}); }, true},
        {"an inset of enabled settings", true, true,
         [](int32_t, CNineSliceData* settings) { WriteMember(settings, "top", Num(2)); }, true},
        {"switching them on", true, false,
         [](int32_t, CNineSliceData* settings) { WriteMember(settings, "enabled", Num(1)); }, true},
        {"switching them off", true, true,
         [](int32_t, CNineSliceData* settings) { WriteMember(settings, "enabled", Num(0)); }, true},
        {"a tile mode", true, true,
         [](int32_t, CNineSliceData* settings) { WriteMember(settings, "tilemode", Num(2), 4); }, false},
        {"an inset of disabled settings", true, false,
         [](int32_t, CNineSliceData* settings) { WriteMember(settings, "top", Num(2)); }, false},
    };
    int32_t id = 100001;
    for (const Case& c : cases)
        for (Use use : {Use::kSprite, Use::kMaskBesideAnother}) {
            const int32_t shape = m_sprites.AddBox(32, 32, 3, 3, 27, 27, 0, 0);
            const RValue made = CallBuiltin("sprite_nineslice_create", {});
            auto* settings = static_cast<CNineSliceData*>(made.obj);
            // Plain field writes are enough here, as the settings are not attached yet and the
            // sprite has no user to mark. The changes under test go through WriteMember or a
            // built-in instead.
            settings->m_left = settings->m_top = settings->m_right = settings->m_bottom = 8;
            settings->m_enabled = c.enabled;
            if (c.attached) Sprite_Data(shape)->SetNineSlice(settings);
            CInstance* user = PlaceUser(world, object, id++, use, shape, other);
            const std::vector<float> before = BoxOf(user);
            c.change(shape, settings);
            // Read before BoxOf(user) below, which makes the box current and so would hide whether
            // the change had marked it.
            EXPECT_EQ((user->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0, c.moves) << c.what << ", " << UseName(use);
            CInstance* fresh = PlaceUser(world, object, id++, use, shape, other);
            if (c.moves) {
                ASSERT_NE(BoxOf(fresh), before) << c.what << " moves the box";
            }
            // Checked for the changes that move nothing too: leaving a user unmarked is right
            // there because a fresh one gets the same box.
            EXPECT_EQ(BoxOf(user), BoxOf(fresh)) << c.what << ", " << UseName(use);
        }
    EXPECT_EQ(m_consoles.Take(), "");
}

TEST_F(SpriteBuiltins, SpeedsComeFromTheSpriteAndExistOnlyInTheNewerFormat) {
    const int32_t index = Sprite_AddEmpty();
    EXPECT_EQ(CallBuiltinReal("sprite_get_speed", {Num(index)}), 30) << "a sprite made at run time";
    EXPECT_EQ(CallBuiltinReal("sprite_get_speed_type", {Num(index)}), 0);
    CallBuiltin("sprite_set_speed", {Num(index), Num(12.5), Num(1)});
    EXPECT_EQ(CallBuiltinReal("sprite_get_speed", {Num(index)}), 12.5);
    EXPECT_EQ(CallBuiltinReal("sprite_get_speed_type", {Num(index)}), 1);
    EXPECT_EQ(m_consoles.Take(), "");

    const int32_t missing = index + 7;
    const std::string line = "Sprite id " + std::to_string(missing) + " not found\n";
    EXPECT_EQ(CallBuiltinReal("sprite_get_speed", {Num(missing)}), -1);
    // Take returns the output and empties it, so each of the three calls has to print the line
    // afresh. The speed built-ins report a missing sprite, unlike the size and origin queries,
    // though the getters answer -1 just the same.
    EXPECT_EQ(m_consoles.Take(), line);
    EXPECT_EQ(CallBuiltinReal("sprite_get_speed_type", {Num(missing)}), -1);
    EXPECT_EQ(m_consoles.Take(), line);
    CallBuiltin("sprite_set_speed", {Num(missing), Num(5), Num(0)});
    EXPECT_EQ(m_consoles.Take(), line);

    Register(false);
    // Function_Find needs a place to put what it finds; the test looks at its return value alone.
    int32_t found;
    for (const char* name : {"sprite_set_speed", "sprite_get_speed_type", "sprite_get_speed"})
        EXPECT_FALSE(Function_Find(name, &found)) << name << " in the older format";
    // Shows that the table was filled, so the three names are missing because of the format and
    // not because nothing was registered.
    EXPECT_TRUE(Function_Find("sprite_get_width", &found));
}

// A sprite whose two frames lie on a 64 x 32 page, beside one made at run time without pages.
TEST_F(SpriteBuiltins, UVsAreThePageRectangleOfTheFrame) {
    InstanceFixture world;
    const int32_t texture = Texture_Register(DeviceTexture_CreateCpu(64, 32, kDeviceFormatRGBA8), 64, 32);
    // A negative index would mean that the texture was not registered, and both page entries below
    // store the index.
    ASSERT_GE(texture, 0);
    TPageEntry entries[2] = {
        {8, 4, 16, 8, 2, 1, 16, 8, 20, 10, static_cast<int16_t>(texture)},
        {32, 0, 30, 32, 0, 0, 32, 16, 30, 16, static_cast<int16_t>(texture)},
    };
    const int32_t paged = Sprite_AddEmpty();
    Sprite_Data(paged)->m_frames = new TPageEntry*[2]{&entries[0], &entries[1]}; // the sprite frees the list
    Sprite_Data(paged)->m_frameCount = 2;
    const int32_t added = Sprite_AddEmpty();
    Sprite_Data(added)->m_frameCount = 1;

    CInstance* self = world.AddInstance(world.AddObject("obj_uvs"), 100001);
    self->SetSpriteIndex(paged);
    // The whole part, 1, picks the frame, so asking for frame -1 with this instance must give the
    // second frame's numbers.
    self->ImageIndex() = 1.75f;
    // The start is the page position over the texture size, 8 / 64 and 4 / 32. The end adds the
    // entry's seventh and eighth numbers: (8 + 16) / 64 and (4 + 8) / 32, both 0.375. Then come
    // the trim offsets 2 and 1, and last the third and fourth numbers over the ninth and tenth, 16
    // / 20 and 8 / 10.
    const std::vector<double> first{0.125, 0.125, 0.375, 0.375, 2, 1, 0.8, 0.8};
    // Here the entry's two pairs of sizes differ, which tells the rules apart. The end uses 32 and
    // 16: (32 + 32) / 64 = 1 and (0 + 16) / 32 = 0.5. The last two use 30 and 32, over 30 and 16,
    // which gives 1 and 2.
    const std::vector<double> second{0.5, 0, 1, 0.5, 0, 0, 1, 2};
    // A sprite with no page entries answers with a whole texture, no offset and no trimming.
    const std::vector<double> whole{0, 0, 1, 1, 0, 0, 1, 1};
    struct Case {
        const char* what;
        int32_t sprite;
        int32_t frame;
        CInstance* self;
        std::vector<double> expected;
    };
    // With two frames, frame 4 wraps to 4 mod 2 = 0. The row with frame -1 is the one that passes
    // a self, since the frame then comes from the calling instance.
    const Case cases[] = {
        {"first frame", paged, 0, nullptr, first},
        {"second frame", paged, 1, nullptr, second},
        {"a frame past the count wraps", paged, 4, nullptr, first},
        {"a negative frame inside an event is the instance's", paged, -1, self, second},
        {"a sprite made at run time", added, 0, nullptr, whole},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Numbers(CallBuiltin("sprite_get_uvs", {Num(c.sprite), Num(c.frame)}, c.self)), c.expected) << c.what;

    // The kind is switched after the cases above, because from here on the built-in raises an
    // error for this sprite instead of returning an array.
    Sprite_Data(paged)->m_kind = SPRITE_KIND_VECTOR;
    EXPECT_EQ(CallBuiltinError("sprite_get_uvs", {Num(paged), Num(0)}), "sprite_get_uvs: not supported for vector sprites");
    EXPECT_EQ(CallBuiltinError("sprite_get_uvs", {Num(added + 1), Num(0)}), "Trying to get texture from non-existing sprite.");
    // The test registered this texture itself, so it also frees it, after the last call that uses
    // the sprite's pages.
    Texture_Free(texture);
}

} // namespace
