/*
 * Compares the buffer's MD5, SHA-1 and CRC-32 with the system's md5sum and sha1sum tools and with
 * zlib. The bytes a range should cover are worked out separately here, written to a file for the
 * tools and passed to zlib from memory. Fixed and wrap buffers run through the same ranges,
 * because they treat offsets and sizes outside the buffer differently. Known digests then pin the
 * empty and very small cases.
 */
#include <gtest/gtest.h>
#include <string>
#include <zlib.h>

#include "buffer_test_support.h"
#include "support/external_tools.h"

namespace {

// The bytes a digest range covers, worked out here from the rules for the two families of kinds.
std::string RangeBytes(const std::string& all, bool wraps, int32_t offset, int32_t size) {
    int64_t total = static_cast<int64_t>(all.size());
    int64_t rest = size < 0 ? total : size;
    std::string out;
    if (wraps) {
        // Brings a negative offset into range: -10 of 300 becomes 290, so 30 bytes are 290 to 299
        // and then 0 to 19. A size above the total goes round again. The total must not be zero
        // here.
        int64_t at = ((offset % total) + total) % total;
        for (; rest > 0; --rest, at = (at + 1) % total) out += all[static_cast<size_t>(at)];
    } else {
        // Without wrapping, the offset is clamped to the last byte and the size to what remains:
        // offset 400 of 300 becomes 299, and a size of 5 gives one byte.
        int64_t at = std::min<int64_t>(std::max<int64_t>(offset, 0), total - 1);
        out = all.substr(static_cast<size_t>(at), static_cast<size_t>(std::min(rest, total - at)));
    }
    return out;
}

TEST(BufferDigests, RangesAgreeWithCoreutilsAndZlib) {
    const std::string all = TestBytes(300, 3);
    ScratchDir dir;
    const int32_t ranges[][2] = {{0, -1}, {17, 100}, {-5, 10}, {290, 100}, {400, 5}, {250, 100}, {-10, 30}, {5, 700}, {0, 0}};
    int file = 0;
    for (int32_t kind : {BUFFER_FIXED, BUFFER_WRAP}) {
        // Only 200 bytes are written: digests run over the whole size, unwritten zeros included.
        TestBuffer b(300, kind);
        b.SetBytes(all.substr(0, 200));
        const std::string content = all.substr(0, 200) + std::string(100, '\0');
        for (auto& r : ranges) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " range " << r[0] << ", " << r[1]);
            std::string bytes = RangeBytes(content, kind == BUFFER_WRAP, r[0], r[1]);
            std::string path = dir.Write("r" + std::to_string(file++), bytes);
            HeldValue md5, sha1, crc;
            b->Md5(md5.Get(), r[0], r[1]);
            b->Sha1(sha1.Get(), r[0], r[1]);
            b->Crc32(crc.Get(), r[0], r[1]);
            // The tools print the file name after the digest, so only the 32 or 40 hex digits are
            // kept.
            EXPECT_EQ(md5.Text(), RunTool("md5sum " + path).substr(0, 32));
            EXPECT_EQ(sha1.Text(), RunTool("sha1sum " + path).substr(0, 40));
            ASSERT_EQ(crc.Kind(), KIND_NUMBER);
            uint32_t reference = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                                             static_cast<uInt>(bytes.size())));
            // The buffer's CRC lacks the final inversion that zlib applies, so the two are bitwise
            // complements. For no bytes zlib gives 0 and the buffer gives 4294967295, as the empty
            // case below expects.
            EXPECT_EQ(crc.value.real, static_cast<double>(~reference));
        }
    }
}

TEST(BufferDigests, EmptyAndSmallBuffers) {
    HeldValue v;
    TestBuffer empty(0, BUFFER_FIXED);
    empty->Md5(v.Get(), 0, -1);
    EXPECT_EQ(v.Kind(), KIND_UNDEFINED); // MD5 of no buffer bytes gives nothing
    empty->Sha1(v.Get(), 0, -1);
    EXPECT_EQ(v.Text(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    empty->Crc32(v.Get(), 0, -1);
    EXPECT_EQ(v.value.real, 4294967295.0);

    TestBuffer zeros(4, BUFFER_FIXED);
    zeros->Md5(v.Get(), 0, -1);
    EXPECT_EQ(v.Text(), "f1d3ff8443297732862df21dc4e57262"); // four zero bytes

    TestBuffer wrap(8, BUFFER_WRAP);
    wrap.SetBytes("01234567");
    HeldValue whole;
    // Four bytes from place 6 of 8 are 6, 7, 0 and 1, so the result must equal that of a plain
    // buffer holding "6701".
    wrap->Crc32(v.Get(), 6, 4);
    TestBuffer pieces(4, BUFFER_FIXED);
    pieces.SetBytes("6701");
    pieces->Crc32(whole.Get(), 0, -1);
    EXPECT_EQ(v.value.real, whole.value.real);

    TestBuffer abc(3, BUFFER_FIXED);
    ASSERT_EQ(abc->Write(BUFFER_TEXT, BufferValue_FromText(BUFFER_TEXT, "abc")), 0);
    abc->Crc32(v.Get(), 0, -1);
    // The complement of 0x352441C2, the standard CRC-32 of "abc".
    EXPECT_EQ(v.value.real, static_cast<double>(0xCADBBE3Du));
}

} // namespace
