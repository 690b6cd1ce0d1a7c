/*
 * Checks the INI parser, its editing calls, the text it writes and where its files live. Most
 * tests load a string or edit an empty IniFile, then read values back or compare the exact flushed
 * text. An edit marks the object dirty, and Flush clears the mark and returns text that the caller
 * must free. The later tests use a FileAreaTree to tell the bundled copy under game/ from the
 * saved copy under data/Game/.
 */
#include <gtest/gtest.h>
#include <string>

#include "foundation/files/ini_file.h"
#include "foundation/memory/memory_manager.h"
#include "support/file_area_tree.h"

namespace {

// Copies the text before giving it back to the memory manager, as Flush hands over ownership.
std::string Flushed(IniFile& ini) {
    char* text = ini.Flush();
    std::string result = text;
    MemoryManager_Free(text);
    return result;
}

// The marker default tells a key that was not found from one that holds an empty text.
std::string Value(const IniFile& ini, const char* section, const char* key) {
    return ini.ReadString(section, key, "<default>");
}

TEST(IniFile, ParsingEdgeCases) {
    // A quoted value ends at the next matching quote, so 'it''s' gives "it", and an unclosed quote
    // ends with its line. An unquoted value that is empty, or only a comment, counts as not found.
    // A key runs up to its '=' even across a line break, which is why "noequals\nk" is one key.
    struct {
        const char* text;
        const char* section;
        const char* key;
        const char* value; // "<default>" when not found
    } const cases[] = {
        {"[a]\r\nk = v ; note\r\n", "a", "k", "v"},
        {"[a]\nk=\"x ; y\"  trailing\n", "a", "k", "x ; y"},
        {"[a]\nk='it''s'\n", "a", "k", "it"},
        {"[a]\nk=\"open to the end", "a", "k", "open to the end"},
        {"[a]\nk=\"open\nj=2\n", "a", "j", "2"},
        {"[a]\nx=1\n; comment\nk=2\n", "a", "k", "2"},
        {"[a]\r\nx=1\r\n# comment\r\nk=2\r\n", "a", "k", "2"},
        {"# before\n[a]\nk=3", "a", "k", "3"},
        {"junk\n[a]\nk=4", "a", "k", "4"},
        {"[a]\nk=\nnext=5\n", "a", "k", "<default>"},
        {"[a]\nk=\nnext=5\n", "a", "next", "5"},
        {"[a]\nk= # only a comment\nn=6\n", "a", "k", "<default>"},
        {"[a]\nk #=1\n", "a", "k", "1"},
        {"[a]\n=7\n", "a", "", "7"},
        {"[a]\nk\tx = 8\t \n", "a", "k\tx", "8"},
        {"[a]\nnoequals\nk=9\n", "a", "noequals\nk", "9"},
        {"[a]\nk=v\n[b\nj=1\n", "a", "k", "v"},
        {"[a]\nk=10", "a", "k", "10"},
        {"[ spaced name ]\nk=11", " spaced name ", "k", "11"},
        {"[A]\nK=12", "a", "k", "<default>"},
        {"k=1\n", "", "k", "<default>"},
        {"\xEF\xBB\xBF[a]\nk=13", "a", "k", "13"},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ASSERT_TRUE(ini.LoadFromString(c.text));
        EXPECT_EQ(Value(ini, c.section, c.key), c.value) << c.text;
    }

    // A text without any complete header has nothing at all.
    IniFile none;
    none.LoadFromString("k=1\nj=2\n[unclosed\n");
    EXPECT_EQ(none.FirstSection(), nullptr);
}

TEST(IniFile, LaterSectionsAndKeysWin) {
    IniFile ini;
    // The second [s] hides the first entirely instead of merging with it, and within it k=3 hides
    // k=2.
    ini.LoadFromString("[s]\nk=1\nonly=here\n[s]\nk=2\nk=3\n");
    EXPECT_EQ(Value(ini, "s", "k"), "3");
    EXPECT_EQ(Value(ini, "s", "only"), "<default>"); // stands only in the first s
    EXPECT_EQ(ini.ReadInt("s", "k", -1), 3);
    EXPECT_EQ(ini.ReadInt("s", "missing", -1), -1);
}

TEST(IniFile, ByteOrderMarkOnlyWhenComplete) {
    IniFile half;
    // Two right bytes and a wrong third are not a mark. They are ordinary junk before the first
    // header, and [a] is still found.
    half.LoadFromString("\xEF\xBB\x41[a]\nk=1");
    EXPECT_EQ(Value(half, "a", "k"), "1");
    IniFile withMark;
    withMark.LoadFromString("\xEF\xBB\xBF[\xEF\xBB\xBFs]\nk=1");
    EXPECT_EQ(Value(withMark, "\xEF\xBB\xBFs", "k"), "1"); // only the first three bytes are a mark
}

TEST(IniFile, NumbersReadLikeTheCLibrary) {
    IniFile ini;
    ini.LoadFromString("[n]\ni=42abc\nneg=-7\nr=0.1\nbad=abc\n");
    EXPECT_EQ(ini.ReadInt("n", "i", 0), 42);
    EXPECT_EQ(ini.ReadInt("n", "neg", 0), -7);
    // The default is only for a missing key. Text that is present but has no digits reads as 0, as
    // with atoi.
    EXPECT_EQ(ini.ReadInt("n", "bad", 5), 0);
    EXPECT_EQ(ini.ReadReal("n", "r", 0), 0.1f);
    EXPECT_EQ(ini.ReadReal("n", "missing", 2.5f), 2.5f);
}

TEST(IniFile, WritingEditingAndTheWrittenForm) {
    IniFile ini;
    EXPECT_TRUE(ini.WriteString("new", "k", "v"));
    EXPECT_TRUE(ini.IsDirty());
    // An IniFile without a file name can still be flushed: the text comes back and the dirty mark
    // is cleared.
    EXPECT_EQ(Flushed(ini), "[new]\r\nk=\"v\"\r\n");
    EXPECT_FALSE(ini.IsDirty());

    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.WriteString("s", nullptr, "v"));
    // A null value is stored as an empty text and does not delete the key.
    EXPECT_TRUE(ini.WriteString("new", "k", nullptr));
    EXPECT_EQ(Value(ini, "new", "k"), "");
    EXPECT_TRUE(ini.WriteString("new", "j", "2"));
    EXPECT_TRUE(ini.WriteString("other", "x", "y"));
    // Sections and keys are written newest first: "other" before "new", and j before k.
    EXPECT_EQ(Flushed(ini), "[other]\r\nx=\"y\"\r\n[new]\r\nj=\"2\"\r\nk=\"\"\r\n");

    EXPECT_TRUE(ini.DeleteKey("new", "j"));
    // Deleting reports whether something was there, so repeating the same call gives false.
    EXPECT_FALSE(ini.DeleteKey("new", "j"));
    EXPECT_FALSE(ini.DeleteKey("none", "k"));
    EXPECT_TRUE(ini.DeleteSection("other"));
    EXPECT_FALSE(ini.DeleteSection("other"));
    EXPECT_EQ(Flushed(ini), "[new]\r\nk=\"\"\r\n");
}

TEST(IniFile, ValuesRoundTripThroughTheWrittenForm) {
    // Values that plain writing would damage: outer spaces, comment signs, an equals sign, a final
    // backslash and quotes. One of them holds both kinds of quote, so neither kind can be chosen
    // just because it is absent.
    const char* values[] = {
        "plain",
        "  spaced  ",
        "x ; y # z",
        "say \"hi\"",
        "\"",
        "it's \"quoted\"",
        "'single'",
        "",
        "=",
        "C:\\path\\",
        "caf\xC3\xA9",
    };
    IniFile ini;
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
        ini.WriteString("s", ("k" + std::to_string(i)).c_str(), values[i]);
    std::string text = Flushed(ini);
    IniFile again;
    again.LoadFromString(text.c_str());
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
        EXPECT_EQ(Value(again, "s", ("k" + std::to_string(i)).c_str()), values[i]) << text;
    // Writing the parsed copy again gives the same text back (the orders reverse twice).
    IniFile third;
    // The first text lists k10 down to k0. Parsing and writing it gives k0 up to k10, and a
    // further pass turns that back, so only the third text can equal the first.
    std::string second = Flushed(again);
    third.LoadFromString(second.c_str());
    EXPECT_EQ(Flushed(third), text);
}

TEST(IniFile, FilesComeFromTheSaveAreaFirstAndGoThere) {
    FileAreaTree tree;
    ConsoleCapture console;
    tree.Write("game/options.ini", "[a]\nk=bundle\n");
    {
        // No saved copy exists yet, so the bundled one is read. The flush below must create the
        // saved copy and leave the bundled one as it was.
        IniFile ini("options.ini", true);
        EXPECT_EQ(Value(ini, "a", "k"), "bundle");
        ini.WriteString("a", "k", "saved");
        MemoryManager_Free(ini.Flush());
    }
    EXPECT_EQ(tree.Read("data/Game/options.ini"), "[a]\r\nk=\"saved\"\r\n");
    EXPECT_EQ(tree.Read("game/options.ini"), "[a]\nk=bundle\n");
    {
        // Both copies exist now, and the saved one must win.
        IniFile ini("options.ini", true);
        EXPECT_EQ(Value(ini, "a", "k"), "saved");
        // Nothing edited: nothing written.
        tree.Write("data/Game/options.ini", "[a]\nk=changed\n");
        // The file was changed behind the object's back. A needless write would put the old value
        // back, so the unchanged text proves that a clean object writes nothing.
        MemoryManager_Free(ini.Flush());
        EXPECT_EQ(tree.Read("data/Game/options.ini"), "[a]\nk=changed\n");
    }
    {
        // A file that is in neither area gives an empty object, not an error. The missing folders
        // are made only when the edited object is flushed.
        IniFile missing("deep/folder/new.ini", true);
        EXPECT_EQ(missing.FirstSection(), nullptr);
        EXPECT_EQ(Value(missing, "a", "k"), "<default>");
        missing.WriteString("a", "k", "1");
        MemoryManager_Free(missing.Flush());
        EXPECT_EQ(tree.Read("data/Game/deep/folder/new.ini"), "[a]\r\nk=\"1\"\r\n");
    }
    {
        // A name outside the areas is never read from or written to, and makes no folders.
        IniFile outside("../outside/x.ini", true);
        // The edit makes the object dirty; without it the flush would have no reason to write, and
        // the refusal would go untested.
        outside.WriteString("a", "k", "1");
        MemoryManager_Free(outside.Flush());
        EXPECT_FALSE(tree.Exists("outside"));
    }
    EXPECT_NE(console.Take().find("Error! not allowing file operation"), std::string::npos);
}

TEST(IniFile, SystemCommandFlushesAndIsNeverStored) {
    FileAreaTree tree;
    IniFile ini("cmd.ini", true);
    ini.WriteString("a", "k", "v");
    // The command value is compared with case: "now" returns true but writes nothing, so the
    // object stays dirty.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "now"));
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_FALSE(tree.Exists("data/Game/cmd.ini"));
    // The exact value writes the file at once and clears the dirty mark, without a call to Flush.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_EQ(tree.Read("data/Game/cmd.ini"), "[a]\r\nk=\"v\"\r\n");
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "anything", "x"));
    EXPECT_TRUE(ini.IsDirty()); // the call marks the file first
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
}

} // namespace
