/*
 * Checks text building and writing meant for signal handlers, where printf is not allowed. The
 * text tests compare hand-made numbers with what printf gives for the same values, then fill small
 * buffers to the edge. The writer test sends pieces to a memory file and reads them back, then
 * repeats the writing on a closed descriptor to see the error it keeps.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/crash/signal_safe_text.h"

namespace {

std::string Printf(const char* format, auto... values) {
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Hands an empty text to `fill` and returns a copy of the result, since the buffer ends with this
// call.
std::string Built(auto fill) {
    char buffer[128];
    SignalSafeText text(buffer, sizeof buffer);
    fill(text);
    return text.Get();
}

// The hand-made numbers read as the C library's printf writes them.
TEST(SignalSafeText, NumbersAndPointersAsPrintfWritesThem) {
    // INT64_MIN is the delicate value: its magnitude does not fit in an int64_t, so plain negation
    // would overflow.
    for (int64_t value : {INT64_C(0), INT64_C(7), INT64_C(-1), INT64_C(1234567890123), INT64_MIN, INT64_MAX}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Built([&](SignalSafeText& t) { t.Decimal(value); }), Printf("%" PRId64, value));
    }
    struct HexCase {
        uint64_t value;
        int digits;
    };
    // The digit count is a minimum, not a limit: 0x123456789 with 8 still prints all nine digits,
    // and 5 with 20 is padded past the sixteen digits a 64-bit value can need.
    for (HexCase c : {HexCase{0, 1}, HexCase{0, 8}, HexCase{11, 8}, HexCase{0xdeadbeef, 1}, HexCase{0x123456789, 8},
                      HexCase{UINT64_MAX, 1}, HexCase{5, 20}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Built([&](SignalSafeText& t) { t.Hex(c.value, c.digits); }), Printf("%0*" PRIx64, c.digits, c.value));
    }
    for (const void* pointer : {static_cast<const void*>(nullptr), reinterpret_cast<const void*>(0x1234),
                                reinterpret_cast<const void*>(UINTPTR_MAX), static_cast<const void*>(&errno)}) {
        EXPECT_EQ(Built([&](SignalSafeText& t) { t.Pointer(pointer); }), Printf("%p", pointer));
    }
    // A null text adds nothing and the chain goes on, so "n" is followed directly by "-5".
    EXPECT_EQ(Built([](SignalSafeText& t) { t.Text("code=").Hex(11, 8).Text(" n").Text(nullptr).Decimal(-5); }),
              "code=0000000b n-5");
}

// A full buffer keeps what fits, still ends in a zero byte and says that something was left out.
TEST(SignalSafeText, WhatDoesNotFitIsLeftOutAndRemembered) {
    char buffer[8];
    SignalSafeText text(buffer, sizeof buffer);
    // Eight bytes hold seven characters and the zero byte, so "abc" and "1234" fill the buffer
    // exactly and nothing is cut yet.
    text.Text("abc").Decimal(1234);
    EXPECT_FALSE(text.Cut());
    EXPECT_STREQ(text.Get(), "abc1234");
    text.Text("x");
    EXPECT_TRUE(text.Cut());
    EXPECT_STREQ(text.Get(), "abc1234");
    EXPECT_EQ(text.Length(), 7u);

    // A single byte has room for the terminator alone, so the first character is already too many.
    char one[1];
    SignalSafeText empty(one, sizeof one);
    empty.Text("a");
    EXPECT_STREQ(empty.Get(), "");
    EXPECT_TRUE(empty.Cut());
}

// Pieces are gathered and written whole, a piece longer than the writer's buffer too; a failing
// descriptor keeps its first error.
TEST(SignalSafeWriter, WritesEveryPieceInOrderAndKeepsTheFirstError) {
    const int fd = memfd_create("writer", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string longPiece(3000, 'x');
    {
        SignalSafeWriter out(fd);
        out.Text("a").Decimal(1).Text("\n");
        out.Text(longPiece.c_str());
        for (int i = 0; i < 200; ++i) out.Hex(static_cast<uint64_t>(i), 2);
        out.Flush();
        EXPECT_EQ(out.Error(), 0);
        // Left without a Flush: it is read back below, so the end of the scope has to write it.
        out.Text("tail");
    }
    std::string expected = "a1\n" + longPiece;
    for (int i = 0; i < 200; ++i) expected += Printf("%02x", i);
    expected += "tail";
    // The 16 spare bytes let pread return more than expected if the writer put out too much.
    std::string written(expected.size() + 16, '\0');
    ASSERT_EQ(pread(fd, written.data(), written.size(), 0), static_cast<ssize_t>(expected.size()));
    written.resize(expected.size());
    EXPECT_EQ(written, expected);
    close(fd);

    // The descriptor was closed just above, so each write to it fails with EBADF.
    SignalSafeWriter broken(fd);
    broken.Text("lost");
    broken.Flush();
    EXPECT_EQ(broken.Error(), EBADF);
    broken.Text("again");
    broken.Flush();
    EXPECT_EQ(broken.Error(), EBADF);
}

} // namespace
