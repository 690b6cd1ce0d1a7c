/*
 * Checks the text a reported runtime error carries: printf-style arguments are filled in, and a
 * long result is cut.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "script/errors/runtime_error.h"
#include "script/script_fixture.h"

namespace {

TEST(RuntimeError, CarriesItsFormattedText) {
    EXPECT_EQ(RaisedMessage([] { ReportRuntimeError("%s argument %d incorrect type (%s)", "abs", 1, "string"); }),
              "abs argument 1 incorrect type (string)");
    EXPECT_EQ(RaisedMessage([] { ReportRuntimeError("plain"); }), "plain");
    const std::string long2000(2000, 'm');
    // The long text is passed as an argument, so the limit applies to the formatted result: 977 of
    // its 2,000 bytes are dropped.
    std::string cut = RaisedMessage([&] { ReportRuntimeError("%s", long2000.c_str()); });
    EXPECT_EQ(cut, long2000.substr(0, 1023)) << "cut to 1,023 bytes";
}

} // namespace
