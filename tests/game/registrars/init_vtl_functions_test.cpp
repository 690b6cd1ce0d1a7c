#include <gtest/gtest.h>

#include <string>

#include "packbuilder/package.h"
#include "support/package_fixture.h"

namespace {

const char kLabels[] = "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..Time.."
                       "DS..Sound..Physics..Gamepad..Buffers..Networking..Shaders..Corvel..Multiplayer..Fini\n";

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// The header scan registers the built-in families once, in the engine's fixed order, when it
// meets the header chunk, even when the package carries two.
TEST(InitVTLFunctions, TheHeaderScanRegistersEveryFamilyOnceInOrder) {
    packbuilder::Package package;
    package.AddRawChunk("DAFL").bytes.U32(0);
    packbuilder::BuildResult built = package.Build();
    ASSERT_TRUE(built.Ok()) << built.error;
    // A second header chunk: the first one's bytes again.
    uint32_t gen8 = built.layout.ChunkOffset(packbuilder::TagFromText("GEN8"));
    uint32_t length = packbuilder::GetU32(built.bytes.data() + gen8 + 4);
    std::vector<uint8_t> bytes = built.bytes;
    bytes.insert(bytes.end(), built.bytes.begin() + gen8, built.bytes.begin() + gen8 + 8 + length);
    packbuilder::PutU32(bytes.data() + 4, static_cast<uint32_t>(bytes.size() - 8));

    PackageFixture fixture(bytes);
    ASSERT_TRUE(fixture.Scan()) << fixture.Consoles().Error();
    const std::string& debug = fixture.Consoles().Debug();
    EXPECT_EQ(Occurrences(debug, "Get Header Information\n"), 2u);
    EXPECT_EQ(Occurrences(debug, "InitVTLFunctions\n"), 1u);
    // The high-score step reads "hiscore.dat" and so finds (and logs) the save area's folder, the
    // first time a scan of the process needs it.
    std::string steps = debug;
    if (size_t at = steps.find("SavePrePend = "); at != std::string::npos)
        steps.erase(at, steps.find('\n', at) - at + 1);
    EXPECT_NE(steps.find(std::string("InitVTLFunctions\n") + kLabels), std::string::npos) << debug;
}

} // namespace
