/*
 * Checks the ini built-ins, which work on one current file shared by all of them. A file is opened
 * from text or by name, read and changed in memory, and stored when it is closed, when another is
 * opened, or on the flush command. The tests follow that path and compare the stored text exactly,
 * then cover the errors for using no file and for changes that cannot be stored.
 */
#include <gtest/gtest.h>

#include <string>

#include "files/current_ini.h"
#include "files_test_support.h"
#include "foundation/files/ini_file.h"
#include "support/file_area_tree.h"

namespace {

class IniBuiltins : public ::testing::Test {
protected:
    // The open file outlives the test body, so it is closed here. This runs before the tree member
    // is destroyed, so a late store still finds its folders.
    void TearDown() override { Call("ini_close"); }
    FileAreaTree tree;
};

TEST_F(IniBuiltins, ReadsWithDefaultsAndNumberForms) {
    Call("ini_open_from_string", {String("[s]\nname=\"abc\"\nhalf=\" 2.5x\"\n")});
    EXPECT_EQ(CallText("ini_read_string", {String("s"), String("name"), String("d")}), "abc");
    // A default given as a number comes back as text, "5" with no decimals.
    EXPECT_EQ(CallText("ini_read_string", {String("s"), String("missing"), Number(5)}), "5");
    // The default is for a missing key only. A key that is there but holds no number gives 0, and
    // " 2.5x" gives 2.5: the leading blank is skipped and reading stops at the x.
    EXPECT_EQ(CallReal("ini_read_real", {String("s"), String("name"), Number(9)}), 0) << "abc reads as 0";
    EXPECT_EQ(CallReal("ini_read_real", {String("s"), String("half"), Number(9)}), 2.5);
    EXPECT_EQ(CallReal("ini_read_real", {String("s"), String("missing"), Number(9)}), 9);
    EXPECT_EQ(CallReal("ini_key_exists", {String("s"), String("NAME")}), 0) << "keys are case-sensitive";
    EXPECT_EQ(CallReal("ini_key_exists", {String("s"), String("name")}), 1);
    EXPECT_EQ(CallReal("ini_section_exists", {String("s")}), 1);
    // The closing text below shows that a real is stored with six decimals and that a new key goes
    // in front of the older ones.
    Call("ini_write_real", {String("s"), String("r"), Number(2.5)});
    Call("ini_key_delete", {String("s"), String("half")});
    // A text-made file is never stored: closing gives its text.
    EXPECT_EQ(CallText("ini_close"), "[s]\r\nr=\"2.500000\"\r\nname=\"abc\"\r\n");
    EXPECT_EQ(CallText("ini_close"), "");
}

TEST_F(IniBuiltins, WithoutAnOpenFileEveryUseIsAnError) {
    struct Case {
        const char* name;
        int arguments;
        const char* error;
    } cases[] = {
        {"ini_read_string", 3, "Trying to read from undefined INI file"},
        {"ini_read_real", 3, "Trying to read from undefined INI file"},
        {"ini_key_exists", 2, "Trying to read from undefined INI file"},
        {"ini_section_exists", 1, "Trying to read from undefined INI file"},
        {"ini_write_string", 3, "Trying to write to undefined INI file"},
        {"ini_write_real", 3, "Trying to write to undefined INI file"},
        {"ini_key_delete", 2, "Trying to change undefined INI file"},
        {"ini_section_delete", 1, "Trying to change undefined INI file"},
    };
    // The wording depends on the kind of use: reading, writing, or deleting, which is called a
    // change.
    for (const Case& c : cases) {
        std::vector<RValue> arguments;
        for (int i = 0; i < c.arguments; ++i) arguments.push_back(String("x"));
        EXPECT_EQ(Call(c.name, arguments).error, c.error) << c.name;
    }
}

TEST_F(IniBuiltins, FilesAreStoredAtTheCloseOrByTheFlushCommand) {
    Call("ini_open", {String("cfg/new.ini")});
    Call("ini_write_string", {String("a"), String("k"), String("v")});
    EXPECT_FALSE(tree.Exists("data/Game/cfg/new.ini"));
    Call("ini_open", {String("")});
    EXPECT_NE(Ini_Current(), nullptr) << "an empty name keeps the file open";
    // This section, key and value together are a command to store the file now, not an entry to
    // write.
    Call("ini_write_string", {String("SYSTEM_COMMAND"), String("INI_FILE_FLUSH"), String("NOW")});
    EXPECT_EQ(tree.Read("data/Game/cfg/new.ini"), "[a]\r\nk=\"v\"\r\n") << "stored at once, with no entry made";
    Call("ini_write_string", {String("a"), String("k2"), String("w")});
    Call("ini_section_delete", {String("gone")});
    Call("ini_close");
    // The file is written anew as a whole, with k2 ahead of k because the newest key goes first.
    EXPECT_EQ(tree.Read("data/Game/cfg/new.ini"), "[a]\r\nk2=\"w\"\r\nk=\"v\"\r\n");

    // A shipped file is read from the bundle and stored into the save area.
    tree.Write("game/defaults.ini", "[v]\nx=1\n");
    Call("ini_open", {String("defaults.ini")});
    EXPECT_EQ(CallReal("ini_read_real", {String("v"), String("x"), Number(0)}), 1);
    Call("ini_open", {String("other.ini")}); // closes the first, unchanged: nothing stored
    EXPECT_FALSE(tree.Exists("data/Game/defaults.ini"));
}

// Changes the save area cannot take are the game's runtime error, from the built-in that tried to
// store them: a name the sandbox refuses, or a folder. (A close dropped them without a word.)
TEST_F(IniBuiltins, ChangesThatCannotBeStoredAreTheGamesError) {
    // The file inside makes "folder" a real folder, so storing an ini under that name has to fail.
    tree.Write("data/Game/folder/.keep", "");
    const std::string outside = tree.Path("outside/refused.ini");
    for (const std::string& name : {outside, std::string("."), std::string("folder")}) {
        SCOPED_TRACE(name);
        Call("ini_open", {String(name.c_str())});
        EXPECT_EQ(Call("ini_close").error, "") << "nothing written, nothing to store";
        // Opened a second time, now with a write. The close above raised nothing for the same
        // name, so it is the unsaved change that makes the difference.
        Call("ini_open", {String(name.c_str())});
        Call("ini_write_string", {String("a"), String("k"), String("v")});
        FileCall closed = Call("ini_close");
        EXPECT_EQ(closed.error, "ini_close :: could not store the ini file '" + name + "'");
        EXPECT_EQ(Ini_Current(), nullptr) << "closed all the same";
    }
    EXPECT_FALSE(tree.Exists("outside/refused.ini"));

    // The open that closes such a file says so, and the new file is open; the flush command says
    // so where it fails, and the changes stay unstored for the close to try again.
    Call("ini_open", {String(outside.c_str())});
    // The flush reports a failure even though nothing has been written to this file yet, while a
    // close in the same state is silent.
    FileCall flushed = Call("ini_write_string", {String("SYSTEM_COMMAND"), String("INI_FILE_FLUSH"), String("NOW")});
    EXPECT_EQ(flushed.error, "ini_write_string :: could not store the ini file '" + outside + "'");
    EXPECT_EQ(Call("ini_write_string", {String("a"), String("k"), String("v")}).error, "") << "a plain write stores nothing";
    // The error carries the name of the built-in that was called and the old file's name, not that
    // of the one being opened.
    EXPECT_EQ(Call("ini_open", {String("next.ini")}).error, "ini_open :: could not store the ini file '" + outside + "'");
    ASSERT_NE(Ini_Current(), nullptr);
    EXPECT_STREQ(Ini_Current()->FileName(), "next.ini");
    // The new file must work as usual after the failed store of the one before it.
    Call("ini_write_string", {String("b"), String("k"), String("w")});
    EXPECT_EQ(Call("ini_close").error, "");
    EXPECT_EQ(tree.Read("data/Game/next.ini"), "[b]\r\nk=\"w\"\r\n");
}

} // namespace
