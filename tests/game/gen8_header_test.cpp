/*
 * Builds packages in memory with a chosen header, loads them through the package fixture and
 * compares the resulting g_GameHeader with what was written. The header grew over its versions, so
 * the tests pin which version brings in a field, what value stands in for it before that, and at
 * which byte some fields lie. Loaded results land in the globals g_GameHeader and g_Package, which
 * the next load fills again, so the checks follow directly on their own load.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/run/command_line_flags.h"
#include "game/package/gen8_header.h"
#include "packbuilder/package.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"
#include "support/package_fixture.h"

namespace {

using packbuilder::Gen8Header;
using packbuilder::Package;

// A header with a different value in every field, so that a field read from the wrong place
// shows.
Gen8Header DistinctHeader(uint8_t version, uint32_t format) {
    Gen8Header h;
    h.version = version;
    h.format = format;
    // Neither 0 nor 1, so a reader that reduced the value to a yes or no would be caught.
    h.debugDisabled = 3;
    h.fileName = "file.win";
    h.configName = "Release";
    h.gameName = "Distinct";
    h.displayName = "Distinct Game";
    h.lastInstanceId = 100123;
    h.lastTileId = 10000456;
    for (uint32_t i = 0; i < 5; ++i) h.gameId[i] = 0x1000 + i;
    h.windowWidth = 1024;
    h.windowHeight = 576;
    h.infoFlags = 0x2041;
    h.word72 = 0x72;
    for (int i = 0; i < 16; ++i) h.bytes76[i] = static_cast<uint8_t>(0x76 + i);
    // The two halves differ and both are set, so a read of only 32 bits or one with the halves
    // swapped gives another number.
    h.rollbackValue = 0x9200000000000092ull;
    h.word104 = 0x1040000000000104ull;
    h.featureFlags = 0x0200000000000004ull;
    h.word120 = 0x120;
    h.debuggerPort = 7001;
    h.rooms = {4, 2, 9};
    h.gameSpeed = 45.5f;
    return h;
}

// The parameters are the header version and the format number, in that order.
class Gen8RoundTrip : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(Gen8RoundTrip, ReadsBackFieldForField) {
    auto [versionValue, format] = GetParam();
    auto version = static_cast<uint8_t>(versionValue);
    Package package;
    package.Header() = DistinctHeader(version, static_cast<uint32_t>(format));
    packbuilder::BuildResult built = package.Build();
    ASSERT_TRUE(built.Ok()) << built.error;

    PackageFixture fixture(built.bytes);
    // Scan has to come before Walk, and both are asserted because the global header would
    // otherwise be compared without having been filled from this package.
    ASSERT_TRUE(fixture.Scan()) << fixture.Consoles().Error();
    ASSERT_TRUE(fixture.Walk()) << fixture.Consoles().Output() << fixture.Consoles().Error();
    const GameHeader& h = g_GameHeader;
    // The format number counts only from version 8 on: version 7 with format 2 is still not the
    // newer format.
    const bool current = version >= 8;
    const bool newer = current && format >= 2;

    EXPECT_EQ(h.noDebugFlag, 3);
    EXPECT_EQ(h.headerVersion, version);
    EXPECT_STREQ(h.fileName, "file.win");
    EXPECT_EQ(h.configName, "Release");
    EXPECT_EQ(h.gameName, "Distinct");
    // Up to version 9 there is no display name to read, so a fixed text takes its place although
    // the builder was given one.
    EXPECT_EQ(h.displayName, version >= 10 ? "Distinct Game" : "Made with Vantaro");
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(h.gameId[i], 0x1000 + i);
    EXPECT_EQ(h.lastInstanceId, 100123u);
    EXPECT_EQ(h.lastTileId, 10000456u);
    // Below version 8 the window size is not in the header, and 800 by 480 is used instead.
    EXPECT_EQ(h.windowWidth, current ? 1024u : 800u);
    EXPECT_EQ(h.windowHeight, current ? 576u : 480u);
    EXPECT_EQ(h.windowWidth2, h.windowWidth);
    EXPECT_EQ(h.windowHeight2, h.windowHeight);
    EXPECT_EQ(h.infoFlags, current ? 0x2041u : 2u);
    EXPECT_EQ(h.roamingSaveArea, current);
    EXPECT_FALSE(h.noExternalCalls);
    EXPECT_EQ(h.word72, current ? 0x72u : 0u);
    EXPECT_EQ(h.bytes76[15], current ? 0x76 + 15 : 0);
    EXPECT_EQ(h.rollbackValue, current ? 0x9200000000000092ull : 0u);
    EXPECT_EQ(h.word104, version >= 11 ? 0x1040000000000104ull : 0u);
    // The fallback is all bits set, unlike the neighbouring fields, which fall back to 0.
    EXPECT_EQ(h.featureFlags, version >= 12 ? 0x0200000000000004ull : ~0ull);
    EXPECT_EQ(h.word120, version >= 13 ? 0x120u : 0u);
    EXPECT_EQ(h.debuggerPort, version >= 14 ? 7001u : 6502u);
    EXPECT_EQ(h.roomOrder, (std::vector<uint32_t>{4, 2, 9}));
    EXPECT_EQ(h.newerFormat, newer);
    // Both conditions are needed: version 13 with format 2 is newer but has no speed, and version
    // 14 with format 1 has none either.
    EXPECT_EQ(h.hasGameSpeed, newer && version >= 14);
    if (h.hasGameSpeed) {
        EXPECT_EQ(h.gameSpeed, 45.5);
    }
    EXPECT_EQ(h.newCodeLayout, version >= 15);
    EXPECT_EQ(g_Package.formatMarker, 800);
}

// Twelve versions by two formats make 24 cases. The versions stand on both sides of every limit
// tested above, such as 7 and 8 or 13 and 14.
INSTANTIATE_TEST_SUITE_P(EveryLayout, Gen8RoundTrip,
                         testing::Combine(testing::Values(1, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17),
                                          testing::Values(1, 2)));

TEST(Gen8Header, RoomCountStandsWhereEachVersionPutsIt) {
    // The count moves back by the size of each field put before it. From version 9 to 10 it goes
    // from 100 to 104 for the display name, then 8 more for word104 in 11, 8 for the feature flags
    // in 12, 4 for word120 in 13 and 4 for the debugger port in 14, which makes 128.
    const std::pair<int, uint32_t> table[] = {{0, 44},   {7, 44},   {8, 100},  {9, 100},  {10, 104},
                                              {11, 112}, {12, 120}, {13, 124}, {14, 128}, {16, 128}};
    for (auto [version, offset] : table) EXPECT_EQ(Gen8_RoomCountOffset(static_cast<uint8_t>(version)), offset);
}

// Offsets in the built body, checked against the numbers themselves rather than the shared table.
uint32_t BodyWord(const packbuilder::BuildResult& built, uint32_t offset) {
    // The 8 steps over the chunk's head, so offsets count from the start of its body.
    uint32_t gen8 = built.layout.ChunkOffset(packbuilder::TagFromText("GEN8"));
    return Package_ReadU32(built.bytes.data() + gen8 + 8 + offset);
}

TEST(Gen8Header, Version13RoomsAndVersion16GameSpeedLieAtTheirOffsets) {
    Package v13;
    v13.Header().version = 13;
    v13.Header().rooms = {7, 8, 9};
    // Version 13 has no place for the port, so this value is lost in the build and the load
    // answers 6502.
    v13.Header().debuggerPort = 9999;
    packbuilder::BuildResult built = v13.Build();
    ASSERT_TRUE(built.Ok()) << built.error;
    // The count stands at 124 and the rooms follow as 4-byte words, so the third is at 128 + 2 * 4
    // = 136.
    EXPECT_EQ(BodyWord(built, 124), 3u);
    EXPECT_EQ(BodyWord(built, 128), 7u);
    EXPECT_EQ(BodyWord(built, 136), 9u);
    {
        // The inner scope ends this fixture before the second package is loaded into the same
        // globals.
        PackageFixture fixture(built.bytes);
        ASSERT_TRUE(fixture.Load());
        EXPECT_EQ(g_GameHeader.debuggerPort, 6502u);
        EXPECT_EQ(g_GameHeader.roomOrder, (std::vector<uint32_t>{7, 8, 9}));
        EXPECT_FALSE(g_GameHeader.hasGameSpeed);
    }

    Package v16;
    v16.Header().version = 16;
    v16.Header().format = 2;
    v16.Header().gameSpeed = 30.0f;
    built = v16.Build();
    ASSERT_TRUE(built.Ok()) << built.error;
    // The room list, whose length varies, lies between the count at 128 and the speed, so 172 goes
    // with the builder's default list.
    uint32_t bits = BodyWord(built, 172);
    float speed;
    // Copies the bit pattern into a float; a plain conversion would turn the integer's value into
    // a number instead.
    std::memcpy(&speed, &bits, sizeof(speed));
    EXPECT_EQ(speed, 30.0f);
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load());
    EXPECT_EQ(g_GameHeader.gameSpeed, 30.0);
}

TEST(Gen8Header, OldVersionsNeverTakeTheirRoomCountForTheNewerFormat) {
    Package package;
    package.Header().version = 7;
    package.Header().rooms = {1, 2, 3};
    packbuilder::BuildResult built = package.Build();
    ASSERT_TRUE(built.Ok()) << built.error;
    // Three rooms on purpose: a count of 3, mistaken for the format number, would pass the test
    // for at least 2.
    EXPECT_EQ(BodyWord(built, 44), 3u);
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load());
    EXPECT_FALSE(g_GameHeader.newerFormat);
    EXPECT_FALSE(g_GameHeader.hasGameSpeed);
    EXPECT_EQ(g_GameHeader.windowWidth, 800u);
    EXPECT_EQ(g_GameHeader.infoFlags, 2u);
    EXPECT_EQ(g_GameHeader.roomOrder.size(), 3u);
}

TEST(Gen8Header, DefaultsAndSwitches) {
    Package package;
    package.Header().configName.reset();
    package.Header().infoFlags = 0x1001;
    packbuilder::BuildResult built = package.Build();
    ASSERT_TRUE(built.Ok()) << built.error;

    // Set before the load, because the switch takes effect while the header is read: 0x1001 loses
    // its lowest bit and becomes 0x1000.
    g_CommandLine.inAWindow = true;
    {
        PackageFixture fixture(built.bytes);
        ASSERT_TRUE(fixture.Load());
        EXPECT_EQ(g_GameHeader.configName, "Default");
        EXPECT_EQ(g_GameHeader.infoFlags, 0x1000u); // full screen cleared
        EXPECT_TRUE(g_GameHeader.noExternalCalls);
    }
    g_CommandLine.inAWindow = false;
    // The same bytes loaded again without the switch keep 0x1001, so the package itself was not
    // altered.
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load());
    EXPECT_EQ(g_GameHeader.infoFlags, 0x1001u);
}

TEST(Gen8Header, BuilderDefaultsNeverWaitForADebuggerNorSpin) {
    // Left untouched, so the checks below hold the builder's own defaults in place.
    Package package;
    packbuilder::BuildResult built = package.Build();
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load());
    EXPECT_NE(g_GameHeader.noDebugFlag, 0);
    EXPECT_TRUE(g_GameHeader.newerFormat);
    EXPECT_TRUE(g_GameHeader.hasGameSpeed);
    EXPECT_GT(g_GameHeader.gameSpeed, 0.0);
}

TEST(Gen8Header, OlderTagsMarkTheOlderPackageFormat) {
    for (const char* tag : {"GEN7", "GENL"}) {
        Package package;
        package.Header().tag = tag;
        packbuilder::BuildResult built = package.Build();
        ASSERT_TRUE(built.Ok()) << built.error;
        PackageFixture fixture(built.bytes);
        ASSERT_TRUE(fixture.Scan());
        // Scanning alone still leaves 800; the marker drops to 700 only when the walk reaches the
        // older tag, so it must not be relied on between the two.
        EXPECT_EQ(g_Package.formatMarker, 800) << tag;
        ASSERT_TRUE(fixture.Walk());
        EXPECT_EQ(g_Package.formatMarker, 700) << tag;
        // The header under an older tag is still read, here with the builder's default name.
        EXPECT_EQ(g_GameHeader.gameName, "Game");
    }
}

} // namespace
