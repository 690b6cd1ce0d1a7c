#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "data/buffer/mem_file.h"
#include "support/file_area_tree.h"

namespace {

std::string Content(const MemFile* file) {
    return std::string(reinterpret_cast<const char*>(MemFile_Data(file)), static_cast<size_t>(MemFile_Size(file)));
}

TEST(MemFile, ReadModesAndMissingFiles) {
    FileAreaTree tree;
    ConsoleCapture console;
    tree.Write("game/level.txt", "0123456789");
    MemFile* file = MemFile_Open("level.txt", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Content(file), "0123456789");
    char buffer[8] = {};
    EXPECT_EQ(MemFile_Read(buffer, 2, 3, file), 6);
    EXPECT_EQ(std::string(buffer, 6), "012345");
    EXPECT_EQ(MemFile_Read(buffer, 1, 8, file), 4);
    EXPECT_EQ(MemFile_Read(buffer, 1, 8, file), 0);
    EXPECT_TRUE(MemFile_AtEnd(file));
    EXPECT_TRUE(MemFile_Close(file));
    EXPECT_EQ(tree.Read("data/Game/level.txt"), "<missing>"); // a read-only handle writes nothing

    EXPECT_EQ(MemFile_Open("missing.txt", "r"), nullptr);
    EXPECT_EQ(MemFile_Open("missing.txt", "rt"), nullptr);
    EXPECT_EQ(console.Take(), "");
    // A refused name behaves like a missing one, and is reported once.
    EXPECT_EQ(MemFile_Open("/etc/hostname", "rb"), nullptr);
    EXPECT_EQ(console.Take(), "Error! not allowing file operation with filename '/etc/hostname'.\n");
}

TEST(MemFile, WritingModesReachTheDiskOnlyAtClose) {
    FileAreaTree tree;
    tree.Write("data/Game/old.bin", std::string(100, 'o'));

    // "w" starts empty and replaces the file at close.
    MemFile* file = MemFile_Open("old.bin", "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MemFile_Size(file), 0);
    EXPECT_EQ(MemFile_Write("new", 1, 3, file), 3);
    EXPECT_EQ(tree.Read("data/Game/old.bin"), std::string(100, 'o'));
    EXPECT_TRUE(MemFile_Close(file));
    EXPECT_EQ(tree.Read("data/Game/old.bin"), "new");

    file = MemFile_Open("old.bin", "w");
    ASSERT_TRUE(MemFile_Close(file));
    EXPECT_EQ(tree.Read("data/Game/old.bin"), ""); // opened and closed at once: empty

    // "rw" and "r+" keep the content and overwrite in place.
    for (const char* mode : {"rw", "r+"}) {
        tree.Write("data/Game/hundred.bin", std::string(100, 'h'));
        file = MemFile_Open("hundred.bin", mode);
        ASSERT_NE(file, nullptr) << mode;
        EXPECT_EQ(MemFile_Tell(file), 0);
        EXPECT_EQ(MemFile_Write("ABCD", 1, 4, file), 4);
        EXPECT_EQ(tree.Read("data/Game/hundred.bin"), std::string(100, 'h'));
        EXPECT_TRUE(MemFile_Close(file));
        EXPECT_EQ(tree.Read("data/Game/hundred.bin"), "ABCD" + std::string(96, 'h')) << mode;
        file = MemFile_Open("hundred.bin", mode);
        EXPECT_TRUE(MemFile_Close(file));
        EXPECT_EQ(tree.Read("data/Game/hundred.bin"), "ABCD" + std::string(96, 'h')) << mode;
    }

    // "a" on a missing file creates it at close, in its folder.
    file = MemFile_Open("logs/new.log", "a");
    ASSERT_NE(file, nullptr);
    MemFile_Write("first", 1, 5, file);
    EXPECT_FALSE(tree.Exists("data/Game/logs/new.log"));
    EXPECT_TRUE(MemFile_Close(file));
    EXPECT_EQ(tree.Read("data/Game/logs/new.log"), "first");

    // A handle whose name is refused writes nowhere.
    ConsoleCapture console;
    file = MemFile_Open("../escape.bin", "wb");
    ASSERT_NE(file, nullptr);
    MemFile_Write("x", 1, 1, file);
    EXPECT_FALSE(MemFile_Close(file));
    EXPECT_FALSE(tree.Exists("escape.bin"));
    EXPECT_EQ(console.Take(), "Error! not allowing file operation with filename '" + tree.Path("escape.bin") + "'.\n");
}

TEST(MemFile, AppendingToASavedFileKeepsWhatWasSaved) {
    // The bundle ships a default; the game has saved its own copy since. Reading and appending
    // start from the saved copy, so nothing saved is lost at the next close.
    FileAreaTree tree;
    tree.Write("game/log.txt", "shipped\n");
    tree.Write("data/Game/log.txt", "saved 1\n");

    MemFile* file = MemFile_Open("log.txt", "a");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MemFile_Tell(file), 8);
    MemFile_Write("saved 2\n", 1, 8, file);
    ASSERT_TRUE(MemFile_Close(file));
    EXPECT_EQ(tree.Read("data/Game/log.txt"), "saved 1\nsaved 2\n");

    file = MemFile_Open("log.txt", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Content(file), "saved 1\nsaved 2\n");
    MemFile_Close(file);

    // Without a saved copy the bundle's is the starting point, and the result goes to the save area.
    tree.Write("game/other.txt", "shipped\n");
    file = MemFile_Open("other.txt", "a");
    MemFile_Write("more\n", 1, 5, file);
    ASSERT_TRUE(MemFile_Close(file));
    EXPECT_EQ(tree.Read("data/Game/other.txt"), "shipped\nmore\n");
    EXPECT_EQ(tree.Read("game/other.txt"), "shipped\n");
}

TEST(MemFile, TextModeSkipsAByteOrderMark) {
    FileAreaTree tree;
    tree.Write("game/bom.txt", "\xEF\xBB\xBFhi");
    tree.Write("game/short.txt", "\xEF\xBB\xBF");
    tree.Write("game/half.txt", "\xEF\xBBhi");
    tree.Write("game/two.txt", "\xEF\xBB");
    MemFile* file = MemFile_Open("bom.txt", "rt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MemFile_Tell(file), 3);
    EXPECT_EQ(MemFile_ReadByte(file), 'h');
    EXPECT_TRUE(MemFile_IsTextMode(file));
    MemFile_Close(file);
    file = MemFile_Open("bom.txt", "rb");
    EXPECT_EQ(MemFile_Tell(file), 0);
    MemFile_Close(file);
    file = MemFile_Open("short.txt", "rt"); // the mark alone is longer than 2 bytes too
    EXPECT_EQ(MemFile_Tell(file), 3);
    EXPECT_TRUE(MemFile_AtEnd(file));
    MemFile_Close(file);
    for (const char* name : {"half.txt", "two.txt"}) {
        file = MemFile_Open(name, "rt");
        ASSERT_NE(file, nullptr) << name;
        EXPECT_EQ(MemFile_Tell(file), 0) << name;
        MemFile_Close(file);
    }
}

TEST(MemFile, BytesNumbersSeeksAndLineEnds) {
    FileAreaTree tree;
    tree.Write("game/n.txt", "  12.5\r\n-3e2x\n");
    MemFile* file = MemFile_Open("n.txt", "r");
    ASSERT_NE(file, nullptr);
    double value = -1;
    EXPECT_EQ(MemFile_ReadReal(file, &value), 4);
    EXPECT_DOUBLE_EQ(value, 12.5);
    EXPECT_TRUE(MemFile_AtLineEnd(file)); // on the CR
    EXPECT_EQ(MemFile_ReadReal(file, &value), 4);
    EXPECT_DOUBLE_EQ(value, -300);
    EXPECT_FALSE(MemFile_AtLineEnd(file)); // on the x
    EXPECT_EQ(MemFile_ReadReal(file, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(MemFile_ReadByte(file), 'x');
    EXPECT_TRUE(MemFile_AtLineEnd(file)); // on the LF
    EXPECT_EQ(MemFile_ReadByte(file), '\n');
    EXPECT_TRUE(MemFile_AtLineEnd(file)); // at the end
    EXPECT_EQ(MemFile_ReadReal(file, &value), 0);
    EXPECT_EQ(MemFile_ReadByte(file), 0xFF);
    EXPECT_EQ(MemFile_Tell(file), MemFile_Size(file) + 1);

    EXPECT_EQ(MemFile_Seek(file, 3, 0), 3);
    EXPECT_EQ(MemFile_Seek(file, -10, 1), 0);
    EXPECT_EQ(MemFile_Seek(file, -10, 0), 0);
    EXPECT_EQ(MemFile_Seek(file, 4, 2), MemFile_Size(file) - 4);
    EXPECT_EQ(MemFile_Seek(file, 999, 2), 0);
    EXPECT_EQ(MemFile_Seek(file, 0, 2), MemFile_Size(file));
    EXPECT_EQ(MemFile_Seek(file, 5, 1), MemFile_Size(file) + 5); // past the end is allowed
    EXPECT_EQ(MemFile_Seek(file, 1, 7), MemFile_Size(file) + 5); // unknown origin: unchanged
    MemFile_Close(file);

    // A number that runs to the end of the content stops there.
    tree.Write("game/end.txt", "42");
    file = MemFile_Open("end.txt", "r");
    EXPECT_EQ(MemFile_ReadReal(file, &value), 2);
    EXPECT_EQ(value, 42);
    MemFile_Close(file);
}

TEST(MemFile, WritingPastTheEndFillsTheGapWithZeros) {
    FileAreaTree tree;
    MemFile* file = MemFile_Open("gap.bin", "wb");
    MemFile_Seek(file, 4, 0);
    EXPECT_EQ(MemFile_Write("z", 1, 1, file), 1);
    EXPECT_EQ(MemFile_Size(file), 5);
    EXPECT_EQ(MemFile_UsedSize(file), 5);
    // Many small writes (as a byte-at-a-time writer makes) all arrive.
    for (int i = 0; i < 10000; ++i) {
        uint8_t b = static_cast<uint8_t>(i);
        MemFile_Write(&b, 1, 1, file);
    }
    ASSERT_TRUE(MemFile_Close(file));
    std::string content = tree.Read("data/Game/gap.bin");
    ASSERT_EQ(content.size(), 10005u);
    EXPECT_EQ(content.substr(0, 5), std::string("\0\0\0\0z", 5));
    EXPECT_EQ(static_cast<uint8_t>(content[10004]), static_cast<uint8_t>(9999));
}

TEST(MemFile, WriteTextTurnsLoneLineFeedsIntoCrLf) {
    FileAreaTree tree;
    MemFile* file = MemFile_Open("t.txt", "w");
    struct {
        const char* text;
        const char* written;
    } const cases[] = {
        {"A\nB\r\nC", "A\r\nB\r\nC"},
        {"\nX", "\r\nX"},
        {"a\rb", "a\rb"},
        {"\n\n", "\r\n\r\n"},
        {"", ""},
    };
    std::string all;
    for (const auto& c : cases) {
        EXPECT_EQ(MemFile_WriteTextCRLF(file, c.text), static_cast<int32_t>(std::strlen(c.written))) << c.text;
        all += c.written;
    }
    ASSERT_TRUE(MemFile_Close(file));
    EXPECT_EQ(tree.Read("data/Game/t.txt"), all);
}

} // namespace

namespace {

// A handle over bytes in memory reads them like a file and never writes anything; a discarded
// writable handle writes nothing either.
TEST(MemFile, HandlesOverBytesAndDiscardedHandlesStoreNothing) {
    FileAreaTree tree;
    MemFile* file = MemFile_OpenBytes("7 x", 3);
    ASSERT_NE(file, nullptr);
    double value = 0;
    EXPECT_EQ(MemFile_ReadReal(file, &value), 1);
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(MemFile_IsTextMode(file));
    EXPECT_TRUE(MemFile_Close(file));

    file = MemFile_Open("discarded.bin", "wb");
    MemFile_Write("data", 1, 4, file);
    MemFile_Discard(file);
    EXPECT_FALSE(tree.Exists("data/Game/discarded.bin"));
    EXPECT_EQ(MemFile_OpenBytes(nullptr, 1), nullptr);
}

} // namespace
