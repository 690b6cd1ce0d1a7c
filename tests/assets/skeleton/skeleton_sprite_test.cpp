/*
 * Loads skeleton sprites by three routes, a built package, a raw payload in memory and files in
 * the bundle or save area, and checks what they leave behind. The package tests write the JSON,
 * atlas and page image to a temporary directory, build a package from a text source and load it,
 * then read the sprites, textures and groups through global lookups. Those lookups see what the
 * fixture loaded, so they come after a successful load. Damaged skeletons are checked twice, in
 * the sprite and in the text that reaches the error console and the runtime's last error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "assets/skeleton/atlas.h"
#include "assets/skeleton/sk_runtime.h"
#include "assets/skeleton/skeleton_data.h"
#include "assets/skeleton/skeleton_payload.h"
#include "assets/skeleton/skeleton_sprite.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_groups.h"
#include "assets/textures/texture_pages.h"
#include "assets/textures/texture_table.h"
#include "assets/skeleton/skeleton_errors.h"
#include "packbuilder/png_page.h"
#include "packbuilder/source.h"
#include "support/file_area_tree.h"
#include "support/package_fixture.h"
#include "support/temp_directory.h"

namespace {

// Two pages: the head on the first, the body on the second.
const char kHeroAtlas[] = "hero.png\nsize: 16, 16\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none\n"
                      "head\n  rotate: false\n  xy: 2, 3\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n"
                      "\nhero2.png\nsize: 8, 4\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none\n"
                      "body\n  rotate: false\n  xy: 0, 0\n  size: 8, 4\n  orig: 8, 4\n  offset: 0, 0\n  index: -1\n";

// The tests count on two bones, two skins and two animations here; "idle" has no keys and still
// counts as an animation. The attachments "body" and "head" bear the names of the atlas regions
// above, so a rename has to be made in both texts.
const char kHeroSkeleton[] = R"({"skeleton": {"hash": "h", "spine": "3.8.99", "width": 8, "height": 12},
  "bones": [{"name": "root"}, {"name": "neck", "parent": "root", "y": 4}],
  "slots": [{"name": "body", "bone": "root", "attachment": "body"}, {"name": "head", "bone": "neck", "attachment": "head"}],
  "skins": [{"name": "default", "attachments": {"body": {"body": {"width": 8, "height": 4}},
                                                 "head": {"head": {"width": 8, "height": 8}}}},
            {"name": "red", "attachments": {"head": {"head": {"width": 8, "height": 8}}}}],
  "animations": {"walk": {"bones": {"neck": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 30}]}}},
                 "idle": {}}})";

// Binary mode keeps the PNG bytes and line ends unchanged on every platform. The stream closes
// when the function returns, so the file is complete before a builder or loader opens it.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Returns the image as a string so that it can go to the same writers as the texts; building it
// from a byte range keeps the zero bytes a C string would stop at. The check is an EXPECT because
// a fatal gtest assertion can't be used in a function that returns a value.
std::string PngFile(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_TRUE(packbuilder::EncodeSolidPng(width, height, 0xFF00FF00u, true, &png, &error)) << error;
    return std::string(png.begin(), png.end());
}

// The runtime's hooks as the floor hooks install them, dropped afterwards.
class SkeletonSpriteTest : public testing::Test {
protected:
    void SetUp() override { SkeletonSprite_InstallHooks(); }
    void TearDown() override { SkeletonRuntime_Reset(); }

    // A package of one skeleton sprite per body (the lines inside its section), its files in `dir`.
    packbuilder::BuildResult Build(const TempDirectory& dir, const std::vector<std::string>& bodies) {
        WriteFile(dir.File("hero.json"), kHeroSkeleton);
        WriteFile(dir.File("hero.atlas"), kHeroAtlas);
        WriteFile(dir.File("hero.png"), PngFile(16, 16));
        std::string source = "gen8 {\n version 17\n name \"Skel\"\n}\n";
        // Body i becomes sprite index i, named spr_i; the tests look sprites up by that index and
        // expect the name in error messages. Each body must end in a line break, since the closing
        // brace follows it directly.
        for (size_t i = 0; i < bodies.size(); ++i)
            source += "sprite spr_" + std::to_string(i) + " {\n form versioned\n kind 2\n" + bodies[i] + "}\n";
        WriteFile(dir.File("skel.kpk"), source);
        return packbuilder::BuildFromFile(dir.File("skel.kpk"));
    }
};

TEST(SkeletonPayloadText, ScramblingChangesEveryByteAndIsUndone) {
    std::vector<uint8_t> text(600);
    // The cast wraps at 256, so byte 37 is 259 - 256 = 3. As 7 is odd, any 256 bytes in a row hold
    // each value once, and 600 bytes go round more than twice.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> scrambled = text;
    SkeletonText_Scramble(scrambled.data(), scrambled.size());
    for (size_t i = 0; i < text.size(); ++i) EXPECT_NE(scrambled[i], text[i]) << "byte " << i << " kept as it was";
    SkeletonText_Descramble(scrambled.data(), scrambled.size());
    EXPECT_EQ(scrambled, text);
}

TEST_F(SkeletonSpriteTest, PackageSkeletonsOfOneAndOfTwoPages) {
    TempDirectory dir;
    const packbuilder::BuildResult built =
        Build(dir, {" version 1\n skeleton_json \"hero.json\"\n skeleton_atlas \"hero.atlas\"\n skeleton_page \"hero.png\"\n",
                    " version 3\n skeleton_json \"hero.json\"\n skeleton_atlas \"hero.atlas\"\n"
                    " skeleton_page \"hero.png\"\n skeleton_page_colour 8 4 0xFF0000FF\n"});
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    // A package loads even when one of its skeletons is refused, so a successful load alone does
    // not show that these two were read.
    EXPECT_EQ(fixture.Consoles().Error().find("Spine Error Detected"), std::string::npos) << fixture.Consoles().Error();

    // One page image serves both pages of version 1; version 3 has one each.
    struct Case {
        int32_t sprite;
        int32_t secondWidth, secondHeight;
        bool sharedImage;
    };
    // Sprite 0 is the version 1 body: its second page measures 16 by 16, like the image it was
    // given, although the atlas text says 8 by 4. Sprite 1 gets its second page from the 8 by 4
    // colour.
    const Case cases[] = {{0, 16, 16, true}, {1, 8, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        CSprite* sprite = Sprite_Data(c.sprite);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->m_kind, SPRITE_KIND_SKELETON);
        EXPECT_EQ(sprite->m_frameCount, 2147483647);
        ASSERT_NE(sprite->m_skeleton, nullptr);
        const CSkeletonSprite& skeleton = *sprite->m_skeleton;
        EXPECT_TRUE(skeleton.IsComplete());
        EXPECT_FALSE(skeleton.IsPremultiplied());
        ASSERT_EQ(skeleton.GetAtlasPageCount(), 2);
        const int32_t first = skeleton.GetAtlasTexture(0);
        const int32_t second = skeleton.GetAtlasTexture(1);
        EXPECT_NE(first, second) << "each page is a texture of its own";
        // With two pages, -3 and 2 are both out of range, and both fall back to the first page's
        // texture.
        EXPECT_EQ(skeleton.GetAtlasTexture(-3), first);
        EXPECT_EQ(skeleton.GetAtlasTexture(2), first);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(Texture_GetSize(first, &width, &height));
        EXPECT_EQ(width, 16);
        EXPECT_EQ(height, 16);
        ASSERT_TRUE(Texture_GetSize(second, &width, &height));
        EXPECT_EQ(width, c.secondWidth);
        EXPECT_EQ(height, c.secondHeight);
        // The atlas page carries the size of the image it got, not the size in the atlas text: 16
        // for sprite 0, where the text says 8.
        EXPECT_EQ(skeleton.Atlas()->pages[1]->width, c.secondWidth);
        // The texts were descrambled: the data holds the JSON's bones, skins and animations.
        const SkSkeletonData* data = skeleton.Data();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->bones.size(), 2u);
        EXPECT_EQ(data->skins.size(), 2u);
        ASSERT_EQ(data->animations.size(), 2u);
        EXPECT_NE(SkSkeletonData_FindAnimation(data, "walk"), nullptr);
    }

    // Clearing a sprite frees its page textures.
    CSprite* two = Sprite_Data(1);
    // The ids are copied first because Clear drops the skeleton, after which there is nothing left
    // to ask for them.
    const int32_t pages[2] = {two->m_skeleton->GetAtlasTexture(0), two->m_skeleton->GetAtlasTexture(1)};
    two->Clear();
    EXPECT_EQ(two->m_skeleton, nullptr);
    EXPECT_FALSE(Texture_Exists(pages[0]));
    EXPECT_FALSE(Texture_Exists(pages[1]));
}

TEST_F(SkeletonSpriteTest, AGroupHoldsItsSkeletonsAtlasPagesAfterItsPages) {
    TempDirectory dir;
    const std::string texts = " skeleton_json \"hero.json\"\n skeleton_atlas \"hero.atlas\"\n skeleton_page \"hero.png\"\n";
    WriteFile(dir.File("hero.json"), kHeroSkeleton);
    WriteFile(dir.File("hero.atlas"), kHeroAtlas);
    WriteFile(dir.File("hero.png"), PngFile(16, 16));
    // The source is written out here because Build makes only sprites, while this test needs pages
    // and a group too. The group names skeleton 1, which is refused for its version 9, before
    // skeleton 0, so the refused one must be passed over without leaving a gap: three pages plus
    // the two atlas pages of sprite 0 make five textures.
    WriteFile(dir.File("skel.kpk"), "gen8 {\n version 17\n name \"Skel\"\n}\n"
                                    "textures {\n page raw 4 4\n page raw 4 4\n page raw 4 4\n}\n"
                                    "sprite spr_hero {\n form versioned\n kind 2\n version 3\n" + texts +
                                    " skeleton_page_colour 8 4 0xFF0000FF\n}\n"
                                    "sprite spr_bad {\n form versioned\n kind 2\n version 3\n skeleton_version 9\n" +
                                    texts + "}\n"
                                    // The groups come after the sprites, as they are read after them.
                                    "texture_groups {\n group \"Default\" pages 0 1 2 skeletons 1 0\n}\n");
    const packbuilder::BuildResult built = packbuilder::BuildFromFile(dir.File("skel.kpk"));
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    const TextureGroup* group = TextureGroup_FindByName("Default");
    ASSERT_NE(group, nullptr);
    // Sprite 1 has no skeleton and adds nothing.
    ASSERT_EQ(group->textureCount, 5);
    // This count covers the group's own pages alone; the atlas textures follow from index 3.
    EXPECT_EQ(group->pageListCount, 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(group->textures[i], TexturePages_Id(i));
    const CSkeletonSprite* skeleton = Sprite_Data(0)->m_skeleton;
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(group->textures[3], skeleton->GetAtlasTexture(0));
    EXPECT_EQ(group->textures[4], skeleton->GetAtlasTexture(1));
    EXPECT_EQ(TextureGroup_FindByTexture(skeleton->GetAtlasTexture(1)), group);
}

TEST_F(SkeletonSpriteTest, DamagedPayloadsLeaveTheSpriteWithoutASkeleton) {
    struct Case {
        const char* what;
        std::string body;
        // An empty reason is found at any position, so such a case checks only that an error was
        // reported, not its wording.
        const char* reason; // in the runtime's last error
    };
    const std::string texts = " skeleton_json \"hero.json\"\n skeleton_atlas \"hero.atlas\"\n skeleton_page \"hero.png\"\n";
    // The length word 0xFFFFFFF0 is -16 when read as a signed 32-bit number, so it tests the lower
    // bound where 99999999 tests the upper one.
    const Case cases[] = {
        {"a JSON length past the package", " version 1\n skeleton_json_length_word 99999999\n" + texts,
         "texts run past the package"},
        {"a negative JSON length", " version 3\n skeleton_json_length_word 0xFFFFFFF0\n" + texts,
         "texts run past the package"},
        {"a version above 3", " version 3\n skeleton_version 4\n" + texts, "version 4 is not one"},
        {"a JSON that fails", " version 3\n skeleton_json \"broken.json\"\n skeleton_atlas \"hero.atlas\"\n"
                              " skeleton_page \"hero.png\"\n", ""},
        {"an atlas that fails", " version 3\n skeleton_json \"hero.json\"\n skeleton_atlas \"broken.atlas\"\n"
                                " skeleton_page \"hero.png\"\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        // The slot names a bone "none" that the file doesn't define.
        WriteFile(dir.File("broken.json"), "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"none\"}]}");
        // The region starts at 40, 40, outside its 16 by 16 page.
        WriteFile(dir.File("broken.atlas"), "hero.png\nsize: 16, 16\nhead\n  xy: 40, 40\n  size: 8, 8\n");
        // The damaged body comes first, so the good sprite behind it shows that reading goes on at
        // the right place.
        const packbuilder::BuildResult built = Build(dir, {c.body, " version 3\n" + texts});
        ASSERT_TRUE(built.Ok()) << built.error;
        PackageFixture fixture(built.bytes);
        // Taken before the load, so that only errors raised by this package count.
        const int32_t errors = SkeletonRuntime_ErrorCount();
        ASSERT_TRUE(fixture.Load()) << "a skeleton's damage is no damage of the package";
        EXPECT_GT(SkeletonRuntime_ErrorCount(), errors);
        CSprite* sprite = Sprite_Data(0);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->m_skeleton, nullptr);
        EXPECT_EQ(sprite->m_frameCount, 2147483647);
        // With its line break each of these lines is 78 characters, which is why the check after
        // the message takes 2 * 78.
        const std::string line(77, '!');
        const std::string error = fixture.Consoles().Error();
        const size_t at = error.find("Spine Error Detected: spr_0 - ");
        ASSERT_NE(at, std::string::npos) << error;
        EXPECT_NE(error.find(line + "\n" + line + "\nSpine Error Detected: spr_0 - "), std::string::npos) << error;
        const size_t end = error.find('\n', at);
        EXPECT_EQ(error.substr(end + 1, 2 * 78), line + "\n" + line + "\n");
        EXPECT_NE(error.find(c.reason, at), std::string::npos) << error;
        // The runtime keeps the heading, the message and the closing line break, but not the lines
        // of exclamation marks around them; end + 1 - at includes that break.
        EXPECT_EQ(std::string(SkeletonRuntime_LastError()), error.substr(at, end + 1 - at));
        // The sprite after it is whole.
        ASSERT_NE(Sprite_Data(1), nullptr);
        EXPECT_NE(Sprite_Data(1)->m_skeleton, nullptr);
    }
}

TEST_F(SkeletonSpriteTest, APayloadCutShortAtEveryLengthIsRefused) {
    // A version-3 payload of two pages, cut at every length: each shorter one is refused, the
    // whole one read.
    std::vector<uint8_t> png1(100, 7), png2(50, 9);
    // The length comes from strlen, so the terminating zero stays out of the payload. Both texts
    // are scrambled below because the loader descrambles what it reads.
    std::vector<uint8_t> json(kHeroSkeleton, kHeroSkeleton + std::strlen(kHeroSkeleton));
    std::vector<uint8_t> atlas(kHeroAtlas, kHeroAtlas + std::strlen(kHeroAtlas));
    SkeletonText_Scramble(json.data(), json.size());
    SkeletonText_Scramble(atlas.data(), atlas.size());
    std::vector<uint8_t> payload;
    // Appends a word with its low byte first: word(3) adds the bytes 3, 0, 0, 0.
    auto word = [&](uint32_t v) { for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    // The header is five words, 20 bytes: the version, a zero, the two text lengths and the page
    // count. The texts follow in the order of their lengths.
    word(3);
    word(0);
    word(static_cast<uint32_t>(json.size()));
    word(static_cast<uint32_t>(atlas.size()));
    word(2);
    payload.insert(payload.end(), json.begin(), json.end());
    payload.insert(payload.end(), atlas.begin(), atlas.end());
    // Each page is its width, height and byte count, then its bytes. The bytes are plain filler,
    // not images, and the whole payload is still accepted, so the result rests on the lengths.
    for (const std::vector<uint8_t>* png : {&png1, &png2}) {
        word(16);
        word(16);
        word(static_cast<uint32_t>(png->size()));
        payload.insert(payload.end(), png->begin(), png->end());
    }
    // One object takes all the cuts and then the whole payload, so a refused load must leave it
    // fit for the next.
    CSkeletonSprite skeleton;
    // Cuts are one byte apart while fewer than 40 bytes are kept or fewer than 200 are missing,
    // and 97 apart in between. A jump starts with at least 200 bytes missing and lands with at
    // least 103 missing, so it can't pass the end, and the last 103 lengths are each tried.
    for (size_t length = 0; length < payload.size(); length += (length < 40 || payload.size() - length < 200) ? 1 : 97) {
        std::vector<uint8_t> cut(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(skeleton.LoadPayload(cut.empty() ? nullptr : cut.data(), cut.size())) << length;
        EXPECT_FALSE(skeleton.IsComplete()) << length;
    }
    EXPECT_TRUE(skeleton.LoadPayload(payload.data(), payload.size()));
    EXPECT_EQ(skeleton.GetAtlasPageCount(), 2);
    skeleton.Free();
    EXPECT_EQ(skeleton.GetAtlasPageCount(), 0);
    // Once freed there is no first page to fall back to, so the answer is -1.
    EXPECT_EQ(skeleton.GetAtlasTexture(0), -1);
}

TEST_F(SkeletonSpriteTest, SkeletonFilesFromTheBundle) {
    FileAreaTree tree;
    ConsoleCapture console;
    tree.Write("game/anim/hero.json", kHeroSkeleton);
    tree.Write("game/anim/hero.atlas", kHeroAtlas);
    tree.Write("game/anim/hero.png", PngFile(16, 16));
    tree.Write("game/anim/lone.json", kHeroSkeleton);
    // The save area's copy comes first: its atlas has one page.
    tree.Write("data/Game/anim/solo.atlas",
               "hero.png\nsize: 16, 16\nhead\n  xy: 2, 3\n  size: 8, 8\nbody\n  xy: 0, 8\n  size: 8, 4\n");
    // This copy has two pages, so the single page expected of solo.json shows which atlas was
    // read.
    tree.Write("game/anim/solo.atlas", kHeroAtlas);
    tree.Write("game/anim/solo.json", kHeroSkeleton);

    struct Case {
        const char* path;
        bool loads;
        int32_t pages;
        // Left empty for the paths that fail, where it matches whatever was printed.
        const char* output; // a line the output console gets
    };
    const Case cases[] = {
        {"anim/hero.json", true, 2, "First page name: hero.png, size: 16, 16\nDefault skin name: default\n"},
        {"anim/solo.json", true, 1, "First region name: head, x: 2, y: 3\n"},
        {"anim/lone.json", false, 0, ""},  // no atlas
        {"hero.json", false, 0, ""},       // no folder
        {"anim/missing.json", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Drops what was printed so far, so that an earlier case's lines can't satisfy this one's
        // search.
        console.Take();
        CSkeletonSprite skeleton;
        EXPECT_EQ(skeleton.LoadFromPath(c.path), c.loads);
        EXPECT_EQ(skeleton.IsComplete(), c.loads);
        EXPECT_EQ(skeleton.GetAtlasPageCount(), c.pages);
        const std::string output = console.Take();
        EXPECT_NE(output.find(c.output), std::string::npos) << output;
        if (!c.loads) continue;
        // The first page's image is the file beside the atlas; the second has none.
        int32_t width = 0, height = 0;
        const int32_t first = skeleton.GetAtlasTexture(0);
        EXPECT_TRUE(Texture_GetSize(first, &width, &height));
        EXPECT_EQ(width, 16);
        // With one page, index 1 would be out of range and give the first texture, so -1 can be
        // expected only where a second page exists.
        if (c.pages == 2) {
            EXPECT_EQ(skeleton.GetAtlasTexture(1), -1);
        }
        skeleton.Free();
        EXPECT_FALSE(Texture_Exists(first));
    }
    // A JSON that fails says why.
    tree.Write("game/anim/bad.atlas", kHeroAtlas);
    // The atlas beside it is a good one, so the failure comes from the JSON, whose bone names a
    // parent that doesn't exist.
    tree.Write("game/anim/bad.json", "{\"bones\": [{\"name\": \"a\", \"parent\": \"nobody\"}]}");
    console.Take();
    CSkeletonSprite bad;
    EXPECT_FALSE(bad.LoadFromPath("anim/bad.json"));
    const std::string output = console.Take();
    EXPECT_NE(output.find("Error: "), std::string::npos) << output;
}

} // namespace
