#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "support/masked_sprite.h"
#include "script/vm/calls/vm_frame.h"

namespace {

// A pose at (x, y), unit scale, no angle, its box the frame's place in the room: inclusive for
// the legacy test, and for the pixel-centre test reaching to the frame's far edges.
SpritePose At(const CSprite& sprite, float x, float y, int32_t frame = 0) {
    const float left = x - static_cast<float>(sprite.m_originX), top = y - static_cast<float>(sprite.m_originY);
    return SpritePose{frame, SpriteBox{left, top, left + static_cast<float>(sprite.m_width - 1),
                                       top + static_cast<float>(sprite.m_height - 1)},
                      x, y, 1.0f, 1.0f, 0.0f};
}

SpritePose Centres(const CSprite& sprite, float x, float y) {
    SpritePose pose = At(sprite, x, y);
    pose.box.right += 1.0f;
    pose.box.bottom += 1.0f;
    return pose;
}

TEST(SpriteMasks, UnpackingANineWideMaskReadsTwoBytesARow) {
    MaskedSprite m({{"........#", "#........"}}, 1);
    m.sprite.UnpackMasks();
    ASSERT_TRUE(m.sprite.m_masksReady);
    const uint8_t* mask = m.sprite.MaskForFrame(0);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(m.sprite.m_masks[0].size, 18);
    const uint8_t expected[18] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(mask, mask + 18), std::vector<uint8_t>(expected, expected + 18));
}

TEST(SpriteMasks, FramesWrapOntoTheMasks) {
    MaskedSprite perFrame({{"#."}, {".#"}}, 2);
    perFrame.sprite.UnpackMasks();
    EXPECT_TRUE(perFrame.sprite.m_masksPerFrame);
    EXPECT_EQ(perFrame.sprite.MaskForFrame(3), perFrame.sprite.m_masks[1].bytes);
    EXPECT_EQ(perFrame.sprite.MaskForFrame(-1), perFrame.sprite.m_masks[1].bytes);
    MaskedSprite single({{"#."}}, 5);
    single.sprite.UnpackMasks();
    EXPECT_FALSE(single.sprite.m_masksPerFrame);
    EXPECT_EQ(single.sprite.MaskForFrame(4), single.sprite.m_masks[0].bytes);
    // Unpacking is once: a second call keeps the same masks.
    const uint8_t* first = single.sprite.MaskForFrame(0);
    single.sprite.UnpackMasks();
    EXPECT_EQ(single.sprite.MaskForFrame(0), first);
}

// A 3 x 3 ring: only the centre is empty.
const std::vector<std::string> kRing = {"###", "#.#", "###"};
const std::vector<std::string> kDot = {"#"};

TEST(SpriteCollision, TwoMasksMeetOnlyOnSolidPixels) {
    MaskedSprite ring({kRing}, 1);
    MaskedSprite dot({kDot}, 1);
    struct Case {
        float x, y;
        bool legacyHit, centresHit;
    } cases[] = {
        {1, 1, false, false}, // the dot in the ring's hole
        {0, 0, true, true},   // on a corner
        {2, 1, true, true},   // on the right edge
        {3, 1, false, false}, // just outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(ring.sprite.PreciseCollision(At(ring.sprite, 0, 0), &dot.sprite, At(dot.sprite, c.x, c.y)),
                  c.legacyHit);
        EXPECT_EQ(ring.sprite.PreciseCollisionPixelCentres(Centres(ring.sprite, 0, 0), &dot.sprite,
                                                           Centres(dot.sprite, c.x, c.y)),
                  c.centresHit);
    }
}

TEST(SpriteCollision, TheLegacyTestRoundsHalvesToEven) {
    // One solid column at 0 of a 4-wide sprite; the other is a dot at column 10 or 12.
    MaskedSprite bar({{"#..."}}, 1);
    MaskedSprite dot({kDot}, 1);
    for (float x : {10.5f, 11.5f}) {
        SCOPED_TRACE(x);
        SpritePose a = At(bar.sprite, x, 0);
        a.box = SpriteBox{9, 0, 14, 0};
        for (int column : {10, 11, 12}) {
            SpritePose b = At(dot.sprite, static_cast<float>(column), 0);
            const bool expected = column == (x == 10.5f ? 10 : 12);
            EXPECT_EQ(bar.sprite.PreciseCollision(a, &dot.sprite, b), expected) << column;
        }
    }
}

TEST(SpriteCollision, ANonPreciseSpriteIsNeverReadByThePixelCentreTest) {
    MaskedSprite ring({kRing}, 1);
    MaskedSprite dot({kDot}, 1);
    ring.sprite.m_precise = false;
    // The dot, precise, sits in the ring's empty centre: the ring's mask is not consulted there.
    const SpritePose a = Centres(dot.sprite, 1, 1), b = Centres(ring.sprite, 0, 0);
    EXPECT_TRUE(dot.sprite.PreciseCollisionPixelCentres(a, &ring.sprite, b));
    ring.sprite.m_precise = true;
    EXPECT_FALSE(dot.sprite.PreciseCollisionPixelCentres(a, &ring.sprite, b));
}

TEST(SpriteCollision, TheTwoMaskTestsRefuseMissingSpritesAndZeroScales) {
    MaskedSprite ring({kRing}, 1);
    const SpritePose a = At(ring.sprite, 0, 0);
    EXPECT_FALSE(ring.sprite.PreciseCollision(a, nullptr, a));
    EXPECT_FALSE(ring.sprite.PreciseCollisionPixelCentres(a, nullptr, a));
    SpritePose flat = a;
    flat.yscale = 0.0f;
    EXPECT_FALSE(ring.sprite.PreciseCollision(a, &ring.sprite, flat));
    EXPECT_FALSE(ring.sprite.PreciseCollisionPixelCentres(flat, &ring.sprite, a));
    EXPECT_TRUE(ring.sprite.PreciseCollision(a, &ring.sprite, a));
}

TEST(SpriteCollision, ASpriteWithoutMasksIsSolidInsideItsFrame) {
    MaskedSprite ring({kRing}, 1);
    CSprite plain;
    plain.m_width = 3;
    plain.m_height = 3;
    plain.m_frameCount = 1;
    plain.m_bbox = SpriteBox{0, 0, 2, 2};
    const SpritePose a = At(plain, 0, 0);
    EXPECT_TRUE(plain.PreciseCollision(a, &plain, At(plain, 1, 1)));
    EXPECT_TRUE(plain.CollisionPoint(a, 50, 50)); // the shape tests take it as solid everywhere
    EXPECT_FALSE(ring.sprite.PreciseCollision(At(ring.sprite, 0, 0), &plain, At(plain, 3, 0)));
}

TEST(SpriteCollision, ScaledAndRotatedPlacements) {
    MaskedSprite ring({kRing}, 1);
    MaskedSprite dot({kDot}, 1);
    // Twice the size: the hole covers pixels 2 and 3 of 6.
    SpritePose big = At(ring.sprite, 0, 0);
    big.xscale = big.yscale = 2.0f;
    big.box = SpriteBox{0, 0, 5, 5};
    EXPECT_FALSE(ring.sprite.PreciseCollision(big, &dot.sprite, At(dot.sprite, 2, 3)));
    EXPECT_TRUE(ring.sprite.PreciseCollision(big, &dot.sprite, At(dot.sprite, 4, 3)));
    // A half turn about the origin corner: placed at (3.5, 3.5), the ring covers pixels 1 to 3 with
    // its hole at 2 (the legacy test turns whole pixels, so the half keeps them off frame edges).
    MaskedSprite turned({kRing}, 1);
    SpritePose half = At(turned.sprite, 3.5f, 3.5f);
    half.angle = 180.0f;
    half.box = SpriteBox{1, 1, 3, 3};
    EXPECT_TRUE(turned.sprite.PreciseCollision(half, &dot.sprite, At(dot.sprite, 1, 1)));
    EXPECT_TRUE(turned.sprite.PreciseCollision(half, &dot.sprite, At(dot.sprite, 3, 2)));
    EXPECT_FALSE(turned.sprite.PreciseCollision(half, &dot.sprite, At(dot.sprite, 2, 2)));
    // The pixel-centre test turns pixel centres: placed at (3, 3), the ring covers pixels 0 to 2
    // with its hole at 1.
    SpritePose centred = Centres(turned.sprite, 3, 3);
    centred.angle = 180.0f;
    centred.box = SpriteBox{0, 0, 3, 3};
    EXPECT_TRUE(turned.sprite.PreciseCollisionPixelCentres(centred, &dot.sprite, Centres(dot.sprite, 0, 0)));
    EXPECT_TRUE(turned.sprite.PreciseCollisionPixelCentres(centred, &dot.sprite, Centres(dot.sprite, 2, 1)));
    EXPECT_FALSE(turned.sprite.PreciseCollisionPixelCentres(centred, &dot.sprite, Centres(dot.sprite, 1, 1)));
}

TEST(SpriteCollision, ThePointTest) {
    MaskedSprite ring({kRing}, 1);
    const SpritePose pose = At(ring.sprite, 10, 10);
    EXPECT_TRUE(ring.sprite.CollisionPoint(pose, 10, 10));
    EXPECT_FALSE(ring.sprite.CollisionPoint(pose, 11, 11));
    EXPECT_FALSE(ring.sprite.CollisionPoint(pose, 13, 10));
    // 0.00005 degrees takes the unrotated branch: a point exactly on the frame's left edge stays in.
    SpritePose tiny = pose;
    tiny.angle = 0.00005f;
    EXPECT_TRUE(ring.sprite.CollisionPoint(tiny, 10, 12));
    EXPECT_FALSE(ring.sprite.CollisionPoint(tiny, 11, 11));
    // A quarter turn keeps the ring a ring about its origin corner.
    SpritePose quarter = pose;
    quarter.angle = 90.0f;
    EXPECT_TRUE(ring.sprite.CollisionPoint(quarter, 10, 9));
    EXPECT_FALSE(ring.sprite.CollisionPoint(quarter, 11, 8));
    // Zero frames: nothing to hit.
    ring.sprite.m_frameCount = 0;
    EXPECT_FALSE(ring.sprite.CollisionPoint(pose, 10, 10));
}

TEST(SpriteCollision, RectangleAndEllipseTests) {
    MaskedSprite ring({kRing}, 1);
    const SpritePose pose = At(ring.sprite, 10, 10);
    EXPECT_FALSE(ring.sprite.CollisionRectangle(pose, SpriteBox{11, 11, 11, 11}));
    EXPECT_TRUE(ring.sprite.CollisionRectangle(pose, SpriteBox{11, 11, 12, 11}));
    EXPECT_FALSE(ring.sprite.CollisionRectangle(pose, SpriteBox{14, 10, 20, 12}));
    EXPECT_FALSE(ring.sprite.CollisionEllipse(pose, SpriteBox{10.6f, 10.6f, 11.4f, 11.4f}));
    EXPECT_TRUE(ring.sprite.CollisionEllipse(pose, SpriteBox{9, 9, 13, 13}));
    SpritePose scaled = pose;
    scaled.xscale = 2.0f;
    scaled.box = SpriteBox{10, 10, 15, 12};
    // Scaled, the hole covers columns 12 and 13 of row 11.
    EXPECT_FALSE(ring.sprite.CollisionRectangle(scaled, SpriteBox{12, 11, 13, 11}));
    EXPECT_TRUE(ring.sprite.CollisionRectangle(scaled, SpriteBox{12, 11, 14, 11}));
}

TEST(SpriteCollision, ALineHitsTheSamePixelsEitherWay) {
    MaskedSprite diagonal({{"#....", ".....", ".....", ".....", "....#"}}, 1);
    const SpritePose pose = At(diagonal.sprite, 0, 0);
    struct Line {
        int32_t x1, y1, x2, y2;
        bool hit;
    } lines[] = {
        {0, 2, 4, 2, false}, // horizontal through the empty middle row
        {0, 4, 4, 4, true},  // horizontal along the bottom row, through its solid corner
        {1, 0, 4, 3, false}, // beside the diagonal's solid ends
        {0, 0, 4, 4, true},  // the diagonal itself
        {0, 1, 4, 3, false}, // x-major, missing both corners
        {3, 0, 4, 4, true},  // y-major, ending on the solid corner
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(std::to_string(l.x1) + "," + std::to_string(l.y1) + " " + std::to_string(l.x2) + "," +
                     std::to_string(l.y2));
        EXPECT_EQ(diagonal.sprite.CollisionLine(pose, l.x1, l.y1, l.x2, l.y2), l.hit);
        EXPECT_EQ(diagonal.sprite.CollisionLine(pose, l.x2, l.y2, l.x1, l.y1), l.hit);
    }
}

// A pose a script or a forged room can set: no number, an infinity, a place or a scale too large
// to count pixels in single precision. Each touches nothing in every pixel test, at once (two
// huge scales overlapping would otherwise walk billions of pixels).
TEST(SpriteCollision, APoseOutOfRangeTouchesNothing) {
    MaskedSprite ring({kRing}, 1);
    CSprite plain;
    plain.m_width = plain.m_height = 3;
    plain.m_frameCount = 1;
    plain.m_bbox = SpriteBox{0, 0, 2, 2};
    plain.m_precise = true;
    const float nan = std::nanf(""), inf = INFINITY;
    // `walks`: only the tests that walk the box's pixels are out of range (the point and line
    // tests of a huge sprite, or of one with a broken box, still answer from its pose).
    struct Case {
        const char* name;
        SpritePose pose;
        bool walks;
    };
    const SpritePose base = At(ring.sprite, 10, 10);
    auto with = [&](auto change) {
        SpritePose pose = base;
        change(pose);
        return pose;
    };
    const Case cases[] = {
        {"x no number", with([&](SpritePose& p) { p.x = nan; }), false},
        {"y infinite", with([&](SpritePose& p) { p.y = -inf; }), false},
        {"scale no number", with([&](SpritePose& p) { p.xscale = nan; }), false},
        {"scale infinite", with([&](SpritePose& p) { p.yscale = inf; }), false},
        {"angle no number", with([&](SpritePose& p) { p.angle = nan; }), false},
        {"angle infinite", with([&](SpritePose& p) { p.angle = inf; }), false},
        {"far away", with([&](SpritePose& p) {
             p.x = p.y = 3.0e9f;
             p.box = SpriteBox{3.0e9f, 3.0e9f, 3.0e9f + 2, 3.0e9f + 2};
         }), false},
        {"beyond whole pixels", with([&](SpritePose& p) {
             p.x = p.y = 2.0e7f;
             p.box = SpriteBox{2.0e7f, 2.0e7f, 2.0e7f + 2, 2.0e7f + 2};
         }), false},
        {"huge scale", with([&](SpritePose& p) {
             p.xscale = p.yscale = 1.0e5f;
             p.angle = 30.0f;
             p.box = SpriteBox{-3.0e5f, -3.0e5f, 3.0e5f, 3.0e5f};
         }), true},
        {"box no number", with([&](SpritePose& p) { p.box = SpriteBox{nan, nan, nan, nan}; }), true},
    };
    const SpriteBox everywhere{-1.0e6f, -1.0e6f, 1.0e6f, 1.0e6f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The other sprite is as large, so that only the range decides.
        const SpritePose other = c.pose;
        EXPECT_FALSE(ring.sprite.PreciseCollision(c.pose, &plain, other));
        EXPECT_FALSE(plain.PreciseCollision(other, &ring.sprite, c.pose));
        EXPECT_FALSE(ring.sprite.PreciseCollisionPixelCentres(c.pose, &plain, other));
        EXPECT_FALSE(plain.PreciseCollisionPixelCentres(other, &ring.sprite, c.pose));
        EXPECT_FALSE(ring.sprite.CollisionRectangle(c.pose, everywhere));
        EXPECT_FALSE(ring.sprite.CollisionEllipse(c.pose, everywhere));
        if (c.walks) continue;
        EXPECT_FALSE(ring.sprite.CollisionPoint(c.pose, 10, 10));
        EXPECT_FALSE(ring.sprite.CollisionLine(c.pose, -1000000, -999999, 1000000, 1000000));
    }
    // The same pose in range still meets.
    EXPECT_TRUE(ring.sprite.PreciseCollision(base, &plain, At(plain, 10, 10)));
    EXPECT_TRUE(ring.sprite.CollisionPoint(base, 10, 10));
}

// The comparison tolerance decides when a scale counts as one and an angle as none.
TEST(SpriteCollision, TheToleranceDecidesUnitScale) {
    MaskedSprite bar({{"#..."}}, 1);
    MaskedSprite dot({kDot}, 1);
    SpritePose a = At(bar.sprite, 10.5f, 0);
    a.box = SpriteBox{9, 0, 14, 0};
    a.xscale = 1.000001f; // within the default tolerance: placed by rounding, at column 10 only
    EXPECT_TRUE(bar.sprite.PreciseCollision(a, &dot.sprite, At(dot.sprite, 10, 0)));
    EXPECT_FALSE(bar.sprite.PreciseCollision(a, &dot.sprite, At(dot.sprite, 11, 0)));
    const double saved = g_VM.MathEpsilon;
    g_VM.MathEpsilon = 0.0;
    // Now a scaled placement: columns 10 and 11 map to -0.5 and 0.5, both truncated to 0.
    EXPECT_TRUE(bar.sprite.PreciseCollision(a, &dot.sprite, At(dot.sprite, 10, 0)));
    EXPECT_TRUE(bar.sprite.PreciseCollision(a, &dot.sprite, At(dot.sprite, 11, 0)));
    EXPECT_FALSE(bar.sprite.PreciseCollision(a, &dot.sprite, At(dot.sprite, 12, 0)));
    g_VM.MathEpsilon = saved;
}

} // namespace

TEST(SpriteNineSlice, TheBoxKeepsTheInsetsAndStretchesTheCentre) {
    CSprite sprite;
    sprite.m_width = 32;
    sprite.m_height = 32;
    sprite.m_bbox = SpriteBox{4, 4, 27, 27};
    // The collector frees the settings once nothing holds them.
    CNineSliceData& slices = *new CNineSliceData();
    slices.m_left = slices.m_top = slices.m_right = slices.m_bottom = 8;
    slices.m_enabled = true;
    sprite.m_nineSlice = &slices;
    struct Case {
        float scale;
        bool legacy;
        SpriteBox expected;
    };
    for (const Case& c : {Case{2.0f, false, {4, 4, 60, 60}}, Case{-2.0f, false, {-60, 4, -4, 60}},
                          Case{2.0f, true, {4, 4, 59, 59}}, Case{1.0f, false, {4, 4, 28, 28}}}) {
        const SpriteBox box = sprite.GetNineSliceBBox(c.scale, std::fabs(c.scale), c.legacy);
        EXPECT_EQ((std::vector<float>{box.left, box.top, box.right, box.bottom}),
                  (std::vector<float>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << "scale " << c.scale << ", legacy " << c.legacy;
    }
    slices.m_enabled = false;
    const SpriteBox plain = sprite.GetNineSliceBBox(2.0f, 2.0f, false);
    EXPECT_EQ((std::vector<float>{plain.left, plain.right}), (std::vector<float>{8, 56})) << "the box scaled";
    sprite.m_nineSlice = nullptr;
}
