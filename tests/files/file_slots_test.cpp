/*
 * Checks the binary and text file functions that scripts call, and the slot tables behind their
 * ids. An open looks the name up in the bundle and the save area and returns an id, which indexes
 * g_FilesState.binary or g_FilesState.text. Writes stay in memory until the close, which stores
 * them in the save area and frees the slot. The tests therefore look at the disk before and after
 * closing, and at the console for opens that fail with -1. The tables are global, so the fixture
 * empties them around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/file_slots.h"
#include "files/files_state.h"
#include "files_test_support.h"
#include "support/file_area_tree.h"

namespace {

// Every test starts with both tables empty and leaves them so.
class FileSlots : public ::testing::Test {
protected:
    // Files_PackageGone stores binary files that are still open, so it may write into the tree.
    // That works because TearDown runs before the fixture's members are destroyed. Tests may
    // therefore end with handles open, as the slot-count test does.
    void SetUp() override { Files_ClearSlotTables(); }
    void TearDown() override { Files_PackageGone(); }
    FileAreaTree tree;
    ConsoleCapture console;
};

TEST_F(FileSlots, ThirtyOneOfEachKindOpenTogetherAndTheNextFails) {
    // Ids start at 1, so 31 opens give 1 to 31. Both kinds get the same number in each round
    // because they do not share a table.
    for (int32_t i = 1; i <= 31; ++i) {
        tree.Write("game/f" + std::to_string(i) + ".txt", "x");
        EXPECT_EQ(CallReal("file_bin_open", {String(("f" + std::to_string(i) + ".txt").c_str()), Number(0)}), i);
        EXPECT_EQ(CallReal("file_text_open_read", {String(("f" + std::to_string(i) + ".txt").c_str())}), i)
            << "the text table is separate";
    }
    for (const char* name : {"file_bin_open", "file_text_open_read"}) {
        // f1.txt exists, so the full table is what makes the open fail. Unlike a missing file,
        // which returns -1 with a console line, this is a script error.
        FileCall call = Call(name, {String("f1.txt"), Number(0)});
        EXPECT_EQ(call.error, "Cannot open another file (maximum exceeded).") << name;
    }
    // A closed id is handed out again, the lowest first.
    Call("file_bin_close", {Number(2)});
    // Slot 2 is the one free slot, and the open takes it whatever the file's name.
    EXPECT_EQ(CallReal("file_bin_open", {String("f5.txt"), Number(0)}), 2);
}

TEST_F(FileSlots, IdsOutsideTheOpenSlotsAreNotOpened) {
    // Pairs a function with its own wording of the error, since the messages differ between
    // reading, writing, closing and rewriting.
    struct Case {
        const char* name;
        const char* error;
    } cases[] = {
        {"file_bin_position", "File is not opened."},     {"file_bin_size", "File is not opened."},
        {"file_bin_read_byte", "File is not opened."},    {"file_bin_close", "Trying to close unopened file."},
        {"file_bin_rewrite", "Trying to rewrite unopened file."}, {"file_text_read_string", "File is not opened for reading."},
        {"file_text_eof", "File is not opened for reading."},     {"file_text_writeln", "File not opened for writing."},
    };
    for (const Case& c : cases) {
        // With both tables empty, -1 and 0 lie below the range, 3 and 31 are valid but closed
        // slots, and 32 is the first id past the end.
        for (double id : {0.0, -1.0, 3.0, 31.0, 32.0}) {
            EXPECT_EQ(Call(c.name, {Number(id)}).error, c.error) << c.name << " " << id;
        }
    }
    // Closing a text id that is in range but closed is accepted silently; outside the range it is not.
    EXPECT_EQ(Call("file_text_close", {Number(5)}).error, "");
    EXPECT_EQ(Call("file_text_close", {Number(32)}).error, "Trying to close text file that has not been opened.");
    EXPECT_EQ(Call("file_text_close", {Number(0)}).error, "Trying to close text file that has not been opened.");
}

TEST_F(FileSlots, BinaryBytesReadAndWrittenByMode) {
    // The length is given explicitly so that the string holds exactly these two bytes.
    tree.Write("data/Game/bytes.bin", std::string("\x01\x02", 2));
    int32_t reader = static_cast<int32_t>(CallReal("file_bin_open", {String("bytes.bin"), Number(0)}));
    EXPECT_EQ(CallReal("file_bin_size", {Number(reader)}), 2);
    EXPECT_EQ(CallReal("file_bin_read_byte", {Number(reader)}), 1);
    EXPECT_EQ(CallReal("file_bin_read_byte", {Number(reader)}), 2);
    // The file has 2 bytes and both are read, so the third read is an error rather than a special
    // value.
    FileCall atEnd = Call("file_bin_read_byte", {Number(reader)});
    EXPECT_EQ(atEnd.error, "Error reading byte.");
    // Mode 0 ignores writes without a word.
    EXPECT_EQ(Call("file_bin_write_byte", {Number(reader), Number(7)}).error, "");
    Call("file_bin_close", {Number(reader)});
    // Reading the file back shows that the ignored 7 did not reach the disk at the close.
    EXPECT_EQ(tree.Read("data/Game/bytes.bin"), std::string("\x01\x02", 2));

    int32_t writer = static_cast<int32_t>(CallReal("file_bin_open", {String("out/new.bin"), Number(1)}));
    EXPECT_TRUE(tree.Exists("data/Game/out")) << "the folder is made at the open";
    // Only the low 8 bits are kept: 300 is 256 + 44, so 0x2C is stored, and -1 becomes 0xFF.
    Call("file_bin_write_byte", {Number(writer), Number(300)});
    Call("file_bin_write_byte", {Number(writer), Number(-1)});
    // Mode 1 refuses reads. The position checked next is still 2, so the failed read did not move
    // it.
    EXPECT_EQ(Call("file_bin_read_byte", {Number(writer)}).error, "Error reading byte.");
    EXPECT_EQ(CallReal("file_bin_position", {Number(writer)}), 2);
    // A seek before the start stops at 0. It does not shorten the file: both bytes are stored at
    // the close.
    Call("file_bin_seek", {Number(writer), Number(-5)});
    EXPECT_EQ(CallReal("file_bin_position", {Number(writer)}), 0);
    EXPECT_FALSE(tree.Exists("data/Game/out/new.bin")) << "nothing reaches the disk before the close";
    Call("file_bin_close", {Number(writer)});
    EXPECT_EQ(tree.Read("data/Game/out/new.bin"), std::string("\x2C\xFF", 2));

    // Rewrite empties the file and makes it writable.
    int32_t again = static_cast<int32_t>(CallReal("file_bin_open", {String("out/new.bin"), Number(0)}));
    // Opened with mode 0, the file would ignore the write that follows; the rewrite changes that.
    // The old 2 bytes are dropped, so 65 leaves just "A".
    Call("file_bin_rewrite", {Number(again)});
    Call("file_bin_write_byte", {Number(again), Number(65)});
    Call("file_bin_close", {Number(again)});
    EXPECT_EQ(tree.Read("data/Game/out/new.bin"), "A");
}

// A file the game shipped and then opens for writing is stored into the save area; the bundle is
// never written.
TEST_F(FileSlots, AWritableOpenOfABundleFileStoresIntoTheSaveArea) {
    tree.Write("game/level.bin", "abc");
    // Mode 2 allows both reading and writing and keeps the existing content.
    int32_t id = static_cast<int32_t>(CallReal("file_bin_open", {String("level.bin"), Number(2)}));
    // The path still names the bundle's file while it is open, so the close has to choose the save
    // area for itself rather than store to this path.
    EXPECT_EQ(g_FilesState.binary[id].path, tree.Game() + "/level.bin") << "resolved to the bundle's path";
    EXPECT_EQ(CallReal("file_bin_read_byte", {Number(id)}), 'a');
    // Reading 'a' moved the position to 1, so 'X' replaces 'b' and "abc" becomes "aXc".
    Call("file_bin_write_byte", {Number(id), Number('X')});
    Call("file_bin_close", {Number(id)});
    EXPECT_EQ(tree.Read("game/level.bin"), "abc");
    EXPECT_EQ(tree.Read("data/Game/level.bin"), "aXc");

    // A name in neither area resolves into the save area.
    id = static_cast<int32_t>(CallReal("file_bin_open", {String("fresh.bin"), Number(1)}));
    EXPECT_EQ(g_FilesState.binary[id].path, tree.Save() + "/fresh.bin");
    Call("file_bin_close", {Number(id)});
    // Reading a file that is nowhere fails with a console line.
    console.Take();
    EXPECT_EQ(CallReal("file_bin_open", {String("nowhere.bin"), Number(0)}), -1);
    EXPECT_EQ(console.Take(), "Error opening binary file nowhere.bin\n");
}

// A folder is no file to write: every open for writing refuses it, with its line. (".", the save
// folder itself, got a handle whose text no close could store.)
TEST_F(FileSlots, OpensForWritingRefuseAFolder) {
    // The file is there to make the folder exist; the last check shows that the refused opens left
    // it alone.
    tree.Write("data/Game/folder/.keep", "");
    const struct {
        const char* name;
        double mode; // the binary open's; -1 for the text opens, which take none
        const char* line;
    } opens[] = {
        {"file_text_open_write", -1, "ERROR!!! :: Failed to open file: "},
        {"file_text_open_append", -1, "ERROR!!! :: Failed to open file: "},
        {"file_bin_open", 1, "Error opening binary file "},
        {"file_bin_open", 2, "Error opening binary file "},
    };
    for (const auto& open : opens) {
        // The save folder itself, a folder inside it, and the same folder with a trailing slash,
        // which must not slip past the check.
        for (const char* folder : {".", "folder", "folder/"}) {
            SCOPED_TRACE(std::string(open.name) + " " + folder);
            // Cleared for each case, so the output examined below comes from this one call.
            console.Clear();
            std::vector<RValue> arguments = {String(folder)};
            // The text opens take just the name, so the -1 in their rows is not passed on.
            if (open.mode >= 0) arguments.push_back(Number(open.mode));
            EXPECT_EQ(CallReal(open.name, std::move(arguments)), -1);
            const std::string said = console.Output();
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the output begins with the expected words.
            EXPECT_EQ(said.rfind(open.line, 0), 0u) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
    }
    EXPECT_TRUE(tree.Exists("data/Game/folder/.keep"));
}

TEST_F(FileSlots, TextWritesLandAsCrLfAtTheClose) {
    int32_t id = static_cast<int32_t>(CallReal("file_text_open_write", {String("notes/t.txt")}));
    // The lone "\n" is stored as "\r\n", giving "a\r\nb".
    Call("file_text_write_string", {Number(id), String("a\nb")});
    Call("file_text_writeln", {Number(id)});
    // A real is written with six decimals and a trailing space, so 1/3 becomes "0.333333 ".
    Call("file_text_write_real", {Number(id), Number(1.0 / 3.0)});
    // The lone "\n" gains a "\r", while the "\r\n" already there stays as it is and is not
    // doubled.
    Call("file_text_write_string", {Number(id), String("\nc\r\nd")});
    // "<missing>" is what the tree's Read answers for a file that is not there, so it cannot be
    // confused with an empty file.
    EXPECT_EQ(tree.Read("data/Game/notes/t.txt"), "<missing>");
    Call("file_text_close", {Number(id)});
    EXPECT_EQ(tree.Read("data/Game/notes/t.txt"), "a\r\nb\r\n0.333333 \r\nc\r\nd");

    // Appending to a shipped file first makes the game's own copy of it.
    tree.Write("game/log.txt", "one\r\n");
    id = static_cast<int32_t>(CallReal("file_text_open_append", {String("log.txt")}));
    // The copy is made at the open, before anything is written, and holds the shipped text
    // unchanged.
    EXPECT_EQ(tree.Read("data/Game/log.txt"), "one\r\n");
    Call("file_text_write_string", {Number(id), String("two")});
    Call("file_text_close", {Number(id)});
    EXPECT_EQ(tree.Read("data/Game/log.txt"), "one\r\ntwo");
    EXPECT_EQ(tree.Read("game/log.txt"), "one\r\n");

    // Reading calls on a file open for writing are errors, and the other way round.
    id = static_cast<int32_t>(CallReal("file_text_open_write", {String("w.txt")}));
    EXPECT_EQ(Call("file_text_readln", {Number(id)}).error, "File is not opened for reading.");
    Call("file_text_close", {Number(id)});
}

TEST_F(FileSlots, TextReadingFollowsTheLineRules) {
    // The escape \xFF ends at 'y' because that is no hexadecimal digit, so the second line is the
    // three bytes 'x', 0xFF and 'y'.
    tree.Write("game/n.txt", "12 34\r\nx\xFFy");
    int32_t id = static_cast<int32_t>(CallReal("file_text_open_read", {String("n.txt")}));
    EXPECT_EQ(CallReal("file_text_read_real", {Number(id)}), 12);
    EXPECT_EQ(CallReal("file_text_read_real", {Number(id)}), 34);
    // The two reads used up "12 34" and stopped before the line end, so eoln is 1 and the readln
    // below returns just "\r\n".
    EXPECT_EQ(CallReal("file_text_eoln", {Number(id)}), 1);
    EXPECT_EQ(CallText("file_text_readln", {Number(id)}), "\r\n");
    EXPECT_EQ(CallReal("file_text_eof", {Number(id)}), 0);
    EXPECT_EQ(CallText("file_text_read_string", {Number(id)}), "xy") << "0xFF bytes are left out";
    EXPECT_EQ(CallReal("file_text_eof", {Number(id)}), 1);
    // At the end of the file both string reads return an empty text instead of an error, so a
    // script has to ask eof to tell the end from an empty line.
    EXPECT_EQ(CallText("file_text_readln", {Number(id)}), "");
    EXPECT_EQ(CallText("file_text_read_string", {Number(id)}), "");
    EXPECT_EQ(Call("file_text_write_string", {Number(id), String("no")}).error, "File not opened for writing.");
    Call("file_text_close", {Number(id)});

    // read_string leaves the line end for readln; a line without an end comes back as it is.
    tree.Write("game/lines.txt", "first\nsecond");
    id = static_cast<int32_t>(CallReal("file_text_open_read", {String("lines.txt")}));
    EXPECT_EQ(CallText("file_text_read_string", {Number(id)}), "first");
    // The position is still at the line end, so repeating read_string gets nothing further; readln
    // is what moves on to the next line.
    EXPECT_EQ(CallText("file_text_read_string", {Number(id)}), "");
    EXPECT_EQ(CallText("file_text_readln", {Number(id)}), "\n");
    EXPECT_EQ(CallText("file_text_readln", {Number(id)}), "second");
    Call("file_text_close", {Number(id)});

    console.Take();
    EXPECT_EQ(CallReal("file_text_open_read", {String("missing.txt")}), -1);
    EXPECT_EQ(console.Take(), "ERROR!!! :: Failed to open file: missing.txt\n");
}

TEST_F(FileSlots, AByteOrderMarkIsSkippedByTextReadersOnly) {
    tree.Write("game/bom.txt", "\xEF\xBB\xBFhi");
    int32_t text = static_cast<int32_t>(CallReal("file_text_open_read", {String("bom.txt")}));
    EXPECT_EQ(CallText("file_text_read_string", {Number(text)}), "hi");
    int32_t binary = static_cast<int32_t>(CallReal("file_bin_open", {String("bom.txt"), Number(0)}));
    // The binary reader starts at the mark's first byte, while the text reader started at 'h'.
    // Both handles stay open and are left to TearDown.
    EXPECT_EQ(CallReal("file_bin_read_byte", {Number(binary)}), 0xEF);
}

TEST_F(FileSlots, AFileFromAStringIsReadOnlyAndNeverStored) {
    int32_t id = static_cast<int32_t>(CallReal("file_text_open_from_string", {String("\xEF\xBB\xBFq\nr")}));
    // A handle made from a string has this fixed name as its path. The check after the close makes
    // sure that no file of that name was created in the save area.
    EXPECT_EQ(g_FilesState.text[id].path, std::string("FileFromString"));
    EXPECT_EQ(CallText("file_text_readln", {Number(id)}), "\xEF\xBB\xBFq\n") << "the mark is not skipped here";
    EXPECT_EQ(Call("file_text_write_string", {Number(id), String("x")}).error, "File not opened for writing.");
    Call("file_text_close", {Number(id)});
    EXPECT_FALSE(tree.Exists("data/Game/FileFromString"));

    console.Take();
    // A number is not accepted as the text: the open returns -1 and prints a line, and raises no
    // script error.
    EXPECT_EQ(CallReal("file_text_open_from_string", {Number(3)}), -1);
    EXPECT_EQ(console.Take(), "ERROR!!! :: wrong type for filename\n");
}

// When the package goes, binary files still open are stored; text files never closed are not.
TEST_F(FileSlots, ThePackageGoingStoresOpenBinaryFilesOnly) {
    int32_t binary = static_cast<int32_t>(CallReal("file_bin_open", {String("kept.bin"), Number(1)}));
    Call("file_bin_write_byte", {Number(binary), Number('k')});
    int32_t text = static_cast<int32_t>(CallReal("file_text_open_write", {String("lost.txt")}));
    Call("file_text_write_string", {Number(text), String("lost")});
    // Stands in for the close that neither file got. TearDown calls it again, by then with both of
    // these slots already closed.
    Files_PackageGone();
    EXPECT_EQ(tree.Read("data/Game/kept.bin"), "k");
    EXPECT_FALSE(tree.Exists("data/Game/lost.txt"));
    // Both slots are freed, although only the binary file's content was stored.
    EXPECT_EQ(g_FilesState.binaryOpen[binary], 0);
    EXPECT_EQ(g_FilesState.textState[text], TEXT_FILE_CLOSED);
}

} // namespace
