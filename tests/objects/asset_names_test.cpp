/*
 * Checks that asset names resolve to an index and a kind, and that these lead back to the name,
 * through the C++ lookup functions and the asset_get_index and asset_get_type built-ins. The tests
 * load the same package text behind their own gen8 header, which decides whether a background is
 * reported as a tile set. An index is an asset's place among those of its own kind, so inserting
 * or moving a block in the text shifts the expected numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/run/run_settings.h"
#include "objects/asset_names.h"
#include "script/builtins/builtin_functions.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/scope_end.h"
#include "support/vm_fixture.h"

namespace {

// One asset of each kind whose table exists, some names shared between kinds (a path shares one
// with a background, searched before it, and one with a font, searched after it).
const std::string kAssets = R"(code vtl_Script_scr_walk {
    exit
}
code vtl_Script_shared_b {
    exit
}
scripts {
    scr_walk vtl_Script_scr_walk
    shared_b vtl_Script_shared_b
}
object obj_player {
}
object shared_a {
}
sprite spr_player {
}
sprite shared_a {
}
sprite shared_c {
}
background ts_ground {
}
background shared_a {
}
font fnt_main {
}
font ts_shared {
}
background ts_shared {
}
font shared_c {
}
timeline tl_intro {
}
timeline shared_b {
}
path pth_walk {
}
path fnt_shared {
}
path ts_shared {
}
font fnt_shared {
}
room "rm_first" {
}
room "shared_d" {
}
)";

// The built-in's answer for a name (the argument is released after the call).
double CallWithName(const char* builtin, const char* name) {
    RValue argument = String(name);
    RValue result = CallBuiltin(builtin, {argument});
    RValue_Free(&argument);
    EXPECT_EQ(RValue_Kind(&result), KIND_NUMBER);
    return result.real;
}

TEST(AssetLookup, EachKindFindsItsAssetsAndSharedNamesGoToTheFirstTableSearched) {
    // With no format named in the header, backgrounds are expected as ASSET_TILESET.
    LoadedPackage package("gen8 {\n rooms 0\n}\n" + kAssets);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    struct Case {
        const char* name;
        int32_t index;
        int32_t kind;
    };
    // ts_shared is background 2, font 1 and path 2, and the answer must be tile set 2. shared_c is
    // number 2 both as a sprite and as a font, so there only the kind shows which table answered.
    for (Case c : {Case{"obj_player", 0, ASSET_OBJECT}, Case{"shared_a", 1, ASSET_OBJECT}, Case{"spr_player", 0, ASSET_SPRITE},
                   Case{"shared_c", 2, ASSET_SPRITE}, Case{"fnt_main", 0, ASSET_FONT}, Case{"tl_intro", 0, ASSET_TIMELINE},
                   Case{"shared_b", 1, ASSET_TIMELINE}, Case{"scr_walk", 0, ASSET_SCRIPT}, Case{"rm_first", 0, ASSET_ROOM},
                   Case{"shared_d", 1, ASSET_ROOM}, Case{"ts_ground", 0, ASSET_TILESET},
                   Case{"ts_shared", 2, ASSET_TILESET}, Case{"pth_walk", 0, ASSET_PATH},
                   Case{"fnt_shared", 1, ASSET_PATH}}) {
        SCOPED_TRACE(c.name);
        int32_t kind = -1;
        EXPECT_EQ(Asset_FindByName(c.name, &kind), c.index);
        EXPECT_EQ(kind, c.kind);
        EXPECT_STREQ(Asset_GetName(c.index, c.kind), c.name);
        EXPECT_EQ(CallWithName("asset_get_index", c.name), c.index);
        EXPECT_EQ(CallWithName("asset_get_type", c.name), c.kind);
    }
    // A value other than the -1 of a failed lookup shows that a miss does not write to the kind.
    int32_t kind = 77;
    EXPECT_EQ(Asset_FindByName("nothing", &kind), -1);
    EXPECT_EQ(kind, 77) << "left as it was";
    EXPECT_EQ(Asset_FindByName(nullptr, &kind), -1);
    EXPECT_EQ(CallWithName("asset_get_index", "nothing"), -1.0);
    EXPECT_EQ(CallWithName("asset_get_type", "nothing"), -1.0);
    // The name shared_b resolves to timeline 1, yet script 1 still gives its own name when asked
    // for by index and kind.
    EXPECT_STREQ(Asset_GetName(1, ASSET_SCRIPT), "shared_b");
}

TEST(AssetLookup, ABackgroundIsATileSetInTheNewerFormatAndABackgroundInTheOlder) {
    // The format is a run-wide setting, so its value is captured before the package loads;
    // declared first, the guard restores it after the package is destroyed.
    AtScopeEnd putBack([newer = RunSettings_NewPackageFormat()] { RunSettings_SetNewPackageFormat(newer); });
    LoadedPackage package("gen8 {\n rooms 0\n format 1\n}\n" + kAssets);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ASSERT_FALSE(RunSettings_NewPackageFormat());
    int32_t kind = -1;
    EXPECT_EQ(Asset_FindByName("ts_ground", &kind), 0);
    EXPECT_EQ(kind, ASSET_BACKGROUND);
    EXPECT_STREQ(Asset_GetName(0, ASSET_BACKGROUND), "ts_ground");
    EXPECT_STREQ(Asset_GetName(0, ASSET_TILESET), "ts_ground");
}

TEST(AssetLookup, NamesOfIndexesAndKindsWithoutAnAssetAreNull) {
    LoadedPackage package("gen8 {\n rooms 0\n}\n" + kAssets);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (int32_t kind : {-1, 2, 10, 11, 12, 13}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Asset_GetName(0, kind), nullptr);
    }
    for (int32_t kind :
         {ASSET_OBJECT, ASSET_SPRITE, ASSET_ROOM, ASSET_BACKGROUND, ASSET_PATH, ASSET_SCRIPT, ASSET_FONT, ASSET_TIMELINE,
          ASSET_TILESET}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Asset_GetName(-1, kind), nullptr);
        // The largest table, the fonts, holds four assets, so 50 lies past the end of every one.
        EXPECT_EQ(Asset_GetName(50, kind), nullptr);
    }
}

} // namespace
