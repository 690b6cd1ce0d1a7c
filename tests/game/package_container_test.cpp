/*
 * Builds small packages in memory and checks how they load: which chunk reader runs, in what
 * order, and what the tables hold afterwards. Most tests add chunks to a Package, build it into
 * bytes and hand those to a PackageFixture; the last one goes through a file on disk instead. The
 * test readers do no parsing and only append to g_calls, which the walk tests compare with the
 * expected list. Reader registrations and the loaded package are global state, so tests that add
 * readers also remove them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/package/chunk_readers.h"
#include "script/package/chunk_tag.h"
#include "game/package/gen8_header.h"
#include "script/package/package_data.h"
#include "game/package/package_file.h"
#include "game/package/package_loader.h"
#include "script/package/string_table.h"
#include "packbuilder/package.h"
#include "support/package_fixture.h"
#include "support/temp_directory.h"

namespace {

using packbuilder::Package;

// Readers that note the order in which the walk calls them.
std::vector<std::string> g_calls;

// Records tag and byte length as one entry, such as "TSPR:8", so a single comparison covers both
// order and size. The constant true is what lets the readers below return it directly as success.
bool NoteChunk(const char* tag, uint32_t length) {
    g_calls.push_back(std::string(tag) + ":" + std::to_string(length));
    return true;
}
bool SpriteReader(uint8_t*, uint32_t length, uint8_t*) { return NoteChunk("TSPR", length); }
bool FontReader(uint8_t*, uint32_t length, uint8_t*) { return NoteChunk("TFNT", length); }
bool BackgroundReader(uint8_t*, uint32_t length, uint8_t*) { return NoteChunk("TBGD", length); }
// Negating the result reports failure while the call is still recorded, so a test can tell a
// reader that failed from one that was not called.
bool FailingReader(uint8_t*, uint32_t length, uint8_t*) { return !NoteChunk("FAIL", length); }

class ChunkWalk : public testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        ASSERT_TRUE(ChunkReader_Add(ChunkTag("TSPR"), SpriteReader));
        ASSERT_TRUE(ChunkReader_Add(ChunkTag("TFNT"), FontReader));
        ASSERT_TRUE(ChunkReader_Add(ChunkTag("TBGD"), BackgroundReader));
        ASSERT_TRUE(ChunkReader_Add(ChunkTag("FAIL"), FailingReader));
    }
    // Registrations outlive a test, and ThePackageReadersOwnTagsCannotBeReplaced expects to find
    // no TSPR reader at its start.
    void TearDown() override {
        for (const char* tag : {"TSPR", "TFNT", "TBGD", "FAIL"}) ChunkReader_Remove(packbuilder::TagFromText(tag));
    }

    // Each word adds four bytes to the chunk, so {1, 2} gives length 8 and an empty list gives a
    // chunk of length zero.
    static void AddChunk(Package& package, const char* tag, std::vector<uint32_t> words) {
        packbuilder::RawChunkWriter& chunk = package.AddRawChunk(tag);
        for (uint32_t w : words) chunk.bytes.U32(w);
    }
};

TEST_F(ChunkWalk, CallsReadersInFileOrderAndSkipsZeroLengthChunks) {
    Package package;
    AddChunk(package, "TBGD", {1});
    AddChunk(package, "TSPR", {1, 2});
    AddChunk(package, "TFNT", {});
    AddChunk(package, "ABCD", {}); // no reader, but empty: skipped before the lookup
    AddChunk(package, "TSPR", {3});
    // The listed tags come first and the others follow. Only the first TSPR moves ahead of TBGD;
    // the second keeps its place after it, which makes file order differ from the order of adding.
    ASSERT_TRUE(package.SetChunkOrder({ChunkTag("GEN8"), ChunkTag("TSPR"), ChunkTag("TFNT"), ChunkTag("STRG")}));
    packbuilder::BuildResult built = package.Build();
    ASSERT_TRUE(built.Ok()) << built.error;

    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Output() << fixture.Consoles().Error();
    // TFNT has a reader but is empty, so it leaves no entry here, although the debug log below
    // still lists it with length 0.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"TSPR:8", "TBGD:4", "TSPR:4"}));
    EXPECT_NE(fixture.Consoles().Debug().find("Process Chunk: TFNT   0  (0.00MB)\n"), std::string::npos);
    EXPECT_NE(fixture.Consoles().Debug().find("Process Chunk: TSPR   8  (0.00MB)\n"), std::string::npos);
    EXPECT_EQ(fixture.Consoles().Output(), "");
}

// A tag without a reader ("ABCD") and a reader that finds its chunk damaged both fail the load;
// the chunks after them are still read.
TEST_F(ChunkWalk, AnUnknownOrDamagedChunkFailsTheLoadAndTheWalkGoesOn) {
    struct Case {
        const char* tag;
        const char* output;
        std::vector<std::string> calls;
    };
    // The number printed for an unknown tag is its four characters read as a little-endian
    // integer: "ABCD" is 0x44434241, which is 1145258561.
    const Case cases[] = {
        {"ABCD", "unknown Chunk ABCD:1145258561\n", {"TBGD:4"}},
        {"FAIL", "", {"FAIL:4", "TBGD:4"}},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, so the calls of the previous case have to be dropped
        // here.
        g_calls.clear();
        Package package;
        AddChunk(package, c.tag, {7});
        AddChunk(package, "TBGD", {1});
        packbuilder::BuildResult built = package.Build();
        ASSERT_TRUE(built.Ok()) << built.error;
        PackageFixture fixture(built.bytes);
        // Scanning and walking separately shows that the scan accepts the package and that the
        // failure comes from the walk.
        ASSERT_TRUE(fixture.Scan());
        EXPECT_FALSE(fixture.Walk()) << c.tag;
        EXPECT_EQ(fixture.Consoles().Output(), c.output);
        EXPECT_EQ(g_calls, c.calls) << c.tag;
    }
}

// These chunks are four bytes long and have no reader added by the fixture, so neither the
// zero-length skip nor a test reader explains the success. The exact output also shows that just
// one line is printed for all six.
TEST_F(ChunkWalk, SkippedAndReportedTagsDoNotFailTheLoad) {
    Package package;
    for (const char* tag : {"NINE", "DAFL", "HELP", "RASP", "PSPS", "STAT"}) AddChunk(package, tag, {1});
    packbuilder::BuildResult built = package.Build();
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    EXPECT_TRUE(fixture.Load());
    EXPECT_EQ(fixture.Consoles().Output(), "Nine-slice resource type not handled yet\n");
}

TEST(ChunkReaders, ThePackageReadersOwnTagsCannotBeReplaced) {
    EXPECT_FALSE(ChunkReader_Add(ChunkTag("GEN8"), SpriteReader));
    EXPECT_FALSE(ChunkReader_Add(ChunkTag("STRG"), SpriteReader));
    EXPECT_TRUE(ChunkReader_IsBuiltIn(ChunkTag("TPAG")));
    EXPECT_EQ(ChunkReader_Find(ChunkTag("TSPR")), nullptr);
    ASSERT_TRUE(ChunkReader_Add(ChunkTag("TSPR"), SpriteReader));
    ASSERT_TRUE(ChunkReader_Add(ChunkTag("TSPR"), FontReader)); // a second add replaces
    EXPECT_EQ(ChunkReader_Find(ChunkTag("TSPR")), FontReader);
    ChunkReader_Remove(ChunkTag("TSPR"));
    EXPECT_EQ(ChunkReader_Find(ChunkTag("TSPR")), nullptr);
}

TEST(PackageTables, TheHeaderScanKeepsStringsCodeAndLists) {
    Package package;
    package.Strings() = {"first", "", "third"};
    package.Code().Add("vtl_Script_a", "exit");
    package.Code().Add("vtl_Script_b", "push.s \"fourth\"\npopz.s\nexit");
    packbuilder::RawChunkWriter& glob = package.AddRawChunk("GLOB");
    // A count of 2 followed by two entries; globCount below is that leading count, not the number
    // of words.
    for (uint32_t w : {2u, 1u, 0u}) glob.bytes.U32(w);
    packbuilder::RawChunkWriter& tpag = package.AddRawChunk("TPAG");
    tpag.bytes.U32(0xABCD);
    packbuilder::BuildResult built = package.Build();
    ASSERT_TRUE(built.Ok()) << built.error;

    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    EXPECT_STREQ(Strings_Get(0), "first");
    EXPECT_STREQ(Strings_Get(1), "");
    EXPECT_STREQ(Strings_Get(2), "third");
    EXPECT_EQ(Strings_Get(Strings_Count()), nullptr);
    bool sawFourth = false;
    // "fourth" occurs only in a push instruction, so its index is the builder's choice and the
    // whole table is searched.
    for (uint32_t i = 0; i < Strings_Count(); ++i) sawFourth = sawFourth || std::string(Strings_Get(i)) == "fourth";
    EXPECT_TRUE(sawFourth);
    EXPECT_TRUE(g_Package.codePresent);
    EXPECT_EQ(g_Package.codeCount, 2u);
    EXPECT_EQ(g_Package.globCount, 2u);
    EXPECT_EQ(g_Package.tpagLength, 4u);
    // Texts are used in place, inside the image.
    EXPECT_TRUE(GameData_Contains(Strings_Get(0)));
    // Offset 0 stands for no pointer rather than the start of the image; other offsets count from
    // the image base.
    EXPECT_EQ(PackageOffset_ToPointer(0), nullptr);
    EXPECT_EQ(PackageOffset_ToPointer(8), fixture.Image() + 8);
    EXPECT_TRUE(GameData_Contains(fixture.Image() + fixture.Size() - 1));
    EXPECT_TRUE(GameData_Contains(fixture.Image() + fixture.Size())) << "the end is included";
    EXPECT_FALSE(GameData_Contains(fixture.Image() + fixture.Size() + 1));
}

TEST(PackageFile, ReadsAPackageFromAPathIntoOneImage) {
    Package package;
    package.Header().gameName = "From a file";
    packbuilder::BuildResult built = package.Build();
    ASSERT_TRUE(built.Ok()) << built.error;
    TempDirectory folder;
    std::string path = folder.File("package_file_test.win");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(built.bytes.data(), 1, built.bytes.size(), file), built.bytes.size());
    // Closing flushes buffered bytes, without which the load could read a shorter file than was
    // built.
    std::fclose(file);

    ConsoleCapture consoles;
    ASSERT_TRUE(Package_Load(path.c_str()));
    EXPECT_EQ(g_PackageImage.size, built.bytes.size());
    EXPECT_EQ(g_PackageImage.paddedSize, built.bytes.size() + 128);
    // The 128 bytes of padding after the package must be zero; the assertion stops at the first
    // that is not.
    for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(g_PackageImage.base[g_PackageImage.size + i], 0) << i;
    // The steps run by hand here, in order: read the file, scan the header, then load the data
    // from the image.
    EXPECT_TRUE(GetHeaderInformation(g_PackageImage.base, g_PackageImage.size));
    EXPECT_TRUE(LoadGameData());
    EXPECT_EQ(g_GameHeader.gameName, "From a file");
    EXPECT_NE(consoles.Debug().find("IFF wad found\n"), std::string::npos);
    FreePackageData();
    EXPECT_EQ(g_PackageImage.base, nullptr);

    EXPECT_FALSE(Package_Load((path + ".missing").c_str()));
    // Comparing the entire error text also proves that the successful load before it reported no
    // error.
    EXPECT_EQ(consoles.Error(), "FAILED to load File " + path + ".missing\n");
}

} // namespace
