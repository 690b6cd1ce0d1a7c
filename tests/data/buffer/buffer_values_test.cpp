/*
 * Pins down what single buffers do with their bytes: alignment, wrapping, growth, seeking, typed
 * and raw transfers, and the codes given on refusal. Buffers are built directly through
 * TestBuffer, without the table, and values travel from a BufferValue through Write or Poke into
 * the bytes and back through Read or Peek into a HeldValue. Write and Read move the position, so
 * tests seek back before reading what they wrote, while Peek and Poke take an offset and leave the
 * position alone. Results are checked at both ends, in the returned code and in the stored bytes,
 * position and used size.
 */
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "buffer_test_support.h"
#include "data/buffer/half_float.h"
#include "foundation/memory/memory_manager.h"

namespace {

BufferValue Int(int32_t type, int64_t value) { return BufferValue_FromInteger(type, value); }
BufferValue FloatValue(int32_t type, double value) { return BufferValue_FromReal(type, value); }
BufferValue Text(int32_t type, const char* text) { return BufferValue_FromText(type, text); }

// Copies the four bytes out because the offset may be odd, as with offset 1 in the poke test,
// where a direct uint32_t read would be misaligned. The caller must keep offset + 4 within the
// buffer.
uint32_t U32At(const TestBuffer& b, int32_t offset) {
    uint32_t v;
    std::memcpy(&v, b->data + offset, 4);
    return v;
}

TEST(BufferAlignment, LowNineBitsRoundedUpToAPowerOfTwo) {
    // Each pair is the requested and the resulting alignment. 600 keeps its low nine bits, 88, and
    // rounds up to 128; 512 and 1024 keep 0, which becomes 1.
    const int32_t cases[][2] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {300, 512}, {600, 128},
                                {512, 1}, {1024, 1}, {0, 1}, {257, 512}, {511, 512}};
    for (auto& c : cases) {
        EXPECT_EQ(Buffer_NormaliseAlignment(c[0]), c[1]) << c[0];
        TestBuffer b(8, BUFFER_FIXED, c[0]);
        EXPECT_EQ(b->alignment, c[1]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data) % static_cast<uintptr_t>(c[1]), 0u) << c[0];
        // The block is larger than the size by the alignment, which leaves room to move the start
        // of the data up to an aligned address.
        EXPECT_EQ(b->allocatedSize, 8 + c[1]);
    }
}

TEST(BufferAlignment, TypedWritesAndReadsAlignFromTheStart) {
    // Alignment 4: the u32 skips bytes 1 to 3. Alignment 1024 counts as 1: it follows at once.
    const int32_t cases[][2] = {{4, 4}, {1024, 1}};
    for (auto& c : cases) {
        TestBuffer b(8, BUFFER_GROW, c[0]);
        EXPECT_EQ(b->Write(BUFFER_U8, Int(BUFFER_U8, 1)), 0);
        EXPECT_EQ(b->Write(BUFFER_U32, Int(BUFFER_U32, 7)), 0);
        // With alignment 4 the position goes from 1 to 4 and the u32 ends at 8; with alignment 1
        // it takes bytes 1 to 4 and ends at 5. Both fit in 8 bytes, so the size must not change.
        EXPECT_EQ(U32At(b, c[1]), 7u) << c[0];
        EXPECT_EQ(b->position, c[1] + 4);
        EXPECT_EQ(b->usedSize, c[1] + 4);
        EXPECT_EQ(b->size, 8);

        HeldValue v;
        b->Seek(BUFFER_SEEK_START, 0);
        EXPECT_EQ(b->Read(BUFFER_U8, v.Get()), 0);
        EXPECT_EQ(b->Read(BUFFER_U32, v.Get()), 0);
        // A u32 comes back as an int64, since its upper half would not fit in an int32.
        EXPECT_EQ(v.Kind(), KIND_INT64);
        EXPECT_EQ(v.value.i64, 7);
    }
    TestBuffer skipped(8, BUFFER_GROW, 4);
    skipped->Write(BUFFER_U8, Int(BUFFER_U8, 1));
    skipped->Write(BUFFER_U32, Int(BUFFER_U32, 0xFFFFFFFF));
    // The three skipped bytes must read as zero and not as leftovers.
    EXPECT_EQ(skipped.Bytes(), std::string("\x01\0\0\0\xFF\xFF\xFF\xFF", 8));
}

TEST(BufferWrap, AlignmentFollowsTheWrappedStream) {
    // Size 6, alignment 4: after a u32 and a u16 the stream has wrapped once (offset 6 = 2 mod 4),
    // so the next u32 lands at byte 2.
    TestBuffer b(6, BUFFER_WRAP, 4);
    EXPECT_EQ(b->Write(BUFFER_U32, Int(BUFFER_U32, 0x11111111)), 0);
    EXPECT_EQ(b->Write(BUFFER_U16, Int(BUFFER_U16, 0x2222)), 0);
    EXPECT_EQ(b->position, 0);
    // The wrap offset keeps the bytes already wrapped, modulo the alignment: 6 mod 4 = 2. Position
    // plus wrap offset is what gets aligned, so position 0 counts as 2 and moves up by 2.
    EXPECT_EQ(b->wrapOffset, 2);
    EXPECT_EQ(b->usedSize, 6);
    EXPECT_EQ(b->Write(BUFFER_U32, Int(BUFFER_U32, 0x44434241)), 0);
    EXPECT_EQ(b.Bytes(), std::string("\x11\x11\x41\x42\x43\x44", 6));
    EXPECT_EQ(b->position, 0);
    EXPECT_EQ(b->wrapOffset, 0); // 12 bytes wrapped in all

    // Values that straddle the end are stored and read across it.
    TestBuffer s(11, BUFFER_WRAP);
    s->Seek(BUFFER_SEEK_START, 9);
    EXPECT_EQ(s->Write(BUFFER_F64, FloatValue(BUFFER_F64, -2.5)), 0);
    // The f64 puts two bytes at 9 and 10 and six at 0 to 5, so the position ends at 9 + 8 - 11 =
    // 6.
    EXPECT_EQ(s->position, 6);
    EXPECT_EQ(s->usedSize, 11); // bytes up to the end were written, though the position ran on
    s->Seek(BUFFER_SEEK_START, 9);
    HeldValue v;
    EXPECT_EQ(s->Read(BUFFER_F64, v.Get()), 0);
    EXPECT_EQ(v.value.real, -2.5);
    EXPECT_EQ(s->position, 6);
}

TEST(BufferWrap, SingleByteWritesStopAtTheEndAndWrapOnTheNextWrite) {
    TestBuffer b(3, BUFFER_WRAP, 2);
    b->Seek(BUFFER_SEEK_START, 2);
    EXPECT_EQ(b->Write(BUFFER_U8, Int(BUFFER_U8, 9)), 0);
    // The position may rest at the size itself in a wrap buffer after a one-byte write. Code that
    // uses it as an index has to wrap it first.
    EXPECT_EQ(b->position, 3);
    EXPECT_EQ(b->wrapOffset, 0);
    EXPECT_EQ(b->Write(BUFFER_U8, Int(BUFFER_U8, 8)), 0); // aligned to 4 = wraps to 1, offset 1
    EXPECT_EQ(b->wrapOffset, 1);
    EXPECT_EQ(b.Bytes(), std::string("\0\x08\x09", 3));
}

TEST(BufferGrowth, DoublesFromFourAndKeepsItsBytes) {
    TestBuffer b(0, BUFFER_GROW);
    EXPECT_EQ(b->Write(BUFFER_U16, Int(BUFFER_U16, 0xBEEF)), 0);
    // Growth from size 0 starts at 4, since doubling 0 would never get anywhere.
    EXPECT_EQ(b->size, 4);
    EXPECT_EQ(b->usedSize, 2);

    TestBuffer t(0, BUFFER_GROW);
    EXPECT_EQ(t->Write(BUFFER_STRING, Text(BUFFER_STRING, "12345678")), 0); // 9 bytes with the NUL
    // Nine bytes need 4, then 8, then 16.
    EXPECT_EQ(t->size, 16);
    EXPECT_EQ(t->usedSize, 9);

    TestBuffer k(5, BUFFER_GROW);
    k.SetBytes("abcde");
    k->Seek(BUFFER_SEEK_START, 5);
    EXPECT_EQ(k->Write(BUFFER_F64, FloatValue(BUFFER_F64, 1.0)), 0);
    // The value ends at 5 + 8 = 13; doubling gives 10, which is too small, then 20. The seven
    // bytes from 13 on are new and must be zero.
    EXPECT_EQ(k->size, 20);
    EXPECT_EQ(k.Bytes().substr(0, 5), "abcde");
    EXPECT_EQ(k.Bytes().substr(13), std::string(7, '\0'));

    // Raw byte writes grow to twice the size or the end, whichever is larger.
    TestBuffer r(4, BUFFER_GROW);
    EXPECT_EQ(r->WriteBytes(BUFFER_U8, "xyz", 3), 0);
    EXPECT_EQ(r->WriteBytes(BUFFER_U8, "xyz", 3), 0);
    // The second write ends at 6, so twice the old size, 8, wins. The next one ends at 6 + 20 =
    // 26, which is more than 16, so the size becomes exactly 26.
    EXPECT_EQ(r->size, 8);
    EXPECT_EQ(r->WriteBytes(BUFFER_U8, std::string(20, 'q').data(), 20), 0);
    EXPECT_EQ(r->size, 26);
    // Raw byte writes refuse a u16 even on a growing buffer, with the same code a fast buffer
    // gives for a type it does not take.
    EXPECT_EQ(r->WriteBytes(BUFFER_U16, "x", 1), BUFFER_FAST_TYPE);
}

TEST(BufferFull, FixedAndVertexBuffersRefuseAndReadsPastTheEndGiveMinusThree) {
    for (int32_t kind : {BUFFER_FIXED, BUFFER_VERTEX}) {
        TestBuffer b(4, kind);
        b->Seek(BUFFER_SEEK_START, 4);
        EXPECT_EQ(b->Write(BUFFER_U8, Int(BUFFER_U8, 1)), BUFFER_FULL);
        HeldValue v;
        EXPECT_EQ(b->Read(BUFFER_U8, v.Get()), BUFFER_BAD_ARGUMENT);
        EXPECT_EQ(v.Kind(), KIND_NUMBER);
        EXPECT_EQ(v.value.real, -3);
        // A value that would run past the end is refused whole.
        b->Seek(BUFFER_SEEK_START, 2);
        // Four bytes from position 2 would end at 6 in a buffer of 4. The check covers the whole
        // value before any byte is stored, so the contents stay zero.
        EXPECT_EQ(b->Write(BUFFER_U32, Int(BUFFER_U32, 1)), BUFFER_FULL);
        EXPECT_EQ(b->Read(BUFFER_U32, v.Get()), BUFFER_BAD_ARGUMENT);
        EXPECT_EQ(v.value.real, -3);
        EXPECT_EQ(b.Bytes(), std::string(4, '\0'));
        // Bad types: -1 after the alignment; a missing text too.
        EXPECT_EQ(b->Write(14, Int(BUFFER_U8, 1)), BUFFER_BAD_ARGUMENT);
        EXPECT_EQ(b->Write(BUFFER_STRING, Text(BUFFER_STRING, nullptr)), BUFFER_BAD_ARGUMENT);
        // An unknown type leaves 0 in the result, where a read past the end leaves -3; the
        // returned code is the same for both.
        EXPECT_EQ(b->Read(0, v.Get()), BUFFER_BAD_ARGUMENT);
        EXPECT_EQ(v.value.real, 0);
    }
}

TEST(BufferSeek, BasesClampAndWrap) {
    TestBuffer f(8, BUFFER_FIXED);
    // Offsets from the end count backwards: 8 - 20 is clamped to 0, 8 - 3 gives 5, and -3 would
    // give 11 and is clamped to 8.
    EXPECT_EQ(f->Seek(BUFFER_SEEK_END, 20), 0);
    EXPECT_EQ(f->Seek(BUFFER_SEEK_END, 3), 5);
    EXPECT_EQ(f->Seek(BUFFER_SEEK_END, -3), 8);
    EXPECT_EQ(f->Seek(BUFFER_SEEK_START, 3), 3);
    EXPECT_EQ(f->Seek(BUFFER_SEEK_RELATIVE, -10), 0);
    EXPECT_EQ(f->Seek(BUFFER_SEEK_RELATIVE, 30), 30); // kept beyond the end
    EXPECT_EQ(f->Seek(BUFFER_SEEK_START, -4), 0);
    EXPECT_EQ(f->Seek(7, 5), 0); // unknown base: nothing changes

    TestBuffer w(6, BUFFER_WRAP, 4);
    w->Seek(BUFFER_SEEK_START, 1);
    EXPECT_EQ(w->Seek(BUFFER_SEEK_RELATIVE, 13), 2); // 14 = 2 laps + 2
    EXPECT_EQ(w->wrapOffset, (2 * 6) % 4);
    EXPECT_EQ(w->Seek(BUFFER_SEEK_RELATIVE, -3), 5); // -1 + one size back
    // Going back one lap takes 6 from a wrap offset of 0, and -6 is brought into the range 0 to 3
    // as 2.
    EXPECT_EQ(w->wrapOffset, 2);
    EXPECT_EQ(w->Seek(BUFFER_SEEK_RELATIVE, -17), 0); // back two laps: 2 - 2 x 6, modulo 4
    EXPECT_EQ(w->wrapOffset, 2);
    EXPECT_EQ(w->Seek(BUFFER_SEEK_START, 9), 9);     // base 0 keeps any offset and resets the wrap
    EXPECT_EQ(w->wrapOffset, 0);
}

// One value of every type, the value a read gives back, and the bytes it is stored as.
struct TypeCase {
    int32_t type;
    BufferValue value;
    // Selects the field of the read value that ExpectValue compares.
    uint32_t kind;
    double expected; // numbers; ints compared through it too
    const char* text;
};

// Several inputs are too wide on purpose: 0x1FF must come back as 255 and -1 as the u32
// 4294967295. The bool 7 must come back as 1. The reals are exactly representable in their types,
// so they can be compared with ==. The plain text is last because it is stored without a NUL, and
// a value after it would be read as more text.
std::vector<TypeCase> EveryType() {
    return {
        {BUFFER_U8, Int(BUFFER_U8, 0x1FF), KIND_INT32, 255, nullptr},
        {BUFFER_S8, Int(BUFFER_S8, -128), KIND_INT32, -128, nullptr},
        {BUFFER_U16, Int(BUFFER_U16, 0x1FFFF), KIND_INT32, 65535, nullptr},
        {BUFFER_S16, Int(BUFFER_S16, -32768), KIND_INT32, -32768, nullptr},
        {BUFFER_U32, Int(BUFFER_U32, -1), KIND_INT64, 4294967295.0, nullptr},
        {BUFFER_S32, Int(BUFFER_S32, std::numeric_limits<int32_t>::min()), KIND_INT32, -2147483648.0, nullptr},
        {BUFFER_F16, FloatValue(BUFFER_F16, -1.5), KIND_NUMBER, -1.5, nullptr},
        {BUFFER_F32, FloatValue(BUFFER_F32, 3.25), KIND_NUMBER, 3.25, nullptr},
        {BUFFER_F64, FloatValue(BUFFER_F64, M_PI), KIND_NUMBER, M_PI, nullptr},
        {BUFFER_BOOL, Int(BUFFER_BOOL, 7), KIND_INT32, 1, nullptr},
        {BUFFER_STRING, Text(BUFFER_STRING, "h\xC3\xA9llo"), KIND_STRING, 0, "h\xC3\xA9llo"},
        {BUFFER_U64, Int(BUFFER_U64, std::numeric_limits<int64_t>::min()), KIND_INT64, 0, nullptr},
        {BUFFER_TEXT, Text(BUFFER_TEXT, "abc"), KIND_STRING, 0, "abc"},
    };
}

// The kind is asserted first because the value field to look at depends on it. A failed assertion
// here leaves only this helper, and the calling test goes on.
void ExpectValue(const TypeCase& c, HeldValue& v) {
    ASSERT_EQ(v.Kind(), c.kind) << c.type;
    switch (c.kind) {
    case KIND_STRING: EXPECT_EQ(v.Text(), c.text); break;
    case KIND_INT32: EXPECT_EQ(v.value.i32, static_cast<int32_t>(c.expected)) << c.type; break;
    case KIND_INT64:
        // The u64 case is compared as a 64-bit integer on its own, and the 0 in its table row is
        // not used. Its value comes back signed.
        if (c.type == BUFFER_U64) EXPECT_EQ(v.value.i64, std::numeric_limits<int64_t>::min());
        else EXPECT_EQ(v.value.i64, static_cast<int64_t>(c.expected)) << c.type;
        break;
    default: EXPECT_EQ(v.value.real, c.expected) << c.type;
    }
}

TEST(BufferTypes, SizesAsScriptsSeeThem) {
    // The list is indexed by type number. Texts have no fixed size and give 0, as do 0 and 14,
    // which are not types, so a size of 0 alone does not mean a bad type.
    const int32_t sizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0, 0};
    for (int32_t type = 0; type <= 14; ++type) EXPECT_EQ(Buffer_TypeSize(type), sizes[type]) << type;
    EXPECT_EQ(Buffer_TypeSize(-1), 0);
}

TEST(BufferTypes, EveryTypeRoundTripsInEveryStandardKindAndAlignment) {
    for (int32_t kind : {BUFFER_FIXED, BUFFER_GROW, BUFFER_WRAP, BUFFER_VERTEX}) {
        for (int32_t alignment : {1, 8}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " alignment " << alignment);
            // The growing buffer starts at one byte so that it has to grow on the way, while the
            // others get room for all the values at once.
            TestBuffer b(kind == BUFFER_GROW ? 1 : 256, kind, alignment);
            auto cases = EveryType();
            for (auto& c : cases) ASSERT_EQ(b->Write(c.type, c.value), 0) << c.type;
            // Staying below 256 also means the wrap buffer has not completed a lap, so the reads
            // can start again from 0.
            EXPECT_LT(b->usedSize, 256);
            b->Seek(BUFFER_SEEK_START, 0);
            for (auto& c : cases) {
                HeldValue v;
                ASSERT_EQ(b->Read(c.type, v.Get()), 0) << c.type;
                ExpectValue(c, v);
            }
            // Peek and poke reach the same values at their offsets.
            for (auto& c : cases) {
                TestBuffer p(32, kind, alignment);
                // Offset 5 is used as given, even with alignment 8, so the used size is exactly 5
                // plus the bytes the value takes.
                p->Poke(5, c.type, c.value);
                HeldValue v;
                ASSERT_TRUE(p->Peek(5, c.type, v.Get())) << c.type;
                ExpectValue(c, v);
                EXPECT_EQ(p->position, 0);
                EXPECT_EQ(p->usedSize, 5 + c.value.length);
            }
        }
    }
    // Straddling the end of a wrap buffer, from every type.
    for (auto& c : EveryType()) {
        TestBuffer w(11, BUFFER_WRAP);
        w->Seek(BUFFER_SEEK_START, 9);
        // Two bytes are left at position 9, so four- and eight-byte values cross the end, while
        // two-byte values finish flush with it.
        ASSERT_EQ(w->Write(c.type, c.value), 0);
        if (Buffer_IsTextType(c.type)) continue; // texts are read without wrapping
        w->Seek(BUFFER_SEEK_START, 9);
        HeldValue v;
        ASSERT_EQ(w->Read(c.type, v.Get()), 0);
        ExpectValue(c, v);
        ASSERT_TRUE(w->Peek(20, c.type, v.Get())); // 20 is 9 after one lap
        ExpectValue(c, v);
    }
}

TEST(BufferTypes, StoredBytesAreLittleEndian) {
    TestBuffer b(64, BUFFER_FIXED);
    b->Write(BUFFER_S16, Int(BUFFER_S16, -2));
    b->Write(BUFFER_U32, Int(BUFFER_U32, 0x01020304));
    b->Write(BUFFER_F16, FloatValue(BUFFER_F16, 1.0));
    b->Write(BUFFER_F32, FloatValue(BUFFER_F32, 1.0));
    b->Write(BUFFER_U64, Int(BUFFER_U64, 0x0102030405060708));
    b->Write(BUFFER_STRING, Text(BUFFER_STRING, "ab"));
    b->Write(BUFFER_TEXT, Text(BUFFER_TEXT, "cd"));
    // Alignment 1 packs the values: 2 + 4 + 2 + 4 + 8 bytes of numbers, 3 for the string with its
    // NUL and 2 for the text without one make 25. The length is given because the bytes contain
    // NULs, and the literal is split before "ab" so that those letters are not taken as part of
    // the hex escape.
    EXPECT_EQ(b.Bytes().substr(0, b->usedSize),
              std::string("\xFE\xFF\x04\x03\x02\x01\x00\x3C\x00\x00\x80\x3F\x08\x07\x06\x05\x04\x03\x02\x01"
                          "ab\0cd",
                          25));
}

TEST(BufferTypes, TextsReadUpToTheirNulOrTheEnd) {
    TestBuffer b(6, BUFFER_FIXED);
    b.SetBytes(std::string("ab\0cde", 6));
    HeldValue v;
    EXPECT_EQ(b->Read(BUFFER_TEXT, v.Get()), 0);
    EXPECT_EQ(v.Text(), "ab");
    // Reading a text consumes its NUL as well, so the position is 3 and not 2.
    EXPECT_EQ(b->position, 3);
    EXPECT_EQ(b->Read(BUFFER_STRING, v.Get()), 0);
    EXPECT_EQ(v.Text(), "cde");
    EXPECT_EQ(b->position, 7); // one past the end: there was no NUL
    EXPECT_EQ(b->Read(BUFFER_STRING, v.Get()), BUFFER_BAD_ARGUMENT);
    EXPECT_EQ(v.value.real, -3);

    // Engine texts: a null text is stored as "\x04"; a read that is not a text gives null.
    TestBuffer s(16, BUFFER_GROW);
    EXPECT_EQ(s->WriteString("name"), 0);
    EXPECT_EQ(s->WriteString(nullptr), 0);
    s->Seek(BUFFER_SEEK_START, 0);
    char* first = s->ReadString();
    char* second = s->ReadString();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first, "name");
    EXPECT_STREQ(second, "\x04");
    // ReadString hands its caller a block of its own, which must be released through the memory
    // manager.
    MemoryManager_Free(first);
    MemoryManager_Free(second);
    s->Seek(BUFFER_SEEK_START, 16);
    EXPECT_EQ(s->ReadString(), nullptr);
}

TEST(BufferTypes, HalfFloatExamplesAndBoolBytes) {
    // 65504 is the largest finite half. 65520 lies halfway to the next step and rounds up to
    // infinity, and 1e-10 is too small and becomes zero with its sign kept.
    const std::pair<double, uint16_t> halves[] = {{1.0, 0x3C00}, {65504, 0x7BFF}, {65520, 0x7C00},
                                                  {70000, 0x7C00}, {1e-10, 0x0000}, {-1e-10, 0x8000},
                                                  {-2.0, 0xC000}, {INFINITY, 0x7C00}, {NAN, 0x7E00}};
    for (auto& [value, bits] : halves) {
        TestBuffer b(2, BUFFER_FIXED);
        EXPECT_EQ(b->Write(BUFFER_F16, FloatValue(BUFFER_F16, value)), 0);
        uint16_t stored;
        std::memcpy(&stored, b->data, 2);
        // The bits are compared instead of the value, because a NaN never equals itself and -0
        // equals 0.
        EXPECT_EQ(stored, bits) << value;
    }
    TestBuffer b(1, BUFFER_FIXED);
    b->Write(BUFFER_BOOL, Int(BUFFER_BOOL, 1));
    EXPECT_EQ(b->data[0], 1);
    b->data[0] = 0x7F; // a bool reads back as the raw byte
    HeldValue v;
    b->Seek(BUFFER_SEEK_START, 0);
    b->Read(BUFFER_BOOL, v.Get());
    EXPECT_EQ(v.Kind(), KIND_INT32);
    EXPECT_EQ(v.value.i32, 0x7F);
}

TEST(BufferPeekPoke, OffsetsLeaveThePositionAndStayInside) {
    TestBuffer b(8, BUFFER_FIXED, 4);
    b->Seek(BUFFER_SEEK_START, 1);
    b->Poke(1, BUFFER_U32, Int(BUFFER_U32, 0xAABBCCDD)); // no alignment
    EXPECT_EQ(U32At(b, 1), 0xAABBCCDDu);
    EXPECT_EQ(b->position, 1);
    EXPECT_EQ(b->usedSize, 5);
    HeldValue v;
    EXPECT_TRUE(b->Peek(4, BUFFER_U32, v.Get()));  // the last whole u32
    EXPECT_FALSE(b->Peek(5, BUFFER_U32, v.Get())); // would run past the end
    EXPECT_FALSE(b->Peek(-1, BUFFER_U8, v.Get()));
    // An unknown type at a valid offset counts as a successful peek of 0, unlike a bad offset,
    // which returns false.
    EXPECT_TRUE(b->Peek(3, 99, v.Get()));
    EXPECT_EQ(v.Kind(), KIND_NUMBER);
    EXPECT_EQ(v.value.real, 0);

    // A u16 at 7 would end at 9 in a buffer of 8. This poke, the negative offset and type 0 are
    // all dropped without an error, which is why the bytes are checked afterwards.
    b->Poke(7, BUFFER_U16, Int(BUFFER_U16, 0xFFFF));
    b->Poke(-1, BUFFER_U8, Int(BUFFER_U8, 0xFF));
    b->Poke(0, 0, Int(BUFFER_U8, 0xFF));
    EXPECT_EQ(b.Bytes(), std::string("\0\xDD\xCC\xBB\xAA\0\0\0", 8));
}

// A poked text is checked against the bytes it really takes, so it never runs past the end.
TEST(BufferPeekPoke, APokedTextThatDoesNotFitWritesNothing) {
    TestBuffer b(6, BUFFER_FIXED);
    b->Poke(3, BUFFER_STRING, Text(BUFFER_STRING, "abc")); // 4 bytes from 3
    b->Poke(4, BUFFER_TEXT, Text(BUFFER_TEXT, "abc"));
    EXPECT_EQ(b.Bytes(), std::string(6, '\0'));
    EXPECT_EQ(b->usedSize, 0);
    // Without a NUL "abc" takes bytes 3 to 5 and ends exactly at the size. "xy" with its NUL then
    // fills bytes 0 to 2 and stops just short of it.
    b->Poke(3, BUFFER_TEXT, Text(BUFFER_TEXT, "abc"));
    b->Poke(0, BUFFER_STRING, Text(BUFFER_STRING, "xy"));
    EXPECT_EQ(b.Bytes(), std::string("xy\0abc", 6));
    HeldValue v;
    EXPECT_TRUE(b->Peek(6, BUFFER_STRING, v.Get())); // at the end: an empty text
    EXPECT_EQ(v.Text(), "");
}

TEST(BufferFast, BytesOnly) {
    TestBuffer b(2, BUFFER_FAST, 8);
    // The type is refused before room matters: two bytes are free here, yet a u16 is not accepted.
    EXPECT_EQ(b->Write(BUFFER_U16, Int(BUFFER_U16, 1)), BUFFER_FAST_TYPE);
    EXPECT_EQ(b->Write(BUFFER_U8, Int(BUFFER_U8, 0x1AB)), 0);
    EXPECT_EQ(b->Write(BUFFER_U8, Int(BUFFER_U8, 2)), 0); // no alignment
    EXPECT_EQ(b->Write(BUFFER_U8, Int(BUFFER_U8, 3)), BUFFER_FULL);
    EXPECT_EQ(b->usedSize, 2);
    EXPECT_EQ(b.Bytes(), "\xAB\x02");

    HeldValue v;
    b->Seek(BUFFER_SEEK_START, 0);
    EXPECT_EQ(b->Read(BUFFER_U8, v.Get()), 0);
    EXPECT_EQ(v.Kind(), KIND_NUMBER); // a number, not an int32 as standard buffers give
    EXPECT_EQ(v.value.real, 0xAB);
    EXPECT_EQ(b->Read(BUFFER_S8, v.Get()), BUFFER_FAST_TYPE);
    EXPECT_EQ(v.value.real, 0);
    b->Read(BUFFER_U8, v.Get());
    // Past the end a fast buffer gives BUFFER_FULL and 0, where a standard one gives
    // BUFFER_BAD_ARGUMENT and -3.
    EXPECT_EQ(b->Read(BUFFER_U8, v.Get()), BUFFER_FULL);
    EXPECT_EQ(v.value.real, 0);

    EXPECT_TRUE(b->Peek(1, BUFFER_U8, v.Get()));
    EXPECT_EQ(v.value.real, 2);
    // A fast buffer's peek past the end still returns true with 0, so its result does not tell
    // whether the byte exists.
    EXPECT_TRUE(b->Peek(2, BUFFER_U8, v.Get()));
    EXPECT_EQ(v.value.real, 0);
    b->Poke(0, BUFFER_U8, Int(BUFFER_U8, 9));
    b->Poke(2, BUFFER_U8, Int(BUFFER_U8, 9));
    b->Poke(1, BUFFER_U16, Int(BUFFER_U16, 9));
    EXPECT_EQ(b.Bytes(), "\x09\x02");
}

// A wrap buffer of size 0 has no byte to wrap to: it behaves as a full buffer and every call
// returns at once instead of looping.
TEST(BufferWrap, SizeZeroActsAsFull) {
    TestBuffer b(0, BUFFER_WRAP, 4);
    HeldValue v;
    EXPECT_EQ(b->Write(BUFFER_U32, Int(BUFFER_U32, 1)), BUFFER_FULL);
    EXPECT_EQ(b->Write(BUFFER_U8, Int(BUFFER_U8, 1)), BUFFER_FULL);
    EXPECT_EQ(b->Read(BUFFER_U8, v.Get()), BUFFER_BAD_ARGUMENT);
    EXPECT_EQ(v.value.real, -3);
    EXPECT_FALSE(b->Peek(0, BUFFER_U8, v.Get()));
    b->Poke(3, BUFFER_U8, Int(BUFFER_U8, 1));
    // With no lap to count, seeking follows the rule of the buffers that do not wrap: negative
    // results become 0 and positions past the end are kept.
    EXPECT_EQ(b->Seek(BUFFER_SEEK_RELATIVE, -5), 0);
    EXPECT_EQ(b->Seek(BUFFER_SEEK_RELATIVE, 5), 5);
    EXPECT_EQ(b->WriteRaw("abc", 1, 3), 0);
    char out[3];
    EXPECT_EQ(b->ReadRaw(out, 1, 3), 0);
    EXPECT_EQ(b->usedSize, 0);
}

// Sizes, growth and size + alignment are counted in 64 bits: what cannot be held fails cleanly.
TEST(BufferLimits, SizesAndGrowthNeverOverflow) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(Buffer_MaxSize(256), kMax - 256);
    // With alignment 256 the largest size is kMax - 256, so kMax - 255 is the first one too large.
    for (int32_t size : {-1, kMax, kMax - 255}) {
        TestBuffer b(size, BUFFER_FIXED, 256);
        EXPECT_EQ(b->data, nullptr) << size;
        EXPECT_EQ(b->size, 0);
        // A buffer whose block could not be made has size 0, so writes stop at the size check and
        // do not reach the null data pointer.
        EXPECT_EQ(b->Write(BUFFER_U8, Int(BUFFER_U8, 1)), BUFFER_FULL);
    }

    TestBuffer g(8, BUFFER_GROW, 8);
    g.SetBytes("keepme!!");
    EXPECT_EQ(g->Resize(-1), -1);
    EXPECT_EQ(g->Resize(kMax), -1);
    // The limit for alignment 8 is kMax - 8, so this is one byte too many.
    EXPECT_EQ(g->Resize(kMax - 7), -1);
    g->Seek(BUFFER_SEEK_RELATIVE, kMax);
    EXPECT_EQ(g->Seek(BUFFER_SEEK_RELATIVE, kMax), kMax); // no wrap into negatives
    // From kMax a write would end beyond 32 bits, so even a growing buffer answers that it is
    // full. WriteRaw below returns a byte count instead of a code and therefore gives 0.
    EXPECT_EQ(g->Write(BUFFER_U32, Int(BUFFER_U32, 1)), BUFFER_FULL);
    EXPECT_EQ(g->Write(BUFFER_U8, Int(BUFFER_U8, 1)), BUFFER_FULL);
    EXPECT_EQ(g->WriteBytes(BUFFER_U8, "ab", 2), BUFFER_FULL);
    EXPECT_EQ(g->WriteRaw("ab", 1, 2), 0);
    g->Seek(BUFFER_SEEK_START, kMax - 20);
    // Aligned to 8, the position moves from kMax - 20 to kMax - 15, and the value would end at
    // kMax - 7, one past the largest size allowed.
    EXPECT_EQ(g->Write(BUFFER_F64, FloatValue(BUFFER_F64, 1)), BUFFER_FULL);
    HeldValue v;
    EXPECT_EQ(g->Read(BUFFER_F64, v.Get()), BUFFER_BAD_ARGUMENT);
    EXPECT_FALSE(g->Peek(kMax, BUFFER_U8, v.Get()));
    g->Poke(kMax, BUFFER_U8, Int(BUFFER_U8, 1));
    g->Seek(BUFFER_SEEK_START, 0);
    // The product 65536 x 65536 would be 0 in 32 bits. The source has only a few bytes, so the
    // refusal must come before anything is copied.
    EXPECT_EQ(g->WriteRaw("ab", 65536, 65536), 0); // 2^32 bytes asked for: growth refused
    EXPECT_EQ(g->size, 8);
    EXPECT_EQ(g.Bytes(), "keepme!!");

    TestBuffer w(7, BUFFER_WRAP, 512);
    w->Seek(BUFFER_SEEK_RELATIVE, kMax);
    // The first seek leaves position 1, as kMax mod 7 is 1, and the second moves it to 2, the same
    // as taking both steps in one 64-bit sum.
    EXPECT_EQ(w->Seek(BUFFER_SEEK_RELATIVE, kMax), int32_t((2 * int64_t{kMax}) % 7));
    EXPECT_EQ(w->Write(BUFFER_U8, Int(BUFFER_U8, 1)), 0);
}

TEST(BufferResize, KeepsTheBytesThatFitAndResetsAPositionPastTheEnd) {
    TestBuffer b(8, BUFFER_FIXED, 16);
    b.SetBytes("abcdefgh");
    b->Seek(BUFFER_SEEK_START, 6);
    // Resize returns the number of bytes kept, the smaller of the old and new sizes: 8 for 8 to
    // 12, then 4 for 12 to 4.
    EXPECT_EQ(b->Resize(12), 8);
    EXPECT_EQ(b.Bytes(), std::string("abcdefgh\0\0\0\0", 12));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data) % 16, 0u);
    EXPECT_EQ(b->position, 6);
    EXPECT_EQ(b->Resize(4), 4);
    EXPECT_EQ(b.Bytes(), "abcd");
    // Position 6 lies outside the new size of 4 and goes back to 0; it is not clamped to 4.
    EXPECT_EQ(b->position, 0);
    EXPECT_EQ(b->Resize(0), 0);
    EXPECT_EQ(b->usedSize, 0);

    // A buffer over a caller's block owns the new block after a resize and leaves the old one.
    uint8_t bytes[4] = {1, 2, 3, 4};
    IBuffer* over = new Buffer_Standard(bytes, 4, BUFFER_GROW, 1, false);
    EXPECT_EQ(over->data, bytes);
    over->Resize(6);
    EXPECT_TRUE(over->ownsMemory);
    EXPECT_EQ(std::memcmp(over->data, bytes, 4), 0);
    // Deleting frees the block made by the resize. The array is on the stack and must never reach
    // the allocator.
    delete over;
    EXPECT_EQ(bytes[3], 4);
}

// The whole new block is defined, the alignment's pad included, as a new buffer's is: nothing
// the allocator left there reaches a read or a save.
TEST(BufferResize, TheNewBlockHoldsNoUndefinedByte) {
    for (const int32_t alignment : {1, 4, 16, 256}) {
        for (const int32_t newSize : {3, 17, 300}) {
            SCOPED_TRACE(std::to_string(alignment) + " to " + std::to_string(newSize));
            TestBuffer b(8, BUFFER_GROW, alignment);
            b.SetBytes("abcdefgh");
            ASSERT_GE(b->Resize(newSize), 0);
            const std::string kept = std::string("abcdefgh").substr(0, static_cast<size_t>(std::min(newSize, 8)));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->data), kept.size()), kept);
            // The walk covers the raw block and not just the data, so it also sees the padding
            // before the aligned start and after the end. Only the kept bytes, 3 or 8 of them, are
            // skipped.
            for (const uint8_t* p = b->rawAllocation; p < b->rawAllocation + b->allocatedSize; ++p) {
                if (p < b->data || p >= b->data + kept.size()) {
                    ASSERT_EQ(*p, 0) << "byte " << (p - b->rawAllocation);
                }
            }
        }
    }
}

TEST(BufferRaw, BlockTransfersByKind) {
    const std::string text = "0123456789";
    TestBuffer f(6, BUFFER_FIXED, 4);
    f->Seek(BUFFER_SEEK_START, 1);
    // Ten bytes are asked for as five units of two, but only five fit after position 1. The result
    // counts bytes, so a unit may be cut in half.
    EXPECT_EQ(f->WriteRaw(text.data(), 2, 5), 5); // only what fits, unaligned
    EXPECT_EQ(f.Bytes(), std::string("\0" "01234", 6));
    EXPECT_EQ(f->position, 6);
    EXPECT_EQ(f->WriteRaw(text.data(), 1, 1), 0);
    char out[16] = {};
    f->Seek(BUFFER_SEEK_START, 2);
    EXPECT_EQ(f->ReadRaw(out, 1, 10), 4);
    EXPECT_EQ(std::string(out, 4), "1234");

    TestBuffer g(2, BUFFER_GROW);
    g->Seek(BUFFER_SEEK_START, 1);
    EXPECT_EQ(g->WriteRaw(text.data(), 1, 10), 10);
    // The write ends at 1 + 10 = 11, more than twice the old size of 2, so the buffer grows to
    // exactly 11.
    EXPECT_EQ(g->size, 11);
    EXPECT_EQ(g->usedSize, 11);

    TestBuffer w(4, BUFFER_WRAP);
    w->Seek(BUFFER_SEEK_START, 3);
    EXPECT_EQ(w->WriteRaw(text.data(), 1, 6), 6); // 3, 0, 1, 2, 3, 0
    // Six bytes go round a buffer of four, so '4' and '5' overwrite '0' and '1', and the position
    // ends at (3 + 6) mod 4 = 1.
    EXPECT_EQ(w.Bytes(), "5234");
    EXPECT_EQ(w->position, 1);
    EXPECT_EQ(w->usedSize, 4);
    w->Seek(BUFFER_SEEK_START, 2);
    EXPECT_EQ(w->ReadRaw(out, 1, 6), 6);
    // Reading from 2 passes the end as well and returns more bytes than the buffer holds, so "34"
    // comes up twice.
    EXPECT_EQ(std::string(out, 6), "345234");
    // A null source or a negative unit size transfers nothing and reports 0.
    EXPECT_EQ(w->WriteRaw(nullptr, 1, 6), 0);
    EXPECT_EQ(w->WriteRaw(text.data(), -1, 6), 0);
}

} // namespace
