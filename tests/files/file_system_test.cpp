/*
 * Exercises the script built-ins for file names, files, folders, searches, parameters, CSV loading
 * and zip unpacking by calling them by name, as a script would. FileAreaTree gives a test two
 * areas on disk: what it writes under game/ is the shipped bundle, and data/Game/ is the save
 * area, where the built-ins put what they write. A test lays out files, makes its calls in order,
 * then compares the answers, the files left on disk and, where ConsoleCapture is used, the
 * messages printed. The order matters inside a test, because a search, the parameter list and the
 * files carry over from one call to the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <vector>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/ds_pools.h"
#include "files/files_state.h"
#include "files_test_support.h"
#include "foundation/run/game_settings.h"
#include "support/external_tools.h"
#include "support/file_area_tree.h"
#include "support/scope_end.h"

namespace {

// Runs one whole search and returns the names in the order they were given, so a comparison with a
// vector checks the order too. An empty name ends the loop. The built-ins hold the search between
// calls, which is why it is closed here even when nothing matched.
std::vector<std::string> FindAll(const char* mask, int32_t bits) {
    std::vector<std::string> names;
    for (std::string name = CallText("file_find_first", {String(mask), Number(bits)}); !name.empty();
         name = CallText("file_find_next"))
        names.push_back(name);
    Call("file_find_close");
    return names;
}

// Both kinds of slash end a folder, so "C:\\x/y.txt" gives "y.txt". The extension is sought in the
// whole text, folders included: "dir.d/file" gives ".d/file". filename_change_ext puts the new
// text in place of the last dot and what follows, so "a.txt" with "png" becomes "apng"; a name
// that has no dot gets one added, so "a" with "png" becomes "a.png".
TEST(FileNames, PartsOfNames) {
    struct Case {
        const char* builtin;
        const char* name;
        const char* extension;
        const char* result;
    } cases[] = {
        {"filename_name", "C:\\x/y.txt", nullptr, "y.txt"},
        {"filename_name", "plain", nullptr, "plain"},
        {"filename_ext", "y.txt", nullptr, ".txt"},
        {"filename_ext", "y", nullptr, ""},
        {"filename_ext", "dir.d/file", nullptr, ".d/file"},
        {"filename_drive", "C:\\games\\a.txt", nullptr, "C:"},
        {"filename_drive", "/games/a.txt", nullptr, ""},
        {"filename_path", "saves\\slot1/a.sav", nullptr, "saves\\slot1/"},
        {"filename_path", "", nullptr, ""},
        {"filename_dir", "saves/slot1/a.sav", nullptr, "saves/slot1"},
        {"filename_dir", "saves//a.sav", nullptr, "saves"}, // "saves/" loses its last separator
        {"filename_change_ext", "a.txt", ".png", "a.png"},
        {"filename_change_ext", "a.txt", "png", "apng"},
        {"filename_change_ext", "a", "png", "a.png"},
        {"filename_change_ext", "a", ".png", "a.png"},
        {"filename_change_ext", "a.b.c", ".d", "a.b.d"},
        {"filename_change_ext", "a", "", "a"},
    };
    for (const Case& c : cases) {
        // A null extension marks a built-in that takes the name alone, so the second argument is
        // left out rather than passed as empty text.
        std::vector<RValue> arguments = {String(c.name)};
        if (c.extension != nullptr) arguments.push_back(String(c.extension));
        EXPECT_EQ(CallText(c.builtin, arguments), c.result) << c.builtin << " " << c.name;
    }
}

// A bare name is looked up on disk: one found in the save area answers with that folder, one found
// in the bundle with the game folder, and one found in neither with empty text. filename_path ends
// in a slash and filename_dir does not.
TEST(FileNames, NamesWithoutAFolderTakeTheFilesOwn) {
    FileAreaTree tree;
    tree.Write("data/Game/saved.txt", "s");
    tree.Write("game/shipped.txt", "b");
    EXPECT_EQ(CallText("filename_path", {String("saved.txt")}), tree.Save() + "/");
    EXPECT_EQ(CallText("filename_dir", {String("saved.txt")}), tree.Save());
    EXPECT_EQ(CallText("filename_path", {String("shipped.txt")}), tree.Game() + "/");
    EXPECT_EQ(CallText("filename_dir", {String("nowhere.txt")}), "");
    EXPECT_EQ(CallText("filename_path", {String("nowhere.txt")}), "");
}

TEST(FileSystem, ExistsDeleteCopyAndRename) {
    FileAreaTree tree;
    ConsoleCapture console;
    tree.Write("game/shipped.txt", "bundle");
    EXPECT_EQ(CallReal("file_exists", {String("shipped.txt")}), 1);
    EXPECT_EQ(CallReal("file_delete", {String("shipped.txt")}), 0) << "the bundle is never written";
    EXPECT_TRUE(tree.Exists("game/shipped.txt"));

    // A copy answers 0 for success, unlike the other calls here, where 1 means done. The source
    // comes from the bundle but the copy lands in the save area, and the folder copies/ is made on
    // the way.
    EXPECT_EQ(CallReal("file_copy", {String("shipped.txt"), String("copies/one.txt")}), 0);
    EXPECT_EQ(tree.Read("data/Game/copies/one.txt"), "bundle");
    // A missing source is told apart by -1 and a console line that repeats the name as the script
    // gave it, not the full path.
    EXPECT_EQ(CallReal("file_copy", {String("missing.txt"), String("two.txt")}), -1);
    EXPECT_EQ(console.Take(), "Unable to open source file missing.txt\n");

    EXPECT_EQ(CallReal("file_rename", {String("copies/one.txt"), String("copies/renamed.txt")}), 1);
    EXPECT_EQ(tree.Read("data/Game/copies/renamed.txt"), "bundle");
    // The kind of the result is checked through Call, because CallReal would read the number field
    // and could not tell undefined from a number.
    EXPECT_TRUE(Call("file_rename", {String("shipped.txt"), String("x.txt")}).Undefined())
        << "an old name outside the save area answers undefined";
    EXPECT_EQ(CallReal("file_delete", {String("copies/renamed.txt")}), 1);
    EXPECT_EQ(CallReal("file_exists", {String("copies/renamed.txt")}), 0);
}

TEST(FileSystem, Folders) {
    FileAreaTree tree;
    // One call makes the missing parents too: a and a/b did not exist before it.
    EXPECT_EQ(CallReal("directory_create", {String("a/b/c")}), 1);
    EXPECT_EQ(CallReal("directory_create", {String("a/b/c")}), 1) << "an existing folder still answers 1";
    EXPECT_EQ(CallReal("directory_exists", {String("a/b")}), 1);
    tree.Write("game/levels/one.lvl", "1");
    EXPECT_EQ(CallReal("directory_exists", {String("levels")}), 1) << "the bundle's folders count";
    // Puts a file at the bottom of the tree, so that the destroy below has to remove folders that
    // are not empty.
    tree.Write("data/Game/a/b/c/file.txt", "x");
    Call("directory_destroy", {String("a")});
    EXPECT_FALSE(tree.Exists("data/Game/a"));
    EXPECT_EQ(CallReal("directory_exists", {String("a")}), 0);
}

TEST(FileSystem, FindListsBothAreasEachNameOnce) {
    FileAreaTree tree;
    tree.Write("data/Game/b.txt", "");
    tree.Write("data/Game/a.txt", "");
    tree.Write("data/Game/sub/x.txt", "");
    tree.Write("data/Game/locked.txt", "");
    tree.Write("game/a.txt", "");
    tree.Write("game/c.txt", "");
    tree.Write("game/other.dat", "");
    // Mode 0444 takes away the write permission, which is what the searches and file_attributes
    // below report as attribute 1.
    chmod(tree.Path("data/Game/locked.txt").c_str(), 0444);

    // The save area's names come first in sorted order, then the bundle's, also sorted. a.txt
    // exists in both areas and is listed once, in its save area place. locked.txt shows that a
    // read-only file is listed even with no bits asked for.
    EXPECT_EQ(FindAll("*.txt", 0), (std::vector<std::string>{"a.txt", "b.txt", "locked.txt", "c.txt"}));
    // Bit 16 adds folders to the plain files, so sub appears among the save area's names. data.win
    // is not written by this test; it comes with the tree.
    EXPECT_EQ(FindAll("*", 16), (std::vector<std::string>{"a.txt", "b.txt", "locked.txt", "sub", "c.txt", "data.win", "other.dat"}));
    // Bit 1 narrows the list instead of adding to it: the read-only file is left and the ordinary
    // ones are gone.
    EXPECT_EQ(FindAll("*.*", 1), (std::vector<std::string>{"locked.txt"}));
    // The answer holds the attribute bits themselves: 1 for a read-only file, 16 for a folder. A
    // name that is not there gives 0 and no error.
    EXPECT_EQ(CallReal("file_attributes", {String("locked.txt"), Number(255)}), 1);
    EXPECT_EQ(CallReal("file_attributes", {String("sub"), Number(16)}), 16);
    EXPECT_EQ(CallReal("file_attributes", {String("nowhere"), Number(255)}), 0);

    // Past the last name, and without a search, every answer is empty.
    EXPECT_EQ(CallText("file_find_first", {String("c.*"), Number(0)}), "c.txt");
    EXPECT_EQ(CallText("file_find_next"), "");
    EXPECT_EQ(CallText("file_find_next"), "");
    // The second close finds no search open and must be harmless, as must the file_find_next after
    // it.
    Call("file_find_close");
    Call("file_find_close");
    EXPECT_EQ(CallText("file_find_next"), "");
    EXPECT_EQ(CallText("file_find_first", {String("*.none"), Number(0)}), "");
}

TEST(FileSystem, ParametersAndEnvironment) {
    // The parameters are the game settings' list, as the command line's parse fills it.
    const AtScopeEnd emptied([] { GameSettings_ClearParameters(); });
    // The list belongs to the whole process, so it is emptied before the first count as well as at
    // the end; entries left by another test would shift the indexes below.
    GameSettings_ClearParameters();
    EXPECT_EQ(CallReal("parameter_count"), 0);
    EXPECT_EQ(CallText("parameter_string", {Number(0)}), "");
    GameSettings_AddParameter("game");
    GameSettings_AddParameter("-debug");
    EXPECT_EQ(CallReal("parameter_count"), 2);
    EXPECT_EQ(CallText("parameter_string", {Number(0)}), "game");
    EXPECT_EQ(CallText("parameter_string", {Number(1)}), "-debug");
    // An index below zero or equal to the count gives empty text and raises no error.
    EXPECT_EQ(CallText("parameter_string", {Number(-1)}), "");
    EXPECT_EQ(CallText("parameter_string", {Number(2)}), "");
    // The value holds a two-byte UTF-8 character, which must reach the script unchanged.
    setenv("KESTLE_FILES_TEST", "v\xC3\xA9", 1);
    EXPECT_EQ(CallText("environment_get_variable", {String("KESTLE_FILES_TEST")}), "v\xC3\xA9");
    unsetenv("KESTLE_FILES_TEST");
    EXPECT_EQ(CallText("environment_get_variable", {String("KESTLE_FILES_TEST")}), "");
}

TEST(LoadCsv, ASmallFileCannotAskForAHugeGrid) {
    FileAreaTree tree;
    // The first row has 10000 commas, which makes 10001 fields, and 10000 short rows follow. A
    // grid as wide as the widest row would need 10001 x 10001 cells, about 100 million, for a file
    // of some 30000 bytes. The load must answer -1 before making it.
    std::string hostile(10000, ',');
    hostile += "\n";
    for (int i = 0; i < 10000; ++i) hostile += "x\n";
    ASSERT_GE(hostile.size(), 30000u);
    tree.Write("game/hostile.csv", hostile);
    int32_t grids = 0;
    // The pool reports its count through the pointer. Taking it before and after the load shows
    // whether a refused file still left a grid behind.
    DS_GetGridPool(&grids);
    EXPECT_EQ(CallReal("load_csv", {String("hostile.csv")}), -1);
    int32_t after = 0;
    DS_GetGridPool(&after);
    EXPECT_EQ(after, grids) << "no grid was made";

    // Ragged rows of an ordinary file still load, the short ones padded.
    tree.Write("game/scores.csv", "name,score,when\r\nann,12\r\n\"b, c\",7,today\r\nd\r\n");
    int32_t index = static_cast<int32_t>(CallReal("load_csv", {String("scores.csv")}));
    ASSERT_GE(index, 0);
    // The index load_csv returns is a position in the pool. The width comes from the widest row, 3
    // fields, and the height from the 4 lines, the header included.
    auto* grid = static_cast<CDS_Grid*>(DS_GetGridPool(&after)[index]);
    EXPECT_EQ(grid->m_width, 3);
    EXPECT_EQ(grid->m_height, 4);
    // Cell takes the column first, then the row, so this is the first field of the third line. The
    // quotes are gone and the comma inside them did not split the field.
    EXPECT_STREQ(RValue_GetText(grid->Cell(0, 2)), "b, c");
    EXPECT_EQ(Call("load_csv", {Number(1)}).error, "load_csv - parameter should be a filename");
}

// Builds an archive with libzip, entry by entry, so that names no archiver would write can be had.
void WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // A failed ASSERT leaves this helper only; the calling test goes on and fails at its own
    // checks.
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, bytes] : entries) {
        // The last argument, 0, tells libzip not to free the buffer. libzip reads it no earlier
        // than zip_close, so the entries must outlive that call; they do, since the caller owns
        // them.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        // The raw flag stores the name's bytes as given, with no guess at their encoding. On
        // success the archive takes over the source.
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW), 0) << name;
    }
    ASSERT_EQ(zip_close(archive), 0);
}

TEST(ZipUnzip, AnArchiveOfTheZipToolUnpacks) {
    FileAreaTree tree;
    ConsoleCapture console;
    ScratchDir scratch;
    scratch.Write("a.txt", "alpha");
    RunTool("mkdir -p " + scratch.Path() + "/sub/empty && printf beta > " + scratch.Path() + "/sub/b.txt");
    // zip runs from inside the scratch folder, so that the entry names are relative to it.
    RunTool("cd " + scratch.Path() + " && zip -q -r " + tree.Game() + "/pack.zip a.txt sub");
    // a.txt, sub/, sub/empty/ and sub/b.txt: four entries, two of them files.
    EXPECT_EQ(CallReal("zip_unzip", {String("pack.zip"), String("unpacked")}), 4);
    EXPECT_EQ(tree.Read("data/Game/unpacked/a.txt"), "alpha");
    EXPECT_EQ(tree.Read("data/Game/unpacked/sub/b.txt"), "beta");
    EXPECT_FALSE(tree.Exists("data/Game/unpacked/sub/empty")) << "folders are not written";

    // A missing archive counts 0 entries. The message names the save area path, although the
    // bundle is searched as well.
    EXPECT_EQ(CallReal("zip_unzip", {String("missing.zip"), String("x")}), 0);
    EXPECT_EQ(console.Take(), "Unable to open " + tree.Save() + "/missing.zip for decompression\n");
}

TEST(ZipUnzip, EntriesStayInsideTheirFolder) {
    FileAreaTree tree;
    ConsoleCapture console;
    // The refused names are a plain step up, an absolute path, steps up written with backslashes,
    // a drive letter, and a path that goes down one folder and up two. The last two entries are
    // harmless and must still be unpacked.
    WriteArchive(tree.Game() + "/slip.zip", {{"../escaped.txt", "1"},
                                              {"/abs.txt", "2"},
                                              {"in\\..\\..\\back.txt", "3"},
                                              {"C:/drive.txt", "4"},
                                              {"deep/../../up.txt", "5"},
                                              {"fine/ok.txt", "6"},
                                              {"..hidden/dots..txt", "7"}});
    EXPECT_EQ(CallReal("zip_unzip", {String("slip.zip"), String("out")}), 7) << "refused entries still count";
    EXPECT_EQ(tree.Read("data/Game/out/fine/ok.txt"), "6");
    EXPECT_EQ(tree.Read("data/Game/out/..hidden/dots..txt"), "7") << "dots inside a name are fine";
    // Lists places where the refused entries could have landed: beside the target folder, further
    // up, or inside it under a cleaned name.
    for (const char* outside : {"data/Game/escaped.txt", "data/escaped.txt", "abs.txt", "data/Game/out/abs.txt",
                                "data/Game/back.txt", "data/back.txt", "data/Game/up.txt", "data/Game/out/C:/drive.txt"})
        EXPECT_FALSE(tree.Exists(outside)) << outside;
    EXPECT_EQ(console.Take(), "UNZIP: Refusing entry outside the folder: ../escaped.txt\n"
                              "UNZIP: Refusing entry outside the folder: /abs.txt\n"
                              "UNZIP: Refusing entry outside the folder: in\\..\\..\\back.txt\n"
                              "UNZIP: Refusing entry outside the folder: C:/drive.txt\n"
                              "UNZIP: Refusing entry outside the folder: deep/../../up.txt\n");
}

// An entry past the size cap is refused before a byte of it is read: a small archive cannot fill
// the disk.
TEST(ZipUnzip, AnEntryPastTheCapIsRefused) {
    FileAreaTree tree;
    ConsoleCapture console;
    ScratchDir scratch;
    // truncate makes a sparse file that takes almost no disk space, and its zeros pack into a
    // small archive. The small file is added after the big one to show that a refusal does not
    // stop the unpacking.
    RunTool("truncate -s 257M " + scratch.Path() + "/zeros.bin && printf small > " + scratch.Path() + "/small.txt");
    RunTool("cd " + scratch.Path() + " && zip -q -1 " + tree.Game() + "/bomb.zip zeros.bin small.txt");
    // Both entries count, the refused one included, so the number alone does not tell that a file
    // was left out.
    EXPECT_EQ(CallReal("zip_unzip", {String("bomb.zip"), String("b")}), 2);
    EXPECT_FALSE(tree.Exists("data/Game/b/zeros.bin"));
    EXPECT_EQ(tree.Read("data/Game/b/small.txt"), "small");
    EXPECT_EQ(console.Take(), "UNZIP: Refusing entry larger than allowed: zeros.bin\n");
}

} // namespace
