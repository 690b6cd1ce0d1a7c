/*
 * Checks percent-encoding byte by byte, on fixed cases first and then on a long text compared with
 * Python's result.
 */
#include <gtest/gtest.h>
#include <string>

#include "foundation/text/url_encoding.h"
#include "support/external_tools.h"
#include "support/taken_text.h"

namespace {

std::string Encoded(const char* text) { return TakeText(Url_Encode(text)); }

TEST(UrlEncoding, UnreservedSetOnly) {
    EXPECT_EQ(Encoded("a b&c~"), "a%20b%26c~");
    // Each byte is escaped by itself, so the two UTF-8 bytes of é give two escapes.
    EXPECT_EQ(Encoded("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(Encoded("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(Encoded("/?#[]@!$'()*+,;=%"), "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2B%2C%3B%3D%25");
    EXPECT_EQ(Encoded("\x01\x7F\xFF"), "%01%7F%FF");
    EXPECT_EQ(Url_Encode(""), nullptr);
    EXPECT_EQ(Url_Encode(nullptr), nullptr);
}

// Every byte value but 0, in random texts, against urllib.parse.quote(s, safe='').
TEST(UrlEncoding, AgreesWithPythonQuote) {
    // A zero byte would end the text early at c_str(), so zeros are replaced before encoding.
    std::string text = TestBytes(5000, 4);
    for (char& c : text)
        if (c == 0) c = 'Z';
    for (int b = 1; b < 256; ++b) text += static_cast<char>(b);
    ScratchDir dir;
    std::string file = dir.Write("text", text);
    // By default quote leaves '/' alone; the empty safe set makes it %2F, as Url_Encode does.
    std::string expected = RunTool(std::string(kPython) +
                                   " -c \"import sys, urllib.parse; sys.stdout.write(urllib.parse.quote("
                                   "open(sys.argv[1],'rb').read(), safe=''))\" " + file);
    EXPECT_EQ(Encoded(text.c_str()), expected);
}

} // namespace
