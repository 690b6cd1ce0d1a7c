/*
 * Computes MD5, SHA-1 and CRC-32 over a range of a buffer, giving the first two as lowercase hex
 * text and the last as a number. Each method feeds a running state through `ForEachPiece`, which
 * hands over contiguous stretches in order, so a range that wraps digests like the same bytes laid
 * end to end.
 */
#include <algorithm>
#include <cstdio>

#include "data/buffer/buffer.h"
#include "foundation/text/crc32.h"
#include "foundation/text/md5.h"
#include "foundation/text/sha1.h"
#include "script/values/ref_string.h"

// Digests run over the buffer's size, not its used size. A wrap buffer's range starts anywhere in
// it and runs on from its start, as often as the size asks; other buffers clamp the range into
// their bytes.

namespace {

template <typename Feed>
void ForEachPiece(const IBuffer& buffer, int32_t offset, int32_t size, Feed feed) {
    int64_t total = buffer.size;
    if (total == 0) return;
    int64_t rest = size < 0 ? total : size;
    int64_t at;
    if (buffer.kind == BUFFER_WRAP) {
        // The remainder keeps the sign of the offset: -3 in a buffer of 10 bytes gives -3, then 7.
        at = offset % total;
        if (at < 0) at += total;
    } else {
        at = std::min<int64_t>(std::max(offset, 0), total - 1);
        rest = std::min(rest, total - at);
    }
    // In a wrap buffer of 10 bytes, offset 7 and size 15 give pieces of 3, 10 and 2 bytes. Other
    // kinds were cut above and need one piece.
    while (rest > 0) {
        int64_t piece = std::min(rest, total - at);
        feed(buffer.data + at, piece);
        rest -= piece;
        at = 0;
    }
}

} // namespace

void IBuffer::Md5(RValue* out, int32_t offset, int32_t size) {
    // An empty buffer leaves `out` untouched here, while `Sha1` and `Crc32` still set it.
    if (this->size == 0) return;
    Md5Context context;
    Md5_Init(&context);
    ForEachPiece(*this, offset, size, [&](const uint8_t* bytes, int64_t count) {
        Md5_Update(&context, bytes, static_cast<size_t>(count));
    });
    Md5_Final(&context);
    char text[33];
    // Each call writes two digits and a terminator, which the next call overwrites; the last one
    // fills byte 32.
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", context.digest[i]);
    RValue_SetString(out, text);
}

void IBuffer::Sha1(RValue* out, int32_t offset, int32_t size) {
    Sha1Context context;
    Sha1_Reset(&context);
    ForEachPiece(*this, offset, size, [&](const uint8_t* bytes, int64_t count) {
        Sha1_Input(&context, bytes, static_cast<size_t>(count));
    });
    Sha1_Result(&context);
    char text[41];
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", context.intermediateHash[i]);
    RValue_SetString(out, text);
}

void IBuffer::Crc32(RValue* out, int32_t offset, int32_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    ForEachPiece(*this, offset, size, [&](const uint8_t* bytes, int64_t count) {
        crc = Crc32_Update(bytes, static_cast<int32_t>(count), crc);
    });
    RValue_SetReal(out, crc);
}
