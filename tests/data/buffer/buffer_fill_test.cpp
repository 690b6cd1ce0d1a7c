#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "buffer_test_support.h"

// Wrap fills that run many times round a small buffer: the fill skips laps that repeat earlier
// ones, and must leave exactly the bytes and used size of a fill that writes every step.

namespace {

struct FillRequest {
    int32_t offset;
    int32_t count;
    int32_t stride;
    bool zeroGaps;
};

struct FillOutcome {
    std::string bytes;
    int32_t usedSize;
};

// The fill written out step by step and byte by byte, with no shortcut: where each element starts
// and what fills the gaps, as the buffer built-ins have always done it.
FillOutcome StepByStep(std::string bytes, int32_t usedSize, int32_t kind, int32_t alignment, const BufferValue& value,
                   const FillRequest& r) {
    const int64_t size = static_cast<int64_t>(bytes.size());
    const bool wraps = kind == BUFFER_WRAP;
    int64_t start = r.offset;
    int64_t count = r.count < 0 ? size : r.count;
    if (wraps) {
        start = ((start % size) + size) % size;
    } else {
        if (start < 0 || start >= size) return {bytes, usedSize};
        count = std::min(count, size - start);
    }
    const int64_t end = start + count;
    const int64_t length = r.stride > 0 ? std::min<int64_t>(value.length, r.stride) : value.length;
    auto place = [&](int64_t at) { return wraps ? at % size : at; };
    auto isStart = [&](int64_t at) { return r.stride > 0 ? (at - start) % r.stride == 0 : place(at) % alignment == 0; };
    auto nextStart = [&](int64_t at) {
        if (r.stride > 0) return start + ((at - start) / r.stride + 1) * r.stride;
        int64_t step = alignment - place(at) % alignment;
        if (wraps && place(at) + step > size) step = size - place(at);
        return at + step;
    };
    auto raiseUsed = [&](int64_t at, int64_t n) { usedSize = static_cast<int32_t>(std::max<int64_t>(usedSize, std::min(size, place(at) + n))); };
    int64_t at = start;
    while (at < end) {
        if (length > 0 && isStart(at) && end - at >= length) {
            for (int64_t i = 0; i < length; ++i) bytes[static_cast<size_t>(place(at + i))] = static_cast<char>(value.Bytes()[i]);
            raiseUsed(at, length);
            at += length;
            continue;
        }
        int64_t next = std::min(nextStart(at), end);
        for (int64_t j = at; r.zeroGaps && j < next; ++j) bytes[static_cast<size_t>(place(j))] = '\0';
        raiseUsed(at, next - at);
        at = next;
    }
    return {bytes, usedSize};
}

std::string Pattern(int32_t size) {
    std::string bytes;
    for (int32_t i = 0; i < size; ++i) bytes += static_cast<char>('A' + i % 26);
    return bytes;
}

struct NamedValue {
    const char* name;
    int32_t type;
    BufferValue value;
};

TEST(BufferFill, WrapFillsLeaveTheBytesOfAFillWrittenStepByStep) {
    // Sizes below, at and between alignments, elements shorter and longer than the buffer, starts
    // on and off the grid and across the end, counts from none to many laps.
    const int32_t sizes[] = {1, 2, 3, 5, 8, 12};
    const int32_t alignments[] = {1, 2, 4, 8};
    const int32_t offsets[] = {0, 1, 3, 13, -2};
    const int32_t counts[] = {0, 1, 6, 29, 257, 1001, -1};
    const NamedValue values[] = {
        {"u8", BUFFER_U8, BufferValue_FromInteger(BUFFER_U8, 0x5A)},
        {"u16", BUFFER_U16, BufferValue_FromInteger(BUFFER_U16, 0xBBAA)},
        {"u32", BUFFER_U32, BufferValue_FromInteger(BUFFER_U32, 0x04030201)},
        {"f64", BUFFER_F64, BufferValue_FromReal(BUFFER_F64, -1.5)},
        {"string", BUFFER_STRING, BufferValue_FromText(BUFFER_STRING, "xyz")},
        {"long text", BUFFER_TEXT, BufferValue_FromText(BUFFER_TEXT, "abcdefghijklm")},
        {"empty text", BUFFER_TEXT, BufferValue_FromText(BUFFER_TEXT, "")},
    };
    // Script fills (no stride, gaps zeroed) and the engine's strided fills.
    const struct {
        int32_t stride;
        bool zeroGaps;
    } modes[] = {{0, true}, {0, false}, {2, true}, {3, true}, {5, false}, {7, true}};

    int64_t compared = 0;
    for (int32_t kind : {BUFFER_WRAP, BUFFER_FIXED}) {
        for (int32_t size : sizes) {
            for (int32_t alignment : alignments) {
                for (const NamedValue& v : values) {
                    for (const auto& mode : modes) {
                        for (int32_t offset : offsets) {
                            for (int32_t count : counts) {
                                TestBuffer b(size, kind, alignment);
                                b.SetBytes(Pattern(size));
                                b->usedSize = size / 2;
                                FillRequest r{offset, count, mode.stride, mode.zeroGaps};
                                FillOutcome expected = StepByStep(b.Bytes(), b->usedSize, kind, alignment, v.value, r);
                                b->Fill(offset, count, v.type, v.value, mode.stride, mode.zeroGaps);
                                ASSERT_EQ(b.Bytes(), expected.bytes)
                                    << (kind == BUFFER_WRAP ? "wrap" : "fixed") << " size " << size << " alignment "
                                    << alignment << " " << v.name << " stride " << mode.stride << " zero gaps "
                                    << mode.zeroGaps << " offset " << offset << " count " << count;
                                ASSERT_EQ(b->usedSize, expected.usedSize)
                                    << "size " << size << " alignment " << alignment << " " << v.name << " offset "
                                    << offset << " count " << count;
                                ++compared;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(compared, 2 * 6 * 4 * 7 * 6 * 5 * 7);
}

TEST(BufferFill, WrapFillsOfAGigabyteEndWithTheLastLap) {
    constexpr int32_t kGigabyte = 1'000'000'000;
    struct Case {
        const char* name;
        int32_t size;
        int32_t alignment;
        int32_t type;
        BufferValue value;
        int32_t count;
        std::string expected;
    } cases[] = {
        // One byte: every step is a whole lap.
        {"u8", 1, 1, BUFFER_U8, BufferValue_FromInteger(BUFFER_U8, 0x5A), kGigabyte, "\x5A"},
        // The last element ends exactly at the end: its last byte stays.
        {"u32 whole", 1, 1, BUFFER_U32, BufferValue_FromInteger(BUFFER_U32, 0x04030201), kGigabyte, "\x04"},
        // Two bytes too few for the last element: the gap before the end is zeroed.
        {"u32 cut", 1, 1, BUFFER_U32, BufferValue_FromInteger(BUFFER_U32, 0x04030201), kGigabyte + 2,
         std::string(1, '\0')},
        // Four-byte elements round three bytes: byte j of the fill is "abcd"[j % 4] at place j % 3,
        // and the last three bytes of the fill (999999997 to 999999999) land on places 1, 2 and 0.
        {"text round 3", 3, 1, BUFFER_TEXT, BufferValue_FromText(BUFFER_TEXT, "abcd"), kGigabyte, "dbc"},
        // Elements on a 4-byte grid of a 6-byte buffer: the element at byte 4 runs on over the end
        // to bytes 0 and 1, so bytes 2 and 3 become a gap and every later element starts at byte 4.
        {"grid round 6", 6, 4, BUFFER_U32, BufferValue_FromInteger(BUFFER_U32, 0x44332211), kGigabyte - 2,
         std::string("\x33\x44\0\0\x11\x22", 6)},
    };
    for (const Case& c : cases) {
        TestBuffer b(c.size, BUFFER_WRAP, c.alignment);
        b.SetBytes(std::string(static_cast<size_t>(c.size), '#'));
        b->usedSize = 0;
        b->Fill(0, c.count, c.type, c.value, 0, true);
        EXPECT_EQ(b.Bytes(), c.expected) << c.name;
        EXPECT_EQ(b->usedSize, c.size) << c.name;
    }
}

TEST(BufferFill, FillsWhosePatternComesBackAfterSeveralLapsMatchTheStepByStepFill) {
    // Where an element runs on over the end, the next lap's elements start elsewhere, and the
    // pattern may come back only after several laps: three-byte elements round seven bytes start
    // at 0, 3, 6, 2, 5, 1, 4 and then 0 again. Fills of many such laps are compared whole.
    struct Case {
        int32_t size, alignment;
        int32_t type;
        BufferValue value;
        FillRequest request;
    } cases[] = {
        {7, 1, BUFFER_TEXT, BufferValue_FromText(BUFFER_TEXT, "abc"), {0, 100'000, 0, true}},
        {7, 1, BUFFER_TEXT, BufferValue_FromText(BUFFER_TEXT, "abc"), {4, 99'998, 0, false}},
        {5, 4, BUFFER_U32, BufferValue_FromInteger(BUFFER_U32, 0x64636261), {2, 100'003, 0, false}},
        {9, 2, BUFFER_U16, BufferValue_FromInteger(BUFFER_U16, 0x6261), {1, 99'991, 0, true}},
        {11, 1, BUFFER_U32, BufferValue_FromInteger(BUFFER_U32, 0x64636261), {3, 100'001, 4, true}},
        {10, 8, BUFFER_U64, BufferValue_FromInteger(BUFFER_U64, 0x6867666564636261), {5, 100'000, 6, false}},
    };
    for (const Case& c : cases) {
        TestBuffer b(c.size, BUFFER_WRAP, c.alignment);
        b.SetBytes(Pattern(c.size));
        FillOutcome expected = StepByStep(b.Bytes(), b->usedSize, BUFFER_WRAP, c.alignment, c.value, c.request);
        b->Fill(c.request.offset, c.request.count, c.type, c.value, c.request.stride, c.request.zeroGaps);
        EXPECT_EQ(b.Bytes(), expected.bytes) << c.size << " " << c.request.count;
        EXPECT_EQ(b->usedSize, expected.usedSize) << c.size << " " << c.request.count;
    }
}

} // namespace
