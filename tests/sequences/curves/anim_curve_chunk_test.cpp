/*
 * Builds a small curve description into package bytes, loads it through a package fixture and
 * checks the curve table that results. The description is shared by the tests, so the expected
 * indices, names and counts below are tied to its order: ac_fade is 0, the unnamed curve 1 and
 * ac_shake 2. Loading fills the global g_Sequences, and both the table and the asset lookups by
 * name or index are read from there. The load has to succeed before anything else is looked at,
 * which is why it is asserted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/asset_names.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_sampling.h"
#include "sequences/sequences_state.h"
#include "support/build_or_fail.h"
#include "support/package_fixture.h"

namespace {

// A channel line gives name, type and iterations, so "alpha 2 8" is read back as a bezier channel
// of 8 iterations. A point line gives x and value, then optionally the in handle and the out
// handle. The name none stands for no name at all.
constexpr const char* kTwoCurves = R"(
curve ac_fade {
    channel alpha 2 8
    point 0 0 0 0 0.25 0.5
    point 1 1 -0.25 -0.5 0 0
    channel none 0 16
    point 0 10
    point 1 20
}
curve none {
}
curve ac_shake {
    channel x 1 4
    point 0 0
    point 0.5 3
    point 1 0
}
)";

TEST(CurveChunk, EveryCurveChannelAndPointIsReadInOrder) {
    packbuilder::BuildResult built = BuildOrFail(kTwoCurves);
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_EQ(g_Sequences.curves.curveCount, 3);
    CAnimCurve* fade = g_Sequences.curves.GetCurve(0);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->m_id, 0);
    EXPECT_EQ(fade->m_name.value_or("(none)"), "ac_fade");
    EXPECT_TRUE(fade->m_fromPackage);
    ASSERT_EQ(fade->m_channels.size(), 2u);
    CAnimCurveChannel* alpha = fade->m_channels[0];
    EXPECT_EQ(alpha->m_name.value_or("(none)"), "alpha");
    EXPECT_EQ(alpha->m_type, ANIMCURVE_BEZIER);
    EXPECT_EQ(alpha->m_iterations, 8);
    ASSERT_EQ(alpha->m_points.size(), 2u);
    // The two points have different handles, so a reader that swapped the in and out pairs would
    // fail here.
    const CCurvePoint* first = alpha->m_points[0];
    const CCurvePoint* second = alpha->m_points[1];
    EXPECT_EQ((std::vector<float>{first->m_posx, first->m_value, first->m_inHandleX, first->m_inHandleY,
                                  first->m_outHandleX, first->m_outHandleY}),
              (std::vector<float>{0, 0, 0, 0, 0.25f, 0.5f}));
    EXPECT_EQ((std::vector<float>{second->m_posx, second->m_value, second->m_inHandleX, second->m_inHandleY,
                                  second->m_outHandleX, second->m_outHandleY}),
              (std::vector<float>{1, 1, -0.25f, -0.5f, 0, 0}));
    EXPECT_FALSE(fade->m_channels[1]->m_name.has_value());
    EXPECT_LT(fade->m_changeStamp, alpha->m_changeStamp) << "a curve is stamped before its channels";
    EXPECT_LT(alpha->m_changeStamp, first->m_changeStamp) << "a channel before its points";
    EXPECT_TRUE(alpha->m_samples.empty()) << "sampled on first use";
    // Halfway between the values 10 and 20 the straight line gives 15.
    EXPECT_EQ(AnimCurveChannel_Evaluate(fade->m_channels[1], 0.5f), 15.0f);

    CAnimCurve* unnamed = g_Sequences.curves.GetCurve(1);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_FALSE(unnamed->m_name.has_value());
    EXPECT_TRUE(unnamed->m_channels.empty());
    CAnimCurve* shake = g_Sequences.curves.GetCurve(2);
    ASSERT_NE(shake, nullptr);
    ASSERT_EQ(shake->m_channels.size(), 1u);
    EXPECT_EQ(shake->m_channels[0]->m_points.size(), 3u) << "the record after a channel of points";
}

TEST(CurveChunk, TheAssetLookupsKnowThePackagesCurves) {
    packbuilder::BuildResult built = BuildOrFail(kTwoCurves);
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    // Starts at -1 so that the check below proves the lookup wrote the kind.
    int32_t kind = -1;
    EXPECT_EQ(Asset_FindByName("ac_shake", &kind), 2);
    EXPECT_EQ(kind, ASSET_ANIMCURVE);
    EXPECT_STREQ(Asset_GetName(0, ASSET_ANIMCURVE), "ac_fade");
    // Curve 1 exists but has no name, while index 3 is one past the table; both answer null.
    EXPECT_EQ(Asset_GetName(1, ASSET_ANIMCURVE), nullptr);
    EXPECT_EQ(Asset_GetName(3, ASSET_ANIMCURVE), nullptr);
}

TEST(CurveChunk, ASecondPackageStartsFromAnEmptyTable) {
    // The same package is loaded twice; curves kept from the first pass would make the second
    // count 6.
    for (int pass = 0; pass < 2; ++pass) {
        packbuilder::BuildResult built = BuildOrFail(kTwoCurves);
        PackageFixture fixture(built.bytes);
        ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
        EXPECT_EQ(g_Sequences.curves.curveCount, 3);
        EXPECT_EQ(AnimCurve_Find("ac_shake"), 2);
    }
}

} // namespace
