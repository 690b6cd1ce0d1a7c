/*
 * Tests how atlas text becomes pages and regions, and how textures are obtained and given back
 * through the runtime's hooks. The fixture installs hooks that write to a log, so a test can check
 * which pages were created and disposed. Valid text is checked down to the texture coordinates,
 * while damaged text must give null, record one error and hand back the pages already created. An
 * atlas built around an existing texture must call neither hook.
 */
#include "assets/skeleton/atlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets/skeleton/sk_runtime.h"
#include "assets/skeleton/skeleton_errors.h"

namespace {

// Records the hook calls an atlas makes, and hands out texture ids 100, 101, ...
struct PageHookLog {
    std::vector<std::string> created;
    std::vector<int32_t> disposed;
};
// The hooks capture nothing and reach the current test's log through this pointer. It is null
// outside a test, so an atlas made with these hooks has to be disposed before TearDown.
PageHookLog* g_pageLog = nullptr;

class AtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        SkeletonRuntime_Reset();
        g_pageLog = &log;
        SkeletonRuntime().hooks.createPageTexture = [](SkAtlasPage* page, const char* path) {
            // The id comes from the count before the path is added, so the first page gets 100.
            page->textureId = 100 + static_cast<int32_t>(g_pageLog->created.size());
            g_pageLog->created.push_back(path);
        };
        SkeletonRuntime().hooks.disposePageTexture = [](SkAtlasPage* page) { g_pageLog->disposed.push_back(page->textureId); };
    }
    void TearDown() override {
        SkeletonRuntime_Reset();
        g_pageLog = nullptr;
    }
    PageHookLog log;
};

const char kTwoPages[] =
    "\n"
    "first.png\n"
    "size: 64, 32\n"
    "format: RGBA8888\n"
    "filter: Linear, MipMapLinearLinear\n"
    "repeat: x\n"
    "head\n"
    "  rotate: false\n"
    "  xy: 2, 4\n"
    "  size: 16, 8\n"
    "  orig: 20, 10\n"
    "  offset: 1, 2\n"
    "  index: -1\n"
    "arm\n"
    "  rotate: true\n"
    "  xy: 32, 0\n"
    "  size: 10, 6\n"
    "  orig: 10, 6\n"
    "  offset: 0, 0\n"
    "  index: 3\n"
    "\n"
    "second.png\r\n"
    "size: 16,16\r\n"
    "format: RGBA8888\r\n"
    "filter: Nearest,Nearest\r\n"
    "repeat: none\r\n"
    "dot\r\n"
    "  rotate: false\r\n"
    "  xy: 0, 0\r\n"
    "  size: 16, 16\r\n";

// The text mixes styles on purpose: a blank first line, a blank line between pages, and a second
// page with CRLF line ends and no space after some commas. Its names and values must come out
// without stray characters.
TEST_F(AtlasTest, ReadsPagesAndRegionsAndCallsThePageHookInOrder) {
    char error[256];
    SkAtlas* atlas = SkAtlas_Create(kTwoPages, static_cast<int32_t>(std::strlen(kTwoPages)), "dir/", error, sizeof error);
    ASSERT_NE(atlas, nullptr) << error;
    ASSERT_EQ(atlas->pages.size(), 2u);
    const SkAtlasPage* first = atlas->pages[0];
    EXPECT_EQ(first->name, "first.png");
    EXPECT_EQ(first->width, 64);
    EXPECT_EQ(first->height, 32);
    EXPECT_EQ(first->minFilter, SkTextureFilter::Linear);
    EXPECT_EQ(first->magFilter, SkTextureFilter::MipMapLinearLinear);
    // A repeat of x turns on wrapping along u only.
    EXPECT_EQ(first->uWrap, SkTextureWrap::Repeat);
    EXPECT_EQ(first->vWrap, SkTextureWrap::ClampToEdge);
    EXPECT_EQ(atlas->pages[1]->name, "second.png");
    EXPECT_EQ(atlas->pages[1]->magFilter, SkTextureFilter::Nearest);
    // The directory is put in front of the page name as given, including its slash, and the pages
    // reach the hook in text order.
    EXPECT_EQ(log.created, (std::vector<std::string>{"dir/first.png", "dir/second.png"}));
    EXPECT_EQ(first->textureId, 100);
    EXPECT_EQ(atlas->pages[1]->textureId, 101);

    ASSERT_EQ(atlas->regions.size(), 3u);
    const SkAtlasRegion* head = SkAtlas_FindRegion(atlas, "head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->page, first);
    EXPECT_EQ(head->x, 2);
    EXPECT_EQ(head->y, 4);
    EXPECT_EQ(head->width, 16);
    EXPECT_EQ(head->height, 8);
    EXPECT_EQ(head->originalWidth, 20);
    EXPECT_EQ(head->originalHeight, 10);
    EXPECT_FLOAT_EQ(head->offsetX, 1);
    EXPECT_FLOAT_EQ(head->offsetY, 2);
    EXPECT_EQ(head->index, -1);
    EXPECT_FALSE(head->rotate);
    // Coordinates are pixels over the page size, and the far edge uses the packed size, not the
    // original one: u2 is (2 + 16) / 64, not (2 + 20) / 64.
    EXPECT_FLOAT_EQ(head->u, 2 / 64.0f);
    EXPECT_FLOAT_EQ(head->v, 4 / 32.0f);
    EXPECT_FLOAT_EQ(head->u2, 18 / 64.0f);
    EXPECT_FLOAT_EQ(head->v2, 12 / 32.0f);

    // Turned on the page: its 10 x 6 image takes 6 across and 10 down.
    const SkAtlasRegion* arm = SkAtlas_FindRegion(atlas, "arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_TRUE(arm->rotate);
    EXPECT_EQ(arm->index, 3);
    // Width and height swap for a turned region: (32 + 6) / 64 across and (0 + 10) / 32 down.
    EXPECT_FLOAT_EQ(arm->u2, 38 / 64.0f);
    EXPECT_FLOAT_EQ(arm->v2, 10 / 32.0f);

    const SkAtlasRegion* dot = SkAtlas_FindRegion(atlas, "dot");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->page, atlas->pages[1]);
    EXPECT_EQ(dot->originalWidth, 16); // orig defaults to size
    EXPECT_FLOAT_EQ(dot->u2, 1.0f);
    EXPECT_EQ(SkAtlas_FindRegion(atlas, "none"), nullptr);

    SkAtlas_Dispose(atlas);
    EXPECT_EQ(log.disposed, (std::vector<int32_t>{100, 101}));
}

TEST_F(AtlasTest, ThePageHookMayGiveTheSizeOfAPageWithoutOne) {
    // The text has no size line, so the coordinates can only be right if they are worked out after
    // the hook has filled in 8 x 4: u is 4 / 8 and v2 is (2 + 2) / 4.
    SkeletonRuntime().hooks.createPageTexture = [](SkAtlasPage* page, const char*) {
        page->width = 8;
        page->height = 4;
    };
    const char text[] = "p.png\nformat: RGBA8888\nr\n  xy: 4, 2\n  size: 4, 2\n";
    char error[256];
    SkAtlas* atlas = SkAtlas_Create(text, static_cast<int32_t>(std::strlen(text)), "", error, sizeof error);
    ASSERT_NE(atlas, nullptr) << error;
    EXPECT_FLOAT_EQ(atlas->regions[0]->u, 0.5f);
    EXPECT_FLOAT_EQ(atlas->regions[0]->v2, 1.0f);
    SkAtlas_Dispose(atlas);
}

TEST_F(AtlasTest, DamagedTextGivesNullWithAnErrorAndHandsPagesBack) {
    // Each text has one fault. The two regions outside the page both start at x 6 on a page 8
    // wide: the first is 4 wide and ends at 10; the second is 2 wide and would fit, but turned it
    // takes 4 across and also ends at 10. The size 99999999999 does not fit in 32 bits.
    const struct {
        const char* text;
        const char* error;
    } kCases[] = {
        {"", "no pages"},
        {"size: 4, 4\n", "property outside a page"},
        {"p.png\nsize: 4\n", "bad page size"},
        {"p.png\nsize: a, 4\n", "bad page size"},
        {"p.png\nfilter: Linear\n", "bad page filter"},
        {"p.png\nfilter: Linear, Blurry\n", "bad page filter"},
        {"p.png\nrepeat: z\n", "bad page repeat"},
        {"p.png\nsize: 8, 8\nr\n  xy: 1, 1, 1\n  size: 2, 2\n", "bad region xy"},
        {"p.png\nsize: 8, 8\nr\n  xy: 1, 1\n  size: -2, 2\n", "bad region size"},
        {"p.png\nsize: 8, 8\nr\n  rotate: maybe\n", "bad region rotate"},
        {"p.png\nsize: 8, 8\nr\n  xy: 1, 1\n", "region without xy or size"},
        {"p.png\nsize: 8, 8\nr\n  xy: 6, 0\n  size: 4, 2\n", "region outside its page"},
        {"p.png\nsize: 8, 8\nr\n  rotate: true\n  xy: 6, 0\n  size: 2, 4\n", "region outside its page"},
        {"p.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 2, 2\n  index: x\n", "bad region index"},
        {"p.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 2, 2\n  offset: 1\n", "bad region offset"},
        {"p.png\nsize: 99999999999, 8\n", "bad page size"},
        {"a.png\nsize: 8, 8\n\nb.png\nsize: x\n", "bad page size"},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.text);
        // The log is emptied in place, so g_pageLog still points to it and ids start at 100 again
        // for each text.
        log = PageHookLog{};
        int32_t errorsBefore = SkeletonRuntime_ErrorCount();
        // The filler text matches none of the expected messages, so a buffer left unwritten fails
        // the check.
        char error[256] = "unset";
        EXPECT_EQ(SkAtlas_Create(test.text, static_cast<int32_t>(std::strlen(test.text)), "", error, sizeof error), nullptr);
        // Only part of the message is compared, which leaves its other wording free.
        EXPECT_NE(std::strstr(error, test.error), nullptr) << error;
        EXPECT_EQ(SkeletonRuntime_ErrorCount(), errorsBefore + 1);
        EXPECT_STREQ(SkeletonRuntime_LastError(), error);
        // Pages made before the fault was found must be handed back, in any order. With no page
        // created the loop checks nothing.
        for (size_t i = 0; i < log.created.size(); ++i) {
            EXPECT_NE(std::find(log.disposed.begin(), log.disposed.end(), 100 + static_cast<int32_t>(i)), log.disposed.end());
        }
    }
    char error[64];
    EXPECT_EQ(SkAtlas_Create(nullptr, 0, "", error, sizeof error), nullptr);
    // A NUL inside the given length is damage, not an end.
    const char withNul[] = "p.png\nsize: 8, 8\n\0r\n";
    // sizeof minus 1 leaves out just the closing NUL, so the length covers the inner NUL and the
    // text after it, where strlen would stop early.
    EXPECT_EQ(SkAtlas_Create(withNul, sizeof withNul - 1, "", error, sizeof error), nullptr);
}

TEST_F(AtlasTest, ASingleRegionAtlasSharesItsTextureWithoutDisposingIt) {
    // Texture 7 is 32 x 16 and the region 16 x 8 at (8, 4), so u runs from 8 / 32 to 24 / 32 and v
    // from 4 / 16 to 12 / 16.
    SkAtlas* atlas = SkAtlas_CreateSingle("sprite", 32, 16, 7, "frame", 8, 4, 16, 8);
    ASSERT_EQ(atlas->pages.size(), 1u);
    ASSERT_EQ(atlas->regions.size(), 1u);
    EXPECT_EQ(atlas->pages[0]->textureId, 7);
    const SkAtlasRegion* region = atlas->regions[0];
    EXPECT_EQ(region->name, "frame");
    EXPECT_FLOAT_EQ(region->u, 0.25f);
    EXPECT_FLOAT_EQ(region->v, 0.25f);
    EXPECT_FLOAT_EQ(region->u2, 0.75f);
    EXPECT_FLOAT_EQ(region->v2, 0.75f);
    EXPECT_TRUE(log.created.empty());
    SkAtlas_Dispose(atlas);
    // The texture was passed in rather than made by the hook, so it stays with whoever supplied
    // it.
    EXPECT_TRUE(log.disposed.empty());
}

} // namespace
