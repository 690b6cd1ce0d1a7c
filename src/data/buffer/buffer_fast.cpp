/*
 * Reads and writes unsigned bytes, either at the cursor (`Write`, `Read`) or at a given offset
 * (`Peek`, `Poke`), and checks each access against the size. The cursor methods advance `position`
 * only on success and answer 0 or an error code. Both writers raise `usedSize` to cover the byte
 * stored.
 */
#include "data/buffer/buffer.h"

// Fast buffers move single bytes and nothing else, so scripts that stream bytes pay for no
// alignment, growth or wrapping.

Buffer_Fast::~Buffer_Fast() = default;

int32_t Buffer_Fast::Write(int32_t type, const BufferValue& value) {
    if (type != BUFFER_U8) return BUFFER_FAST_TYPE;
    if (position >= size) return BUFFER_FULL;
    if (!value.IsValid()) return BUFFER_BAD_ARGUMENT;
    data[position++] = value.inlineBytes[0];
    if (position > usedSize) usedSize = position;
    return 0;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out) {
    // Set first, so that a failed read leaves a real 0 behind.
    RValue_SetReal(out, 0);
    if (type != BUFFER_U8) return BUFFER_FAST_TYPE;
    if (position >= size) return BUFFER_FULL;
    out->real = data[position++];
    return 0;
}

bool Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
    // A wrong type or an offset outside gives 0, and the answer is still true.
    bool inside = type == BUFFER_U8 && offset >= 0 && offset < size;
    RValue_SetReal(out, inside ? data[offset] : 0);
    return true;
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const BufferValue& value) {
    if (type != BUFFER_U8 || offset < 0 || offset >= size || !value.IsValid()) return;
    data[offset] = value.inlineBytes[0];
    if (offset + 1 > usedSize) usedSize = offset + 1;
}
