#include <gtest/gtest.h>
#include <random>
#include <string>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/wide_text.h"
#include "support/external_tools.h"
#include "support/taken_text.h"

namespace {

std::string Narrow(const char16_t* wide) { return TakeText(Text_WideToNarrow(wide)); }

std::u16string Wide(const char* narrow) {
    char16_t* text = Text_NarrowToWide(narrow);
    std::u16string result = text != nullptr ? text : u"<null>";
    MemoryManager_Free(text);
    return result;
}

// The conversion to 8-bit text writes UTF-8: every unit keeps all its bits (it used to keep only
// the low byte, so é became a Latin-1 byte and 中 became '-').
TEST(WideText, WideToNarrowWritesUtf8) {
    EXPECT_EQ(Narrow(u"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(Narrow(u"\u4E2D"), "\xE4\xB8\xAD");
    EXPECT_EQ(Narrow(u"C:\\games\\data.win"), "C:\\games\\data.win");
    EXPECT_EQ(Narrow(u"\U0001F600"), "\xF0\x9F\x98\x80") << "a surrogate pair is one character";
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(Narrow(lone), "a\xED\xA0\x80" "b\xED\xB0\x80") << "lone surrogates are kept, not dropped";
    EXPECT_EQ(Narrow(u""), "");
    EXPECT_EQ(Text_WideToNarrow(nullptr), nullptr);
}

// Bytes at 0x80 and above used to be sign-extended into 0xFF80..0xFFFF units.
TEST(WideText, NarrowToWideDecodesUtf8) {
    EXPECT_EQ(Wide("\xC3\xA9"), u"\u00E9");
    EXPECT_EQ(Wide("\xE4\xB8\xAD" "x"), u"\u4E2Dx");
    EXPECT_EQ(Wide("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(Wide("\xF7\xBF\xBF\xBF"), u"\uFFFD") << "beyond what UTF-16 holds";
    EXPECT_EQ(Wide(""), u"");
    EXPECT_EQ(Text_NarrowToWide(nullptr), nullptr);
}

// Random UTF-16, lone surrogates included, against Python's UTF-8 encoder (surrogatepass keeps
// lone surrogates as 3-byte sequences), and back again unchanged.
TEST(WideText, AgreesWithPythonAndRoundTrips) {
    std::mt19937 engine(77);
    std::u16string text;
    for (int i = 0; i < 3000; ++i) {
        uint32_t pick = engine() % 10;
        char16_t unit = pick < 3   ? static_cast<char16_t>(1 + engine() % 0x7F)
                        : pick < 8 ? static_cast<char16_t>(1 + engine() % 0xFFFF)
                                   : static_cast<char16_t>(0xD800 + engine() % 0x800);
        text += unit;
    }
    ScratchDir dir;
    std::string units(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    std::string in = dir.Write("units", units);
    std::string expected = RunTool(std::string(kPython) + " -c \"import sys; d=open(sys.argv[1],'rb').read();"
                                   " sys.stdout.buffer.write(d.decode('utf-16-le','surrogatepass')"
                                   ".encode('utf-8','surrogatepass'))\" " + in);
    std::string narrow = Narrow(text.c_str());
    EXPECT_EQ(narrow, expected);
    EXPECT_EQ(Wide(narrow.c_str()), text);
}

} // namespace
