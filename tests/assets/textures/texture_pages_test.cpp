/*
 * Checks what loading a package leaves in the tables of texture pages, page entries, texture
 * groups and embedded images. A case writes a short package source, builds it to bytes, loads them
 * through a PackageFixture and then reads the tables through their free functions. Pages get
 * texture ids first of all, and the page numbers held by entries and groups are then compared with
 * those ids. The tables are shared by the whole program and the pages leave them with the fixture,
 * so lookups belong inside its lifetime. Failed loads are judged by the fixture's error text, and
 * milder trouble by its console output.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets/textures/device_texture.h"
#include "assets/textures/embedded_images.h"
#include "assets/textures/page_image.h"
#include "assets/textures/texture_groups.h"
#include "assets/textures/texture_pages.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "packbuilder/png_page.h"
#include "packbuilder/source.h"
#include "support/build_or_fail.h"
#include "support/package_fixture.h"

namespace {

TEST(TexturePages, EachPageBecomesATextureOfItsHeaderSize) {
    // The entries name pages 1, 0 and 3, out of step with their own positions, so a mapping by
    // entry position instead of page number would show. The last page is data of no known image
    // form.
    packbuilder::BuildResult built = BuildOrFail(
        "tpag {\n entry a page 1 source 0 0 2 2\n entry b page 0 source 1 1 2 2\n entry c page 3 source 0 0 1 1\n}\n"
        "textures {\n page raw 4 2\n page raw 3 5 format 1\n page raw 2 2 format 7\n page png 1024 512 scalable mips 3\n"
        " page png 3 1 rgb\n page bytes 41424344\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_EQ(TexturePages_Count(), 6);
    // Rows for the first five pages only; the sixth gets no device texture and is checked apart.
    // The page marked scalable asks for mips and carries its 3 levels, the PNG without that word
    // is flagged not scalable, and the raw pages have neither flag.
    struct Expected {
        int32_t width, height, format;
        uint32_t flags;
        int32_t mips;
    } expected[] = {
        {4, 2, kDeviceFormatRGBA8, 0, 0},
        {3, 5, kDeviceFormatB5G6R5, 0, 0}, // only format 1 is 16-bit
        {2, 2, kDeviceFormatRGBA8, 0, 0},
        {1024, 512, kDeviceFormatRGBA8, DEVICE_TEXTURE_MIPS_WANTED, 3},
        {3, 1, kDeviceFormatRGBA8, DEVICE_TEXTURE_NOT_SCALABLE, 0},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const int32_t id = TexturePages_Id(i);
        const TextureEntry* entry = Texture_GetEntry(id);
        ASSERT_NE(entry, nullptr);
        // The device fields are read below, so a page without a device texture must end the case
        // here.
        ASSERT_NE(entry->device, nullptr);
        EXPECT_EQ(entry->width, expected[i].width);
        EXPECT_EQ(entry->height, expected[i].height);
        EXPECT_FLOAT_EQ(entry->texelWidth, 1.0f / static_cast<float>(expected[i].width));
        EXPECT_EQ(entry->device->format, expected[i].format);
        EXPECT_EQ(entry->device->flags, expected[i].flags);
        EXPECT_EQ(entry->device->mipLevels, expected[i].mips);
        // The device texture points back at its table slot, so the link has to hold both ways.
        EXPECT_EQ(entry->device->textureId, id);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(Texture_GetSize(id, &width, &height));
        EXPECT_EQ(width, expected[i].width);
        EXPECT_EQ(height, expected[i].height);
    }
    // Data that is no page image: the slot is taken, with no device texture and so no size.
    EXPECT_TRUE(Texture_Exists(TexturePages_Id(5)));
    EXPECT_EQ(Texture_GetDevice(TexturePages_Id(5)), nullptr);
    // No real size is -1, so a failed lookup that wrote to its outputs would be noticed.
    int32_t width = -1, height = -1;
    EXPECT_FALSE(Texture_GetSize(TexturePages_Id(5), &width, &height));
    // The table's count is the first id past its end, and it is refused just like a slot without a
    // device texture.
    EXPECT_FALSE(Texture_GetSize(TextureTable_Count(), &width, &height));
    EXPECT_EQ(width, -1) << "nothing is written without a size";
    // Each TPAG entry's page index became that page's texture id.
    ASSERT_EQ(TPageEntries_Count(), 3);
    EXPECT_EQ(TPageEntries_Get(0)->texture, TexturePages_Id(1));
    EXPECT_EQ(TPageEntries_Get(1)->texture, TexturePages_Id(0));
    EXPECT_EQ(TPageEntries_Get(1)->sourceX, 1);
    EXPECT_EQ(TPageEntries_Get(2)->texture, TexturePages_Id(3));
    // An index equal to the count gives null, not the memory after the entries.
    EXPECT_EQ(TPageEntries_Get(3), nullptr);
}

// A page number that matches no page does not stop the load: the entry keeps the raw number and a
// line goes to the console.
TEST(TexturePages, AnEntryNamingNoPageIsKeptAndReported) {
    packbuilder::BuildResult built =
        BuildOrFail("tpag {\n entry a page 0 source 0 0 1 1\n entry b page 5 source 0 0 1 1\n}\n"
                    "textures {\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    EXPECT_EQ(TexturePages_Count(), 0);
    // One line for each of the two entries, since with an empty page list even page 0 names
    // nothing.
    EXPECT_EQ(fixture.Consoles().Output(), "what!!!!\nwhat!!!!\n");
    EXPECT_EQ(TPageEntries_Get(1)->texture, 5);
}

TEST(TexturePages, PagesGoWithThePackage) {
    packbuilder::BuildResult built = BuildOrFail("textures {\n page raw 1 1\n page raw 1 1\n page raw 1 1\n}\n");
    // Declared outside the inner block so that the id can still be looked up once the fixture, and
    // the package with it, is gone.
    int32_t id;
    {
        PackageFixture fixture(built.bytes);
        ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
        id = TexturePages_Id(2);
        ASSERT_TRUE(Texture_Exists(id));
        // A freed slot is taken again before the table grows, lowest first.
        Texture_Free(TexturePages_Id(1));
        // Page 1 is freed before page 0, yet page 0's slot comes back first, so slots are not
        // reused in the order they were freed.
        Texture_Free(TexturePages_Id(0));
        EXPECT_FALSE(Texture_Exists(TexturePages_Id(0)));
        EXPECT_EQ(Texture_AllocSlot(), TexturePages_Id(0));
        EXPECT_EQ(Texture_AllocSlot(), TexturePages_Id(1));
        // Both freed slots are taken again by now, so the next one has to be added at the end, and
        // its id equals the count read just before.
        const int32_t count = TextureTable_Count();
        EXPECT_EQ(Texture_AllocSlot(), count);
    }
    EXPECT_FALSE(Texture_Exists(id));
    EXPECT_EQ(TextureTable_Count(), 0);
    EXPECT_EQ(TexturePages_Count(), 0);
}

// The size is read from the header alone. Success gives the true numbers, and a refusal overwrites
// the width with -1, unlike Texture_GetSize, which leaves its outputs untouched.
TEST(TexturePages, APngHeaderGivesTheSize) {
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(packbuilder::EncodeSolidPng(7, 3, 0xFF112233, true, &png, &error)) << error;
    int32_t width, height;
    EXPECT_TRUE(GetPNGPageSize(png.data(), static_cast<uint32_t>(png.size()), &width, &height));
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 3);
    // Cut inside the header: refused, with no read past the data.
    EXPECT_FALSE(GetPNGPageSize(png.data(), 20, &width, &height));
    EXPECT_EQ(width, -1);
    // Spoils the second byte of the signature while the length stays whole, so only the signature
    // can be the reason for the refusal.
    png[1] = 'X';
    EXPECT_FALSE(GetPNGPageSize(png.data(), static_cast<uint32_t>(png.size()), &width, &height));
}

// The data is a full PNG signature and four more bytes: enough to be taken for a PNG, too short to
// hold a size. The load goes on with a 1 by 1 texture and a console message instead of failing.
TEST(TexturePages, AnUnreadablePngHeaderMakesAOneByOneTexture) {
    packbuilder::BuildResult built = BuildOrFail("textures {\n page bytes 89504e470d0a1a0a00000000\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    const TextureEntry* entry = Texture_GetEntry(TexturePages_Id(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 1);
    EXPECT_EQ(entry->height, 1);
    EXPECT_EQ(fixture.Consoles().Output(), "an error occured");
}

// Page numbers in a group's list become texture ids in place. Page 1 is put in both groups on
// purpose, to fix which of them a lookup by texture returns.
TEST(TextureGroups, PageListsMapToTextureIds) {
    packbuilder::BuildResult built =
        BuildOrFail("texture_groups {\n group \"ui\" pages 1 sprites 4 5 fonts 2\n"
                    " group \"world\" pages 0 1 7 tilesets 3\n}\n"
                    "textures {\n page raw 1 1\n page raw 1 1\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_EQ(TextureGroups_Count(), 2);
    TextureGroup* ui = TextureGroup_FindByName("ui");
    ASSERT_NE(ui, nullptr);
    EXPECT_STREQ(ui->name, "ui");
    EXPECT_EQ(ui->textureCount, 1);
    EXPECT_EQ(ui->textures[0], TexturePages_Id(1));
    EXPECT_EQ(ui->spriteCount, 2);
    EXPECT_EQ(ui->fontCount, 1);
    TextureGroup* world = TextureGroup_FindByName("world");
    ASSERT_NE(world, nullptr);
    // The count takes in page 7 as well, though no such page exists, so a reader of the list can
    // meet a number that is no texture id.
    EXPECT_EQ(world->pageListCount, 3);
    EXPECT_EQ(world->textures[0], TexturePages_Id(0));
    EXPECT_EQ(world->textures[2], 7); // no such page: left as it is
    EXPECT_EQ(world->tilesetCount, 1);
    // Names are compared with their case: "World" does not find "world".
    EXPECT_EQ(TextureGroup_FindByName("World"), nullptr);
    // Both groups list page 1, and the one that stands first in the package wins.
    EXPECT_EQ(TextureGroup_FindByTexture(TexturePages_Id(1)), ui);
    EXPECT_EQ(TextureGroup_FindByTexture(TexturePages_Id(0)), world);
}

// The load as a whole fails, and the error names both the chunk and the version it found.
TEST(TextureGroups, AVersionAboveOneFailsTheChunk) {
    packbuilder::BuildResult built = BuildOrFail("texture_groups {\n version 2\n}\n");
    PackageFixture fixture(built.bytes);
    EXPECT_FALSE(fixture.Load());
    EXPECT_NE(fixture.Consoles().Error().find("the TGIN chunk has version 2"), std::string::npos);
}

// With true the name may be any part of an image's name, and the first match in package order
// wins: "logo" finds "splash_logo" at 0 before "logo" at 1. With false the whole name must match,
// so "splash" finds nothing.
TEST(EmbeddedImages, FindByNameOrSubstring) {
    packbuilder::BuildResult built =
        BuildOrFail("tpag {\n entry a page 0 source 0 0 1 1\n entry b page 0 source 1 0 1 1\n}\n"
                    "embedded {\n image \"splash_logo\" a\n image \"logo\" b\n image \"empty\" none\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_EQ(EmbeddedImages_Count(), 3);
    EXPECT_EQ(EmbeddedImage_Find("logo", true), EmbeddedImage_Get(0));
    EXPECT_EQ(EmbeddedImage_Find("logo", false), EmbeddedImage_Get(1));
    EXPECT_EQ(EmbeddedImage_Find("splash", false), nullptr);
    EXPECT_EQ(EmbeddedImage_Find(nullptr, true), nullptr);
    // Entry b is the one whose source x is 1, so this shows the image linked to its own entry and
    // not merely to the first.
    EXPECT_EQ(EmbeddedImage_Get(1)->entry->sourceX, 1);
    // An image may stand without a page entry, so the pointer has to be checked before use.
    EXPECT_EQ(EmbeddedImage_Get(2)->entry, nullptr);
}

// Version 0 is refused too, so an unset version word does not pass for version 1.
TEST(EmbeddedImages, AVersionOtherThanOneFailsTheChunk) {
    packbuilder::BuildResult built = BuildOrFail("embedded {\n version 0\n}\n");
    PackageFixture fixture(built.bytes);
    EXPECT_FALSE(fixture.Load());
    EXPECT_NE(fixture.Consoles().Error().find("the EMBI chunk has version 0"), std::string::npos);
}

} // namespace

namespace {

// A second page list would number its pages over the first and map the entries a second time.
TEST(TexturePages, ASecondPageListFailsTheLoad) {
    // The source's own texture list makes the first TXTR chunk, and the handwritten chunk adds a
    // second one with a count of 0.
    packbuilder::BuildResult built =
        BuildOrFail("tpag {\n entry a page 0 source 0 0 1 1\n}\ntextures {\n page raw 1 1\n}\n"
                    "chunk TXTR {\n u32 0\n}\n");
    PackageFixture fixture(built.bytes);
    EXPECT_FALSE(fixture.Load());
    EXPECT_NE(fixture.Consoles().Error().find("Damaged game package: it holds a second TXTR chunk"),
              std::string::npos);
    // The load fails, but the first list stays as it was read: one page, and an entry mapped
    // exactly once.
    EXPECT_EQ(TexturePages_Count(), 1);
    EXPECT_EQ(TPageEntries_Get(0)->texture, TexturePages_Id(0));
}

} // namespace
