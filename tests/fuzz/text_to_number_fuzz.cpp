// The engine's number parsing against the C library's own conversions, over any bytes: the same
// length read and the same value (bit for bit, but for the sign of NaN); and the script
// conversion of a text must never read past its terminator.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "script/values/conversions.h"
#include "script/values/ref_string.h"
#include "script/values/text_to_number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const char* t = text.data();

    char* end = nullptr;
    double expected = std::strtod(t, &end);
    double value = 0;
    if (Text_ParseRealPrefix(t, &value) != static_cast<size_t>(end - t)) std::abort();
    if (std::isnan(expected) != std::isnan(value)) std::abort();
    if (!std::isnan(expected) && std::memcmp(&expected, &value, sizeof value) != 0) std::abort();

    long long expected64 = std::strtoll(t, &end, 10);
    int64_t value64 = 0;
    if (Text_ParseInt64Prefix(t, &value64) != static_cast<size_t>(end - t) || value64 != expected64) std::abort();

    unsigned long long expectedHex = std::strtoull(t, &end, 16);
    uint64_t hex = 0;
    if (Text_ParseHexPrefix(t, &hex) != static_cast<size_t>(end - t) || hex != expectedHex) std::abort();

    RValue string{};
    RValue_InitString(&string, t);
    RValue number{};
    RValue_InitUndefined(&number);
    JS_ToNumber(&number, &string, (size & 1) != 0);
    RValue_SetUndefined(&string);
    return 0;
}
