/*
 * Checks the MD5 and SHA-1 code against published vectors and coreutils. Both work on a context
 * that is initialised, fed bytes in one or more calls and then finished, after which the digest is
 * read from the context itself. The hex helpers run that sequence with a single feed, and their
 * result is also the reference for the runs fed in pieces. Further tests cover SHA-1's error flag,
 * which late input or a wrapped bit count sets and a reset clears.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "foundation/text/md5.h"
#include "foundation/text/sha1.h"
#include "support/external_tools.h"

namespace {

std::string Md5Hex(const std::string& bytes) {
    Md5Context context;
    Md5_Init(&context);
    Md5_Update(&context, bytes.data(), bytes.size());
    Md5_Final(&context);
    return HexOf(context.digest, 16);
}

// The five words as callers print them: eight hexadecimal digits each.
std::string Sha1Words(const Sha1Context& context) {
    // Five words of eight digits and one terminating zero: 5 x 8 + 1 = 41. Each snprintf may write
    // 9 bytes, and its zero is overwritten by the first digit of the next word.
    char text[41];
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", context.intermediateHash[i]);
    return text;
}

std::string Sha1Hex(const std::string& bytes) {
    Sha1Context context;
    Sha1_Reset(&context);
    Sha1_Input(&context, bytes.data(), bytes.size());
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(Sha1_Result(&context), 1);
    return Sha1Words(context);
}

TEST(Md5, Rfc1321Suite) {
    const char* suite[][2] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"}};
    for (auto& v : suite) EXPECT_EQ(Md5Hex(v[0]), v[1]) << v[0];
}

TEST(Sha1, Fips180Suite) {
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    std::string repeated;
    // Each round adds 64 bytes, so the 640 bytes fill ten blocks exactly and the padding needs a
    // block of its own.
    for (int i = 0; i < 10; ++i) repeated += "0123456701234567012345670123456701234567012345670123456701234567";
    EXPECT_EQ(Sha1Hex(repeated), "dea356a2cddd90c7a7ecedc5ebb563934f460452"); // RFC 3174 test 4
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// Lengths around the padding edges (55 fits one padded block, 56 needs two) and pieces of 1, 63
// and 64 bytes, against coreutils on the same bytes.
TEST(Digests, PaddingEdgesPiecesAndCoreutils) {
    ScratchDir dir;
    // 119 and 120 are 55 and 56 again after one full block, so the padding edge is also met with a
    // block already processed.
    const size_t lengths[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 100003};
    for (size_t n : lengths) {
        SCOPED_TRACE(n);
        std::string bytes = TestBytes(n, static_cast<uint32_t>(n) + 11);
        std::string file = dir.Write("f" + std::to_string(n), bytes);
        std::string md5 = Md5Hex(bytes);
        std::string sha1 = Sha1Hex(bytes);
        // The tools print the digest first and the file name after it, hence the cut to 32 and 40
        // digits.
        EXPECT_EQ(md5, RunTool("md5sum " + file).substr(0, 32));
        EXPECT_EQ(sha1, RunTool("sha1sum " + file).substr(0, 40));

        // Pieces of 1 fill a block byte by byte, pieces of 63 straddle the block edge at a
        // shifting place, and pieces of 64 match it. A length of 129 in pieces of 63 goes in as
        // 63, 63 and 3.
        for (size_t piece : {size_t{1}, size_t{63}, size_t{64}}) {
            Md5Context m;
            Md5_Init(&m);
            Sha1Context s;
            Sha1_Reset(&s);
            // For n = 0 the loop does not run, so both digests are finished without any input.
            for (size_t at = 0; at < n; at += piece) {
                size_t take = std::min(piece, n - at);
                Md5_Update(&m, bytes.data() + at, take);
                Sha1_Input(&s, bytes.data() + at, take);
            }
            Md5_Final(&m);
            ASSERT_EQ(Sha1_Result(&s), 1);
            EXPECT_EQ(HexOf(m.digest, 16), md5) << "pieces of " << piece;
            EXPECT_EQ(Sha1Words(s), sha1) << "pieces of " << piece;
        }
    }
}

TEST(Sha1, InputAfterTheResultCorrupts) {
    Sha1Context context;
    Sha1_Reset(&context);
    Sha1_Input(&context, "abc", 3);
    ASSERT_EQ(Sha1_Result(&context), 1);
    EXPECT_EQ(context.computed, 1);
    EXPECT_EQ(Sha1_Result(&context), 1) << "a second result does not pad again";
    EXPECT_EQ(Sha1Words(context), "a9993e364706816aba3e25717850c26c9cd0d89d");
    Sha1_Input(&context, "", 0);
    EXPECT_EQ(context.corrupted, 0) << "no bytes: nothing happens";
    Sha1_Input(&context, "d", 1);
    EXPECT_EQ(context.corrupted, 1);
    EXPECT_EQ(Sha1_Result(&context), 0);
    // A reset clears the corrupted state, so the same context gives the right digest again.
    Sha1_Reset(&context);
    Sha1_Input(&context, "abc", 3);
    EXPECT_EQ(Sha1_Result(&context), 1);
    EXPECT_EQ(Sha1Words(context), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1, LengthOverflowCorrupts) {
    Sha1Context context;
    Sha1_Reset(&context);
    // Two bytes short of 2^64 bits: one more byte fits, the second wraps the count.
    context.lengthHigh = 0xFFFFFFFF;
    context.lengthLow = 0xFFFFFFF0;
    // Each byte adds 8 bits: 0xFFFFFFF0 becomes 0xFFFFFFF8, and the next 8 carry out of the low
    // word into a high word that is already full.
    Sha1_Input(&context, "x", 1);
    EXPECT_EQ(context.corrupted, 0);
    EXPECT_EQ(context.lengthLow, 0xFFFFFFF8u);
    Sha1_Input(&context, "y", 1);
    EXPECT_EQ(context.corrupted, 1);
    EXPECT_EQ(Sha1_Result(&context), 0);
}

TEST(Md5, FinalLeavesTheContextReadable) {
    Md5Context context;
    Md5_Init(&context);
    Md5_Update(&context, "abc", 3);
    Md5_Final(&context);
    EXPECT_EQ(HexOf(context.digest, 16), "900150983cd24fb0d6963f7d28e17f72");
    // Reinitialising starts afresh whatever the block and digest still hold.
    Md5_Init(&context);
    Md5_Update(&context, "a", 1);
    Md5_Final(&context);
    EXPECT_EQ(HexOf(context.digest, 16), "0cc175b9c0f1b6a831c399e269772661");
}

} // namespace
