/*
 * Checks the text that RValue_ToText writes for numbers, strings and arrays, with Text running it
 * on a temporary buffer and copying the result out before the buffer goes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "script/errors/runtime_error.h"
#include "script/ref_array.h"
#include "script/script_fixture.h"
#include "script/value_text.h"

namespace {

std::string Text(const RValue& value) {
    // 16 is a starting size and not a limit: the 1e300 case writes 304 characters through it.
    ScopedTextBuffer buffer(16);
    RValue_ToText(buffer.Get(), &value);
    return buffer->start;
}

TEST(ValueText, Numbers) {
    const std::pair<double, const char*> cases[] = {
        {3, "3"}, {2.5, "2.50"}, {-0.0, "0"}, {-7, "-7"}, {std::nan(""), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-inf"}, {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (auto [number, text] : cases) EXPECT_EQ(Text(Number(number)), text) << number;
    EXPECT_EQ(Text(Number(1e300)).size(), 301u + 3u) << "1e300 in full, with two decimals";
}

TEST(ValueText, ContainersQuoteStringsAndStopAtThemselves) {
    RValue array;
    CreateArrayOfReals(&array, 1, 1.0);
    RValue text = String("s");
    RValue half = Number(2.5);
    ArrayPushValue(&array, &text);
    ArrayPushValue(&array, &half);
    EXPECT_EQ(Text(array), "[ 1,\"s\",2.50 ]");
    EXPECT_EQ(Text(text), "s");

    RValue loop;
    CreateArrayOfReals(&loop, 0);
    // The array becomes its own sole element, so writing it out would not end unless the inner
    // occurrence were recognised.
    ArrayPushValue(&loop, &loop);
    EXPECT_EQ(Text(loop), "[ \"Warning: recursive array found\" ]");
    RValue_SetUndefined(&text);

    RValue unset;
    RValue_InitUnset(&unset);
    EXPECT_THROW(Text(unset), CVVTLException);
}

} // namespace
