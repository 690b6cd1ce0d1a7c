// UTF-8 stepping, base64 and percent-encoding over untrusted text: nothing may read past the
// terminator, and the decoded length must be exactly what the decoder writes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/base64.h"
#include "foundation/text/url_encoding.h"
#include "foundation/text/utf8.h"
#include "foundation/text/wide_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exactly sized copy, so that any read past the terminator is caught by the sanitizer.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const char* t = text.data();
    size_t half = size / 2;
    std::vector<char> tail(text.begin() + static_cast<ptrdiff_t>(half), text.end());

    int length = Utf8_Length(t);
    int steps = 0;
    for (const char* p = t; *p != 0; ++steps) Utf8_GetChar(&p);
    if (steps != length) std::abort();
    Utf8_Compare(t, tail.data());
    Utf8_CompareNoCase(t, tail.data());
    Utf8_CompareN(t, tail.data(), 3);
    Utf8_Find(t, tail.data());
    Utf8_FindLast(t, '/', '\\');

    int64_t expected = Base64_DecodedLength(t);
    std::vector<uint8_t> out(static_cast<size_t>(expected) + 1);
    if (Base64_Decode(t, static_cast<int64_t>(out.size()), out.data(), true) != expected) std::abort();
    std::vector<char> encoded(4 * ((size + 2) / 3) + 1);
    Base64_Encode(data, size, encoded.data());

    MemoryManager_Free(Url_Encode(t));
    char16_t* wide = Text_NarrowToWide(t);
    MemoryManager_Free(Text_WideToNarrow(wide));
    MemoryManager_Free(wide);
    return 0;
}
