/*
 * Builds debug files from short source texts, loads them into the engine's debug-symbol reader and
 * checks what its lookups answer. The usual path is DebugFile for the bytes, DebugSymbols_Read to
 * load them, lookups by code or instance index, then DebugSymbols_Free. The lookups take no
 * handle: they answer from one loaded state that the tests share, so a test that loads a file must
 * free it before the next one starts. Other tests check how the file's path is derived from the
 * package's, and that damaged bytes are refused without leaving a record behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "packbuilder/source.h"
#include "script/package/debug_symbols.h"
#include "support/console_capture.h"
#include "support/file_area_tree.h"

namespace {

// The path comes back as a block that the caller must release, so it is copied into a string
// before MemoryManager_Free. The text "(null)" stands for no path, which a std::string could not
// hold as a null pointer.
std::string PathFor(const char* package) {
    char* path = DebugSymbols_PathFor(package);
    std::string result = path != nullptr ? path : "(null)";
    MemoryManager_Free(path);
    return result;
}

// Only the file name's extension changes; a dot in a folder's name is not an extension.
TEST(DebugSymbols, TheFileIsThePackagesNameWithAnotherExtension) {
    // The last dot counts only when it follows the last separator, of either kind. In
    // "/srv/my.games/data" the dot belongs to the folder, so the extension is appended; in
    // "data.tar.win" only ".win" is replaced.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\games\\x\\data.win", "C:\\games\\x\\data.cvdebug"},
        {"C:\\my.games\\data", "C:\\my.games\\data.cvdebug"},
        {"/srv/my.games/data", "/srv/my.games/data.cvdebug"},
        {"/srv/game/data.tar.win", "/srv/game/data.tar.cvdebug"},
        {"data.win", "data.cvdebug"},
        {"data", "data.cvdebug"},
        {"", "(null)"},
    };
    for (const auto& [package, expected] : cases) EXPECT_EQ(PathFor(package), expected) << package;
    EXPECT_EQ(PathFor(nullptr), "(null)");
}

// The order of the code blocks gives the indexes used below: a is 0, b is 1, c is 2. Each entry
// covers a different case: a has a record of two words, c a record of none, and b a source text
// but no record.
const char kSource[] = "code a {\n exit\n}\ncode b {\n exit\n}\ncode c {\n exit\n}\n"
                       "debug {\n"
                       "    record a 1 2\n"
                       "    record c\n"
                       "    source b \"b's text\"\n"
                       "    instances 2 10 20\n"
                       "}\n";

std::vector<uint8_t> DebugFile(const std::string& source = kSource) {
    packbuilder::BuildResult built = packbuilder::BuildFromSource(source);
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value. A failed build is therefore reported here, and the caller goes on with
    // whatever bytes there are.
    EXPECT_TRUE(built.Ok()) << built.error;
    return built.debugBytes;
}

TEST(DebugSymbols, RecordsSourcesAndInstancesByCodeIndex) {
    ConsoleCapture consoles;
    std::vector<uint8_t> file = DebugFile();
    ASSERT_TRUE(DebugSymbols_Read(file.data(), static_cast<uint32_t>(file.size()), false));
    EXPECT_NE(consoles.Debug().find("Process Chunk: DBGI   "), std::string::npos);
    const uint8_t* a = DebugInfo_ForCode(0);
    ASSERT_NE(a, nullptr);
    // A record starts with its word count, and the words follow from byte 4. For "record a 1 2"
    // that is 2, 1, 2, so the second word lies at byte 8.
    EXPECT_EQ(packbuilder::GetU32(a), 2u);
    EXPECT_EQ(packbuilder::GetU32(a + 8), 2u);
    EXPECT_EQ(DebugInfo_ForCode(1), nullptr) << "mapped to no record (-1)";
    ASSERT_NE(DebugInfo_ForCode(2), nullptr);
    EXPECT_EQ(packbuilder::GetU32(DebugInfo_ForCode(2)), 0u) << "a record of no words";
    EXPECT_EQ(DebugInfo_ForCode(3), nullptr);
    EXPECT_EQ(DebugInfo_ForCode(-1), nullptr);
    EXPECT_TRUE(DebugSymbols_HasSources());
    EXPECT_STREQ(DebugSymbols_SourceText(1), "b's text");
    EXPECT_EQ(DebugSymbols_SourceText(0), nullptr);
    EXPECT_EQ(DebugSymbols_SourceText(3), nullptr);
    uint32_t count;
    const uint8_t* instances = DebugSymbols_Instances(&count);
    EXPECT_EQ(count, 2u);
    ASSERT_NE(instances, nullptr);
    // The pointer is to the first word after the count, so byte 4 holds the second of 10 and 20.
    EXPECT_EQ(packbuilder::GetU32(instances + 4), 20u);
    DebugSymbols_Free();
    EXPECT_EQ(DebugInfo_ForCode(0), nullptr);
    EXPECT_FALSE(DebugSymbols_HasSources());
}

// Instance names are offsets into the file of NUL-terminated texts: one outside the file, a 0, a
// count larger than the chunk holds, or a text that runs to the file's end without its NUL reads
// as no name, never past the file.
TEST(DebugSymbols, InstanceNamesAreCheckedOffsets) {
    ConsoleCapture consoles;
    auto source = [](const std::string& words) {
        return std::string("code a {\n exit\n}\ncode b {\n exit\n}\n"
                           "debug {\n    source b \"inst_name\"\n    instances 6 ") +
               words + "\n}\n";
    };
    // The layout does not depend on the words' values: a first build finds the text and the end.
    std::vector<uint8_t> probe = DebugFile(source("0 0 0 0 0"));
    const std::string bytes(probe.begin(), probe.end());
    const size_t text = bytes.find("inst_name");
    ASSERT_NE(text, std::string::npos);
    const size_t size = probe.size();
    // Entry 3 points at the file's last four bytes, which are entry 4 itself. The number
    // 1094795585 is 0x41414141, so it serves twice: as text it is four letters without a NUL, and
    // as an offset it is far outside the file.
    std::vector<uint8_t> file = DebugFile(source(std::to_string(text) + " 0 " + std::to_string(size + 10) + " " +
                                                 std::to_string(size - 4) + " 1094795585"));
    // The offsets were measured in the first build, so they hold only if the second has the same
    // layout.
    ASSERT_EQ(file.size(), size);
    ASSERT_TRUE(DebugSymbols_Read(file.data(), static_cast<uint32_t>(file.size()), false));
    EXPECT_STREQ(DebugSymbols_InstanceName(0), "inst_name");
    EXPECT_EQ(DebugSymbols_InstanceName(1), nullptr) << "0 names none";
    EXPECT_EQ(DebugSymbols_InstanceName(2), nullptr) << "outside the file";
    EXPECT_EQ(DebugSymbols_InstanceName(3), nullptr) << "the last word, \"AAAA\", has no NUL before the end";
    EXPECT_EQ(DebugSymbols_InstanceName(4), nullptr) << "outside the file";
    EXPECT_EQ(DebugSymbols_InstanceName(5), nullptr) << "the count promises more than the chunk holds";
    EXPECT_EQ(DebugSymbols_InstanceName(6), nullptr);
    DebugSymbols_Free();
    EXPECT_EQ(DebugSymbols_InstanceName(0), nullptr);
}

// `.pos N` lines give a code's debug record {offset of the next instruction, N} pairs without
// counting bytes, after the words of its `record` line when it has one.
TEST(DebugSymbols, PositionLinesBuildDebugRecords) {
    ConsoleCapture consoles;
    std::vector<uint8_t> file = DebugFile("code a {\n.pos 3\n push.i.e 1\n.pos 4\n popz.i\n exit\n}\n"
                                          "code b {\n push.i.e 1\n popz.i\n.pos 9\n exit\n}\n"
                                          "code c {\n exit\n}\n"
                                          "debug {\n    record b 100\n}\n");
    ASSERT_TRUE(DebugSymbols_Read(file.data(), static_cast<uint32_t>(file.size()), false));
    auto words = [](int32_t code) {
        std::vector<uint32_t> out;
        const uint8_t* record = DebugInfo_ForCode(code);
        if (record == nullptr) return out;
        for (uint32_t i = 0; i < packbuilder::GetU32(record); ++i) out.push_back(packbuilder::GetU32(record + 4 + 4 * i));
        return out;
    };
    // The offsets count from the start of each code. In a, the first push takes 4 bytes, which
    // gives the pairs 0, 3 and 4, 4. In b, two instructions of 4 bytes precede the line, so 8, 9
    // follows the 100 of its record line.
    EXPECT_EQ(words(0), (std::vector<uint32_t>{0, 3, 4, 4}));
    EXPECT_EQ(words(1), (std::vector<uint32_t>{100, 8, 9}));
    EXPECT_EQ(DebugInfo_ForCode(2), nullptr) << "no record, no positions";
    DebugSymbols_Free();
}

// The DBGI chunk of kSource: n = 3, a map of 3, m = 2, two record offsets.
constexpr uint32_t kDbgiBody = 16;
// The count at 16 takes 4 bytes, the map of three codes 12 and the count of records 4, so the
// first record's offset is at 36.
constexpr uint32_t kFirstRecordOffset = kDbgiBody + 4 + 12 + 4;

// A damaged file is ignored as a whole, with a line saying so, so that nothing reads outside it.
TEST(DebugSymbols, ADamagedFileIsIgnored) {
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
        const char* message;
    };
    const Case cases[] = {
        {"a record offset past the file", kFirstRecordOffset, 0x7FFFFFF0, "a debug record lies outside the file"},
        {"a record longer than the file", 0, 0x10000000, "a debug record lies outside the file"},
        {"a record map longer than the chunk", kDbgiBody, 0x10000000, "DBGI is too short for its record map"},
        {"the FORM length", 4, 12, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture consoles;
        std::vector<uint8_t> file = DebugFile();
        // A position of 0 stands for the first record itself, whose place is known only once the
        // file is built. The word overwritten there is the record's count, which then promises far
        // more words than the file holds.
        uint32_t at = c.at != 0 ? c.at : packbuilder::GetU32(file.data() + kFirstRecordOffset);
        packbuilder::PutU32(file.data() + at, c.value);
        EXPECT_FALSE(DebugSymbols_Read(file.data(), static_cast<uint32_t>(file.size()), false));
        EXPECT_EQ(DebugInfo_ForCode(0), nullptr);
        EXPECT_NE(consoles.Error().find(c.message), std::string::npos) << consoles.Error();
    }
}

TEST(DebugSymbols, TheFileBesideThePackageIsReadFromTheBundleArea) {
    FileAreaTree tree;
    std::vector<uint8_t> file = DebugFile();
    tree.Write("game/data.cvdebug", std::string(file.begin(), file.end()));
    ConsoleCapture consoles;
    // The call is given the package's path, not the debug file's, and finds data.cvdebug beside it
    // by the changed extension.
    ASSERT_TRUE(LoadDebugChunks((tree.Game() + "/data.win").c_str())) << consoles.Error();
    EXPECT_STREQ(DebugSymbols_SourceText(1), "b's text");
    DebugSymbols_Free();
    EXPECT_FALSE(LoadDebugChunks((tree.Game() + "/other.win").c_str())) << "no file: nothing";
}

} // namespace
