/*
 * Checks that damaged packages are refused by the right pass and with the right message. Cases
 * come either from source files, whose comment lines carry the expected result, or from bytes of a
 * sound package altered in the test. Each byte image goes into a package fixture, whose scan and
 * walk results are compared with the expectation before its captured error text is searched.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "packbuilder/package.h"
#include "packbuilder/source.h"
#include "support/package_fixture.h"

namespace {

// Each source in tests/packages/broken/ builds a damaged package and says, in a comment, which
// pass must refuse it and with what message:
//   # expect-scan: TEXT   the header scan fails and prints TEXT
//   # expect-walk: TEXT   the header scan passes and the chunk walk fails and prints TEXT
struct BrokenCase {
    std::string file;
    bool inScan;
    // Stays empty when the source has no expect line, which the test reports as a failure of that
    // case.
    std::string message;
};

// Returns an empty list when the folder cannot be opened, so the caller has to check the count.
std::vector<BrokenCase> LoadCases() {
    std::vector<BrokenCase> cases;
    std::string folder = SourcePath("tests/packages/broken");
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return cases;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // The size test comes first because size() - 4 would wrap around on a shorter name; it
        // also drops a file called just ".kpk".
        if (name.size() < 5 || name.substr(name.size() - 4) != ".kpk") continue;
        std::ifstream in(folder + "/" + name);
        std::string line;
        BrokenCase c{folder + "/" + name, false, ""};
        while (std::getline(in, line)) {
            for (const char* key : {"# expect-scan: ", "# expect-walk: "}) {
                if (line.rfind(key, 0) == 0) {
                    // Index 9 is the first letter after "# expect-": 's' for scan, 'w' for walk.
                    // If a file has several expect lines, the last one wins.
                    c.inScan = key[9] == 's';
                    c.message = line.substr(std::string(key).size());
                }
            }
        }
        cases.push_back(c);
    }
    closedir(dir);
    // readdir gives no fixed order, so sorting keeps the cases in the same order on every machine.
    std::sort(cases.begin(), cases.end(), [](auto& a, auto& b) { return a.file < b.file; });
    return cases;
}

TEST(BrokenPackages, EachFailsItsLoadWithItsMessage) {
    std::vector<BrokenCase> cases = LoadCases();
    // Without this minimum, a missing or emptied folder would let the loop run zero times and
    // pass.
    ASSERT_GE(cases.size(), 10u);
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_FALSE(c.message.empty()) << "no expect line";
        packbuilder::BuildResult built = packbuilder::BuildFromFile(c.file);
        ASSERT_TRUE(built.Ok()) << built.error;
        PackageFixture fixture(built.bytes);
        bool scanned = fixture.Scan();
        EXPECT_EQ(scanned, !c.inScan);
        // The walk is tried only after a passed scan, so for a scan case the errors come from the
        // scan alone.
        if (scanned) {
            EXPECT_FALSE(fixture.Walk());
        }
        const std::string& errors = fixture.Consoles().Error();
        EXPECT_NE(errors.find(c.message), std::string::npos) << "printed: " << errors;
        // Faults found while names are resolved and code is checked open with "Error on load".
        size_t reason = errors.rfind("Error on load\n", 0) == 0 ? 14 : 0;
        // The message must start the output, at 0, or directly after the 14 characters of the
        // prefix line.
        EXPECT_EQ(errors.find("Damaged game package"), reason) << "printed: " << errors;
    }
}

// Uses EXPECT because ASSERT returns without a value and cannot be used in a function that returns
// one.
std::vector<uint8_t> DefaultPackage() {
    packbuilder::Package package;
    packbuilder::BuildResult built = package.Build();
    EXPECT_TRUE(built.Ok()) << built.error;
    return built.bytes;
}

TEST(BrokenPackages, AMismatchedFormLengthFailsTheWalkTooInsteadOfSkippingEveryChunk) {
    std::vector<uint8_t> bytes = DefaultPackage();
    // Only the length field changes, so it disagrees with the real file size; the walk is called
    // without a scan before it.
    bytes[4] += 4;
    PackageFixture fixture(bytes);
    EXPECT_FALSE(fixture.Walk());
    EXPECT_NE(fixture.Consoles().Error().find("FORM length"), std::string::npos);
}

TEST(BrokenPackages, FilesTooShortOrWithStrayBytes) {
    for (size_t size : {0, 4, 7}) {
        std::vector<uint8_t> bytes = {'F', 'O', 'R', 'M', 0, 0, 0};
        bytes.resize(size);
        PackageFixture fixture(bytes);
        EXPECT_FALSE(fixture.Scan());
        EXPECT_FALSE(fixture.Walk());
        EXPECT_NE(fixture.Consoles().Error().find("too few for a package"), std::string::npos);
    }
    std::vector<uint8_t> bytes = DefaultPackage();
    bytes.insert(bytes.end(), {1, 2, 3});
    // Raises the length by the three bytes added, so that the stray bytes are reported and not a
    // length mismatch.
    bytes[4] += 3;
    PackageFixture fixture(bytes);
    EXPECT_FALSE(fixture.Scan());
    EXPECT_NE(fixture.Consoles().Error().find("3 stray bytes at offset"), std::string::npos);
}

TEST(BrokenPackages, ATextWithoutItsNulInsideThePackage) {
    packbuilder::Package package;
    packbuilder::RawChunkWriter& tail = package.AddRawChunk("DAFL");
    // Four nonzero bytes, so a text starting here meets no terminator before the file ends.
    tail.bytes.U32(0x41414141);
    packbuilder::BuildResult built = package.Build();
    ASSERT_TRUE(built.Ok()) << built.error;
    // The game name now points at the last four bytes of the file, which hold no NUL.
    uint32_t gen8 = built.layout.ChunkOffset(packbuilder::TagFromText("GEN8"));
    packbuilder::PutU32(built.bytes.data() + gen8 + 8 + 40, static_cast<uint32_t>(built.bytes.size() - 4));
    PackageFixture fixture(built.bytes);
    EXPECT_FALSE(fixture.Scan());
    EXPECT_NE(fixture.Consoles().Error().find("the header's game name at offset"), std::string::npos);
    EXPECT_NE(fixture.Consoles().Error().find("does not end inside the package"), std::string::npos);
}

} // namespace
