/*
 * Checks a high score table of ten places through its own functions, through the exact bytes of
 * its file and through the script builtins. Word, Named and File build file images by hand, so the
 * expected bytes do not come from the code being tested, while Names and Scores read the whole
 * table back for comparing. The table is reached through free functions and outlives a test, so
 * the fixture resets it before and after. The changed flag is followed along the way: adding a
 * score that gets in raises it, and saving or loading lowers it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/saves/high_scores.h"
#include "script/builtins/builtin_functions.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/file_area_tree.h"
#include "support/scope_end.h"
#include "system/system_registrars.h"

namespace {

const char kFile[] = "data/Game/hiscore.dat";

// Puts the low byte first whatever the machine's own order: 300 is 0x12C and becomes 2C 01 00 00.
std::string Word(uint32_t value) {
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 24)};
}

// A file of the given entries (each already encoded), its length word the length of the whole.
std::string File(const std::vector<std::string>& entries) {
    std::string body;
    for (const std::string& e : entries) body += e;
    // The length word counts the magic and itself, hence the 8: one entry of 12 bytes gives a file
    // of 20.
    return "HISC" + Word(static_cast<uint32_t>(8 + body.size())) + body;
}

std::string Named(const std::string& name, int32_t score) {
    // The outer remainder turns a padding of 4 into 0 when the length already divides by four. A
    // 1-byte name gets (4 - 1) % 4 = 3 bytes.
    std::string padding((4 - name.size() % 4) % 4, '\xF0');
    return Word(static_cast<uint32_t>(name.size())) + name + padding + Word(static_cast<uint32_t>(score));
}

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int32_t place = 1; place <= HIGHSCORE_ENTRIES; ++place) {
        const char* name = Highscore_GetName(place);
        // A std::string cannot be made from a null pointer, so a missing name gets a marker that
        // differs from the default "<nobody>".
        names.push_back(name != nullptr ? name : "<none>");
    }
    return names;
}

std::vector<int32_t> Scores() {
    std::vector<int32_t> scores;
    for (int32_t place = 1; place <= HIGHSCORE_ENTRIES; ++place) scores.push_back(Highscore_GetValue(place));
    return scores;
}

class HighScores : public ::testing::Test {
protected:
    void SetUp() override { Highscore_Reset(); }
    // TearDown runs before the fixture's members are destroyed, so the table is reset while the
    // file tree still exists.
    void TearDown() override { Highscore_Reset(); }
    FileAreaTree tree;
};

TEST_F(HighScores, TheTableStartsAsNobodyWithNothing) {
    EXPECT_EQ(Names(), std::vector<std::string>(10, "<nobody>"));
    EXPECT_EQ(Scores(), std::vector<int32_t>(10, 0));
    EXPECT_FALSE(Highscore_Changed());
    // Places run from 1 to 10, so 0 and 11 are the nearest ones outside on either side.
    EXPECT_EQ(Highscore_GetName(0), nullptr);
    EXPECT_EQ(Highscore_GetName(11), nullptr);
    EXPECT_EQ(Highscore_GetValue(11), 0);
}

TEST_F(HighScores, AddingKeepsTheTenBestAndEqualScoresStayBehind) {
    // The scores rise from 10 to 110, so each one enters at the top and pushes the rest down; the
    // eleventh drives out the 10.
    for (int32_t i = 1; i <= 11; ++i) Highscore_Add(("p" + std::to_string(i)).c_str(), i * 10);
    EXPECT_EQ(Scores(), (std::vector<int32_t>{110, 100, 90, 80, 70, 60, 50, 40, 30, 20}));
    EXPECT_EQ(Names().front(), "p11");
    EXPECT_TRUE(Highscore_Changed());

    // The loop left the flag raised. Saving lowers it first, so the check after "low" shows what
    // that call alone does.
    Highscore_Save();
    EXPECT_FALSE(Highscore_Changed());
    Highscore_Add("low", 5);
    EXPECT_FALSE(Highscore_Changed()) << "a score below all ten changes nothing";
    EXPECT_EQ(Scores().back(), 20);

    // The tie goes in below the older 110, and the extra entry drops the 20 off the end, which
    // leaves 30 as the last score.
    Highscore_Add("tie", 110);
    EXPECT_EQ(Names()[0], "p11");
    EXPECT_EQ(Names()[1], "tie");
    EXPECT_EQ(Scores().back(), 30);
}

// The bytes of the file: a 5-byte name takes three 0xF0 bytes, a 4-byte name none, an empty name
// none, and the defaults fill the rest.
TEST_F(HighScores, TheSavedFileHasItsGoldenBytes) {
    Highscore_Add("Alice", 300);
    Highscore_Add("Bobo", 200);
    Highscore_Add("", 100);
    Highscore_Save();
    std::vector<std::string> entries = {Word(5) + "Alice\xF0\xF0\xF0" + Word(300), Word(4) + "Bobo" + Word(200),
                                        Word(0) + Word(100)};
    // Places four to ten keep their default, whose 8-byte name needs no padding: 4 + 8 + 4 = 16
    // bytes an entry.
    for (int32_t i = 3; i < 10; ++i) entries.push_back(Word(8) + "<nobody>" + Word(0));
    EXPECT_EQ(tree.Read(kFile), File(entries));
    // The header, Alice, Bobo, the empty name and seven defaults: 8 + 16 + 12 + 8 + 112 = 156
    // bytes.
    EXPECT_EQ(tree.Read(kFile).size(), 8u + 16 + 12 + 8 + 7 * 16);

    // Read back, the empty name is no name; written again, such an entry is two zero words, so its
    // score reads back as 0.
    Highscore_Reset();
    Highscore_Load();
    EXPECT_EQ(Names()[0], "Alice");
    EXPECT_EQ(Names()[1], "Bobo");
    EXPECT_EQ(Names()[2], "<none>");
    EXPECT_EQ(Scores()[2], 100);
    EXPECT_FALSE(Highscore_Changed());
    // 150 lies between Bobo's 200 and the nameless 100, so the nameless entry moves to place four.
    // In the file it then starts after the header, Alice, Bobo and Zed's 12 bytes, at offset 48.
    Highscore_Add("Zed", 150);
    Highscore_Save();
    EXPECT_EQ(tree.Read(kFile).substr(8 + 16 + 12 + 12, 8), Word(0) + Word(0));
    Highscore_Load();
    EXPECT_EQ(Names()[3], "<none>");
    EXPECT_EQ(Scores()[3], 0);
}

TEST_F(HighScores, ClearingAloneLeavesTheFileAsItWas) {
    tree.Write(kFile, File({Named("keep", 9)}));
    Highscore_Load();
    // Loading leaves the changed flag down and clearing does not raise it, so the shutdown must
    // not write the emptied table over the file.
    Highscore_Clear();
    EXPECT_EQ(Names()[0], "<nobody>");
    Highscore_Shutdown();
    EXPECT_EQ(tree.Read(kFile), File({Named("keep", 9)}));
}

// Files the table refuses or reads only in part; entries not read keep their values.
TEST_F(HighScores, DamagedFilesAreReadUpToTheirDamage) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
        std::vector<int32_t> scores;
    };
    std::vector<std::string> nobody(10, "<nobody>");
    std::vector<int32_t> zero(10, 0);
    auto with = [](std::vector<std::string> v, std::vector<std::string> front) {
        for (size_t i = 0; i < front.size(); ++i) v[i] = front[i];
        return v;
    };
    auto withScores = [](std::vector<int32_t> v, std::vector<int32_t> front) {
        for (size_t i = 0; i < front.size(); ++i) v[i] = front[i];
        return v;
    };
    std::string longName(257, 'x');
    std::string limitName(256, 'y');
    std::string good = File({Named("a", 1), Named("b", 2)});
    std::string longer = good;
    // Changing the lowest byte of the length word is enough: two 12-byte entries and the header
    // make 32, and 33 still fits in one byte.
    longer[4] = static_cast<char>(good.size() + 1);
    // Except in the first three refused files, the header is right and the damage sits in an
    // entry, so entries before it count. The whole entry "c" after the 257-byte name stays unread.
    // The huge length 0xFFFFFFF0 would wrap round to 0 in 32 bits if 16 were added to it, so it
    // also tries the check against the file's end.
    const Case cases[] = {
        {"two good entries", good, with(nobody, {"a", "b"}), withScores(zero, {1, 2})},
        {"a length word above the file's size", longer, nobody, zero},
        {"a foreign magic", "HISK" + good.substr(4), nobody, zero},
        {"shorter than its header", "HIS", nobody, zero},
        {"a name of 257 bytes stops the reading",
         File({Named("a", 1), Word(257) + longName + "\xF0\xF0\xF0" + Word(3), Named("c", 4)}), with(nobody, {"a"}),
         withScores(zero, {1})},
        {"a name of 256 bytes is read", File({Named(limitName, 7)}), with(nobody, {limitName}), withScores(zero, {7})},
        {"an entry crossing the end", File({Named("a", 1), Word(6) + "abc"}), with(nobody, {"a"}),
         withScores(zero, {1})},
        {"a score cut short", File({Named("a", 1), Word(1) + "b\xF0\xF0\xF0" + "\x01\x02"}), with(nobody, {"a"}),
         withScores(zero, {1})},
        {"a length word cut short", File({Named("a", 1), "\x01\x02"}), with(nobody, {"a"}), withScores(zero, {1})},
        {"a huge length word", File({Word(0xFFFFFFF0u)}), nobody, zero},
    };
    for (const Case& c : cases) {
        // Entries that are not read keep their values, so without this reset the names of the
        // previous case would show up in the next.
        Highscore_Reset();
        tree.Write(kFile, c.bytes);
        Highscore_Load();
        EXPECT_EQ(Names(), c.names) << c.what;
        EXPECT_EQ(Scores(), c.scores) << c.what;
        EXPECT_FALSE(Highscore_Changed()) << c.what;
    }
}

TEST_F(HighScores, AMissingFileLeavesTheTable) {
    Highscore_Add("solo", 4);
    // The missing file costs no entry, yet the load still lowers the flag that adding "solo" had
    // raised.
    Highscore_Load();
    EXPECT_EQ(Names()[0], "solo");
    EXPECT_FALSE(Highscore_Changed());
}

TEST_F(HighScores, TheBuiltinsReadPlacesFromOne) {
    Function_FreeTable();
    AtScopeEnd freeTable([] { Function_FreeTable(); });
    RegisterInteractionFunctions();
    auto text = [](const char* s) {
        RValue v{};
        RValue_InitUndefined(&v);
        RValue_SetString(&v, s);
        return v;
    };
    auto number = [](double d) {
        RValue v{};
        RValue_InitUndefined(&v);
        RValue_SetReal(&v, d);
        return v;
    };
    RValue ann = text("ann");
    RValue bo = text("bo");
    // bo's 70 goes in above ann, so place 2 holds ann's score, with 50.9 cut to 50 and not rounded
    // to 51.
    CallBuiltin("highscore_add", {ann, number(50.9)});
    CallBuiltin("highscore_add", {bo, number(70)});
    // Both strings are released before the table is read, so the name it answers next must not
    // depend on these values.
    RValue_SetUndefined(&ann);
    RValue_SetUndefined(&bo);
    RValue name = CallBuiltin("highscore_name", {number(1)});
    EXPECT_STREQ(RValue_GetText(&name), "bo");
    RValue_SetUndefined(&name);
    RValue value = CallBuiltin("highscore_value", {number(2)});
    EXPECT_EQ(value.real, 50.0) << "the score is read as an int32";
    // Highscore_GetName answers a null pointer for place 11; the builtin gives the script an empty
    // string instead.
    RValue outside = CallBuiltin("highscore_name", {number(11)});
    EXPECT_STREQ(RValue_GetText(&outside), "");
    RValue_SetUndefined(&outside);
    EXPECT_EQ(CallBuiltin("highscore_value", {number(0)}).real, 0.0);
    CallBuiltin("highscore_clear", {});
    EXPECT_EQ(Names(), std::vector<std::string>(10, "<nobody>"));
    EXPECT_TRUE(Highscore_Changed()) << "clearing leaves the changed flag as it was";
}

} // namespace
