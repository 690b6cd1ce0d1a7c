/*
 * Percent-encodes a text byte by byte into a builder, then answers a duplicate of the built text
 * and frees the builder.
 */
#include "foundation/text/url_encoding.h"

#include "foundation/containers/string_builder.h"
#include "foundation/containers/string_duplicate.h"

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

char* Url_Encode(const char* text) {
    if (text == nullptr || *text == 0) return nullptr;
    CStringBuilder builder;
    // Reading unsigned bytes keeps the escape at two digits: 0xE9 gives %E9, where a negative char
    // would widen to FFFFFFE9.
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (IsUnreserved(*p)) builder.Printf("%c", *p);
        else builder.Printf("%%%02X", *p);
    }
    char* result = String_Duplicate(builder.text);
    builder.Free();
    return result;
}
