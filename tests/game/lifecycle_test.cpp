#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/draw_colour.h"
#include "packbuilder/source.h"
#include "script/builtins/date_time.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"
#include "support/scope_end.h"

namespace {

std::vector<uint8_t> EmptyPackage(const std::string& name) {
    packbuilder::BuildResult built = packbuilder::BuildFromSource("gen8 {\n name \"" + name + "\"\n}\n");
    EXPECT_TRUE(built.Ok()) << built.error;
    return built.bytes;
}

// The draw colours and the date functions' time zone are the game's choices (its options, its
// calls): the next package in the same process starts from a fresh start's, as "-exit" plays it.
TEST(Lifecycle, TheNextPackageKeepsNoDrawColourOrTimeZoneOfTheLast) {
    AtScopeEnd fresh([] {
        Draw_ResetColour();
        Date_ResetTimeZone();
    });
    {
        PackageFixture first(EmptyPackage("first"));
        ASSERT_TRUE(first.Load()) << first.Consoles().Error();
        Draw_SetColour(0x336699);
        Draw_SetDefaultColour(0x336699);
        Draw_SetAlpha(0.5f);
        Draw_SetCornerIds(true);
        CallBuiltin("date_set_timezone", {RValue_Number(1)});
        ASSERT_EQ(Draw_GetColour(), 0x7F336699u);
        ASSERT_EQ(CallBuiltinReal("date_get_timezone", {}), 1.0);
    }
    PackageFixture second(EmptyPackage("second"));
    ASSERT_TRUE(second.Load()) << second.Consoles().Error();
    // A package of the newer format starts in opaque white, as a fresh start's does.
    EXPECT_EQ(Draw_GetColour(), 0xFFFFFFFFu);
    EXPECT_EQ(Draw_GetDefaultColour(), 0xFFFFFFu);
    EXPECT_FALSE(Draw_GetCornerIds());
    EXPECT_EQ(CallBuiltinReal("date_get_timezone", {}), 0.0);
    EXPECT_TRUE(Date_IsLocal());
}

} // namespace
