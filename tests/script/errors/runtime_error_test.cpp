#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "script/errors/runtime_error.h"

namespace {

std::string Raised(const std::function<void()>& call) {
    try {
        call();
    } catch (const CVVTLException& error) {
        return error.Message();
    }
    return "(nothing raised)";
}

TEST(RuntimeError, CarriesItsFormattedText) {
    EXPECT_EQ(Raised([] { ReportRuntimeError("%s argument %d incorrect type (%s)", "abs", 1, "string"); }),
              "abs argument 1 incorrect type (string)");
    EXPECT_EQ(Raised([] { ReportRuntimeError("plain"); }), "plain");
    const std::string long2000(2000, 'm');
    std::string cut = Raised([&] { ReportRuntimeError("%s", long2000.c_str()); });
    EXPECT_EQ(cut, long2000.substr(0, 1023)) << "cut to 1,023 bytes";
}

} // namespace
