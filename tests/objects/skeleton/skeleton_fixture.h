#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assets/skeleton/animation_state.h"
#include "assets/skeleton/skeleton.h"
#include "assets/skeleton/skeleton_payload.h"
#include "assets/skeleton/skeleton_sprite.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "objects/skeleton/skeleton_instance.h"
#include "support/console_capture.h"
#include "support/test_sprites.h"

// An arm on a root with a hand at its end; a default skin and a "red" one; "walk" lasts one
// second and keys events, "run" a quarter, "blink" 0.0390625 s, "still" nothing.
inline const char kArmAtlas[] = "arm.png\nsize: 32, 32\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none\n"
                                "torso\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n"
                                "fist\n  rotate: false\n  xy: 8, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n"
                                "open\n  rotate: false\n  xy: 12, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n"
                                "claw\n  rotate: false\n  xy: 16, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n";

inline const char kArmSkeleton[] = R"({"skeleton": {"spine": "3.8.99"},
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "length": 5},
            {"name": "hand", "parent": "arm", "x": 5, "rotation": 90}],
  "slots": [{"name": "body", "bone": "root", "attachment": "torso"}, {"name": "hand", "bone": "hand", "attachment": "fist"},
            {"name": "empty", "bone": "arm"}],
  "skins": [{"name": "default", "attachments": {"body": {"torso": {"width": 8, "height": 8}},
                                                 "hand": {"fist": {"width": 4, "height": 4}, "open": {"width": 4, "height": 4}}}},
            {"name": "red", "attachments": {"hand": {"claw": {"width": 4, "height": 4}}}}],
  "events": {"step": {"int": 1, "float": 0.5, "string": "dflt"}, "land": {}},
  "animations": {
    "walk": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}},
             "events": [{"time": 0.5, "name": "step", "int": 3, "float": 1.5, "string": "left"},
                        {"time": 0.75, "name": "step"}, {"time": 0.875, "name": "land"}]},
    "run": {"bones": {"arm": {"translate": [{"time": 0, "x": 0}, {"time": 0.25, "x": 4}]}}},
    "blink": {"bones": {"hand": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.0390625, "angle": 10}]}}},
    "still": {}
  }})";

// The arm skeleton with two bounding-box triangles on its root: "boxA" (0, 0), (4, 0), (0, 4) and
// "boxB" (10, 10), (14, 10), (10, 14).
inline std::string BoxedArmSkeleton() {
    std::string json = kArmSkeleton;
    const std::string slots = R"("slots": [)";
    json.replace(json.find(slots), slots.size(),
                 R"("slots": [{"name": "boxA", "bone": "root", "attachment": "boxA"},
                              {"name": "boxB", "bone": "root", "attachment": "boxB"}, )");
    const std::string skin = R"("attachments": {)";
    json.replace(
        json.find(skin), skin.size(),
        R"("attachments": {"boxA": {"boxA": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 4, 0, 0, 4]}},
                                    "boxB": {"boxB": {"type": "boundingbox", "vertexCount": 3, "vertices": [10, 10, 14, 10, 10, 14]}}, )");
    return json;
}

// A bitmap sprite of one frame on a page texture of its own (registered without pixels), which
// created attachments can show: the frame's page entry is `entry` with that texture. The sprite is
// the entry's frame size (named `name` when given) and goes with the sprite table; the texture
// goes with this.
class FramedBitmapSprite {
public:
    FramedBitmapSprite(int32_t pageWidth, int32_t pageHeight, const TPageEntry& entry,
                       const char* name = nullptr)
        : m_texture(Texture_Register(nullptr, pageWidth, pageHeight)), m_entry(entry) {
        m_entry.texture = static_cast<int16_t>(m_texture);
        m_index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Data(m_index);
        sprite->m_frameCount = 1;
        sprite->m_width = entry.frameWidth;
        sprite->m_height = entry.frameHeight;
        if (name != nullptr) sprite->m_name = name;
        m_frames[0] = &m_entry;
        sprite->m_frames = m_frames;
    }
    ~FramedBitmapSprite() {
        if (CSprite* sprite = Sprite_Data(m_index)) sprite->m_frames = nullptr;
        Texture_Free(m_texture);
    }
    FramedBitmapSprite(const FramedBitmapSprite&) = delete;
    FramedBitmapSprite& operator=(const FramedBitmapSprite&) = delete;

    int32_t Index() const { return m_index; }
    const CSprite* Sprite() const { return Sprite_Data(m_index); }
    int32_t Texture() const { return m_texture; }

private:
    int32_t m_texture;
    TPageEntry m_entry;
    TPageEntry* m_frames[1] = {};
    int32_t m_index = -1;
};

// A skeleton sprite in the sprite table of the texts (playing at 30 frames a second by its own
// speed), read as a package would give them (scrambled); without data when `withData` is false.
inline int32_t AddTestSkeletonSprite(bool withData = true, const std::string& json = kArmSkeleton) {
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Data(index);
    sprite->m_kind = SPRITE_KIND_SKELETON;
    sprite->m_frameCount = 0x7FFFFFFF;
    sprite->m_playbackSpeed = 30.0f;
    sprite->m_playbackSpeedType = 0;
    if (!withData) return index;
    std::vector<uint8_t> text(json.begin(), json.end());
    std::vector<uint8_t> atlas(kArmAtlas, kArmAtlas + std::strlen(kArmAtlas));
    SkeletonText_Scramble(text.data(), text.size());
    SkeletonText_Scramble(atlas.data(), atlas.size());
    // The page image has no file here, which the load says on the console.
    const ConsoleCapture quiet;
    sprite->m_skeleton = new CSkeletonSprite();
    EXPECT_TRUE(sprite->m_skeleton->LoadPages(text.data(), static_cast<int32_t>(text.size()), atlas.data(),
                                              static_cast<int32_t>(atlas.size()), {}));
    return index;
}

// Skeleton sprites in the sprite table, read from the texts above as a package would give them
// (scrambled), in a game of the newer package format at 30 frames a second; the format, the
// game speed and the sprite table are put back afterwards.
class SkeletonFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_newer = RunSettings_NewPackageFormat();
        m_timer = GameSpeedTimer;
        RunSettings_SetNewPackageFormat(true);
        FrameTimer_SetFPS(&GameSpeedTimer, 30.0);
    }
    void TearDown() override {
        GameSpeedTimer = m_timer;
        RunSettings_SetNewPackageFormat(m_newer);
    }

    int32_t AddSkeletonSprite(bool withData = true, const std::string& json = kArmSkeleton) {
        return AddTestSkeletonSprite(withData, json);
    }

    const CSkeletonSprite* SkeletonOf(int32_t sprite) { return Sprite_Data(sprite)->m_skeleton; }

    static float TrackTime(const CSkeletonInstance& skeleton, int32_t track = 0) {
        const SkTrackEntry* entry = SkAnimationState_GetCurrent(skeleton.State(), track);
        return entry != nullptr ? entry->trackTime : -1.0f;
    }
    static SkBone* Bone(const CSkeletonInstance& skeleton, const char* name) {
        return SkSkeleton_FindBone(skeleton.Skeleton(), name);
    }
    static SkSlot* Slot(const CSkeletonInstance& skeleton, const char* name) {
        return SkSkeleton_FindSlot(skeleton.Skeleton(), name);
    }

    ConsoleCapture m_consoles;
    TestSprites m_sprites;
    bool m_newer = false;
    CFrameTimer m_timer{};
};
