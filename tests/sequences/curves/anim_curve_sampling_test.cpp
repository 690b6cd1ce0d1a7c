/*
 * Checks how a channel's points become cached samples and how a value is read from them.
 * Evaluating a channel builds its samples when the cache is empty or a point's change stamp has
 * moved on, so the tests call AnimCurveChannel_Evaluate first and inspect m_samples afterwards.
 * Linear results are compared with hand-worked values. The bezier and catmull-rom samplers are
 * compared, sample by sample, with a Python script that computes the same formulas in numpy.
 * Channels made here belong to no curve, so the fixture holds them as script values until it is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "sequences/curve_test_support.h"
#include "sequences/curves/anim_curve_sampling.h"
#include "sequences/playback/sequence_lifetime.h"
#include "support/console_capture.h"
#include "support/external_tools.h"
#include "support/gc_checks.h"

namespace {

// Starts and ends each test with empty sequence tables. Channels passed to Keep stay held until
// the fixture's destructor, which GoogleTest runs after TearDown, so they outlast the clearing of
// the tables.
class CurveSampling : public ::testing::Test {
protected:
    void SetUp() override {
        TestGameRoots();
        Sequence_FreeAll();
    }
    void TearDown() override { Sequence_FreeAll(); }

    // The channel stays alive while the test uses it, as a script variable would keep it.
    CAnimCurveChannel* Keep(CAnimCurveChannel* channel) {
        m_held.push_back(ObjectValue(channel));
        TestHoldValue(&m_held.back());
        return channel;
    }
    ~CurveSampling() override {
        for (RValue& value : m_held) TestReleaseValue(&value);
    }

private:
    std::vector<RValue> m_held;
};

// The straight-line value between two samples, as a reader of the curve would work it out.
float Between(float ax, float av, float bx, float bv, float x) { return av + (x - ax) / (bx - ax) * (bv - av); }

// Each case evaluates a fresh channel once and compares exactly. The clamped cases would show if x
// went through unclamped: on the first segment's slope of 20, x = -5 would give -100 instead of 0.
TEST_F(CurveSampling, LinearChannelsInterpolateBetweenTheirPointsInStoredOrder) {
    struct Case {
        const char* what;
        std::initializer_list<TestPoint> points;
        float x;
        float expected;
    };
    // Outside the points but within 0 to 1 the nearest segment is extended: through (0.2, 2) and
    // (0.6, 6), x = 0 gives 0 and x = 1 gives 10. Two points at the same x have no width to divide
    // by, so the left value is the answer. With the points unsorted, x = 0.25 lies on the stored
    // segment from (0, 0) to (1, 10) and gives 2.5; sorting first would give 10.
    const Case cases[] = {
        {"at the first key", {{0, 0}, {0.5f, 10}, {1, 4}}, 0.0f, 0.0f},
        {"between the first keys", {{0, 0}, {0.5f, 10}, {1, 4}}, 0.25f, 5.0f},
        {"at a middle key", {{0, 0}, {0.5f, 10}, {1, 4}}, 0.5f, 10.0f},
        {"between the last keys", {{0, 0}, {0.5f, 10}, {1, 4}}, 0.75f, 7.0f},
        {"at the last key", {{0, 0}, {0.5f, 10}, {1, 4}}, 1.0f, 4.0f},
        {"below 0 clamps to 0", {{0, 0}, {0.5f, 10}, {1, 4}}, -5.0f, 0.0f},
        {"above 1 clamps to 1", {{0, 0}, {0.5f, 10}, {1, 4}}, 7.0f, 4.0f},
        {"before the first sample extrapolates", {{0.2f, 2}, {0.6f, 6}}, 0.0f, Between(0.2f, 2, 0.6f, 6, 0.0f)},
        {"after the last sample extrapolates", {{0.2f, 2}, {0.6f, 6}}, 1.0f, Between(0.2f, 2, 0.6f, 6, 1.0f)},
        {"a vertical step answers its left value", {{0.5f, 1}, {0.5f, 5}, {1, 5}}, 0.2f, 1.0f},
        {"unsorted points keep their order", {{0, 0}, {1, 10}, {0.5f, 20}}, 0.25f, 2.5f},
        {"one point gives its value", {{0.3f, 7}}, 0.9f, 7.0f},
        {"no point gives 0", {}, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAnimCurveChannel* channel = Keep(MakeChannel(ANIMCURVE_LINEAR, 16, c.points));
        EXPECT_EQ(AnimCurveChannel_Evaluate(channel, c.x), c.expected);
    }
}

// Three points make two segments, so with 16 iterations a bezier channel has 2 * 32 + 1 = 65
// samples and a catmull-rom one 2 * 16 + 1 = 33. A negative iteration count behaves like zero. The
// unknown type 7 yields one sample for each point, whatever its iterations.
TEST_F(CurveSampling, SmoothChannelsHoldTheirSampleCountsAndEndOnTheLastPoint) {
    struct Case {
        int32_t type;
        int32_t iterations;
        size_t samples;
    };
    // Bezier channels sample twice the iterations per segment, catmull-rom channels the iterations;
    // both then add the last point. No iterations leave the last point alone.
    const Case cases[] = {{ANIMCURVE_BEZIER, 16, 65}, {ANIMCURVE_CATMULL_ROM, 16, 33}, {ANIMCURVE_BEZIER, 0, 1},
                          {ANIMCURVE_CATMULL_ROM, 0, 1}, {ANIMCURVE_CATMULL_ROM, -3, 1}, {7, 16, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", iterations " << c.iterations);
        CAnimCurveChannel* channel = Keep(MakeChannel(c.type, c.iterations, {{0, 0}, {0.4f, 3}, {1, -2}}));
        // This evaluation also builds the samples that the following checks read.
        EXPECT_EQ(AnimCurveChannel_Evaluate(channel, 1.0f), -2.0f);
        ASSERT_EQ(channel->m_samples.size(), c.samples);
        EXPECT_EQ(channel->m_samples.back().x, 1.0f);
        EXPECT_EQ(channel->m_samples.back().value, -2.0f);
        // With a single sample there is no segment to interpolate, so x = 0 gives the last point's
        // value and not the first's.
        if (c.samples == 1) {
            EXPECT_EQ(AnimCurveChannel_Evaluate(channel, 0.0f), -2.0f) << "the last point alone";
        }
    }
}

// A failed build leaves the cache empty, and an empty cache is built again on the next evaluation.
// Two evaluations therefore give 0 twice and print the line twice.
TEST_F(CurveSampling, SmoothChannelsWithFewerThanTwoPointsSayWhyOnEveryRebuild) {
    struct Case {
        int32_t type;
        const char* line;
    };
    const Case cases[] = {
        {ANIMCURVE_BEZIER, "Cannot evaluate bezier animation curve, a minimum of 2 points is required\n"},
        {ANIMCURVE_CATMULL_ROM, "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n"},
    };
    for (const Case& c : cases) {
        CAnimCurveChannel* channel = Keep(MakeChannel(c.type, 16, {{0.5f, 3}}));
        // A new capture for each case keeps the first type's lines out of the second type's
        // output.
        ConsoleCapture consoles;
        EXPECT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 0.0f);
        EXPECT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 0.0f);
        EXPECT_EQ(consoles.Output(), std::string(c.line) + c.line) << "the empty cache is rebuilt each time";
    }
}

// Staleness is decided by change stamps and not by comparing values, so code that writes a point's
// fields has to call SetChanged for the edit to show.
TEST_F(CurveSampling, AChangedPointRebuildsTheSamplesOnceAndOnlyThen) {
    CAnimCurveChannel* channel = Keep(MakeChannel(ANIMCURVE_LINEAR, 16, {{0, 0}, {1, 10}}));
    EXPECT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 5.0f);
    EXPECT_FALSE(AnimCurveChannel_IsStale(channel)) << "nothing changed since the build";
    // The field is written without raising the stamp, so the old samples still answer 5 at the
    // middle; after SetChanged the line from 0 to 20 gives 10.
    channel->m_points[1]->m_value = 20;
    EXPECT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 5.0f) << "an unstamped edit is not seen";
    channel->m_points[1]->SetChanged();
    EXPECT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 10.0f);
    // The rebuild brings the channel's stamp up to at least that of its newest point. If it stayed
    // behind, the channel would count as stale for good and be rebuilt on each evaluation.
    EXPECT_GE(channel->m_changeStamp, channel->m_points[1]->m_changeStamp);
    EXPECT_FALSE(AnimCurveChannel_IsStale(channel));
}

// The samplers against the formulas computed independently in numpy: bezier in single precision
// throughout, catmull-rom in double with each weighted sum rounded to single precision.
constexpr const char* kReferenceSamplers = R"PY(
import sys
import numpy as np
f = np.float32

def bezier(points, iterations):
    out = []
    n = 2 * iterations
    step = f(1) / f(n) if n > 0 else f(0)
    for k in range(len(points) - 1):
        a, b = [[f(v) for v in p] for p in points[k:k + 2]]
        cx = f(3) * (a[0] + a[4]); cy = f(3) * (a[1] + a[5])
        dx = f(3) * (b[0] + b[2]); dy = f(3) * (b[1] + b[3])
        for j in range(n):
            t = f(j) * step; u = f(1) - t
            u2 = u * u; u3 = u2 * u; t2 = t * t; t3 = t2 * t
            out.append((((cx * u2 * t + u3 * a[0]) + dx * u * t2) + t3 * b[0],
                        (((cy * u2 * t + u3 * a[1]) + dy * u * t2) + t3 * b[1])))
    out.append((f(points[-1][0]), f(points[-1][1])))
    return out

def catmull_rom(points, iterations):
    values = [f(p[1]) for p in points]
    lo = min([f(3.4028235e38)] + values); hi = max([f(1.17549435e-38)] + values)
    scale = hi - lo if hi - lo > f(1) else f(1)
    r = f(1) / scale
    pairs = [(f(p[0]), (f(p[1]) - lo) * r) for p in points]
    pairs = [pairs[0]] + pairs + [pairs[-1]]
    def gap(a, b):
        dx = b[0] - a[0]; dy = b[1] - a[1]
        d = float(dx * dx + dy * dy)
        if d == 0.0: d = 0.0001
        return np.sqrt(d) ** 0.5
    def blend(a, wa, b, wb):
        return (f(float(a[0]) * wa + float(b[0]) * wb), f(float(a[1]) * wa + float(b[1]) * wb))
    out = []
    for s in range(len(points) - 1):
        q0, q1, q2, q3 = pairs[s:s + 4]
        t0 = 0.0; t1 = gap(q0, q1); t2 = t1 + gap(q1, q2); t3 = t2 + gap(q2, q3)
        prev = q1[0]
        for j in range(max(iterations, 0)):
            t = t1 + j * (t2 - t1) / iterations
            a1 = blend(q0, (t1 - t) / (t1 - t0), q1, (t - t0) / (t1 - t0))
            a2 = blend(q1, (t2 - t) / (t2 - t1), q2, (t - t1) / (t2 - t1))
            a3 = blend(q2, (t3 - t) / (t3 - t2), q3, (t - t2) / (t3 - t2))
            b1 = blend(a1, (t2 - t) / (t2 - t0), a2, (t - t0) / (t2 - t0))
            b2 = blend(a2, (t3 - t) / (t3 - t1), a3, (t - t1) / (t3 - t1))
            c = blend(b1, (t2 - t) / (t2 - t1), b2, (t - t1) / (t2 - t1))
            x = min(max(c[0], prev), q2[0]); prev = x
            out.append((x, c[1] * scale + lo))
    out.append((f(points[-1][0]), f(points[-1][1])))
    return out

for line in sys.stdin:
    kind, iterations, *numbers = line.split()
    numbers = [float.fromhex(v) for v in numbers]
    points = [numbers[i:i + 6] for i in range(0, len(numbers), 6)]
    sampler = bezier if kind == 'bezier' else catmull_rom
    print(' '.join(float(f(v)).hex() for pair in sampler(points, int(iterations)) for v in pair))
)PY";

// Counts the representable floats between two values. Bit patterns of one sign, read as integers,
// rise by one from each float to its neighbour, so their difference is the distance.
int64_t UlpsApart(float a, float b) {
    int32_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    // Patterns of opposite sign cannot be subtracted that way. Only 0 and -0 compare equal there
    // and count as no distance; other pairs are reported as far apart.
    if ((ia < 0) != (ib < 0)) return a == b ? 0 : INT64_MAX;
    // One side is widened first so that the subtraction is done in 64 bits.
    return std::llabs(static_cast<int64_t>(ia) - ib);
}

// All cases go to one run of the script, one line each, and come back as one line each in the same
// order. Numbers travel in hexadecimal floating point both ways, so no decimal rounding adds to
// the differences being measured.
TEST_F(CurveSampling, SmoothSamplersMatchTheFormulasComputedInNumpy) {
    struct Case {
        const char* what;
        int32_t type;
        int32_t iterations;
        std::vector<TestPoint> points;
    };
    // The catmull-rom cases reach the special steps of the script. A span below 1 is not scaled,
    // while 0 to 100 is divided by 100. Equal neighbours have distance 0, which is replaced by
    // 0.0001 to avoid dividing by zero. For all-negative values the maximum starts just above 0,
    // so -9 gives a span of 9 and not 7.5. On the segment from x = 0.6 back to 0.4, limiting x to
    // the segment's end puts each sample at 0.4.
    const std::vector<Case> cases = {
        {"bezier through handles", ANIMCURVE_BEZIER, 16,
         {{0, 0, 0, 0, 0.2f, 0.7f}, {0.45f, 1.3f, -0.1f, 0.2f, 0.15f, -0.4f}, {1, 0.25f, -0.3f, 0, 0, 0}}},
        {"bezier without handles, 3 iterations", ANIMCURVE_BEZIER, 3, {{0, 5}, {0.3f, -2}, {0.9f, 40}, {1, 1}}},
        {"catmull-rom within a span of 1", ANIMCURVE_CATMULL_ROM, 16, {{0, 0}, {0.4f, 0.9f}, {1, 0.1f}}},
        {"catmull-rom over 0..100, normalised", ANIMCURVE_CATMULL_ROM, 8, {{0, 0}, {0.3f, 100}, {0.7f, 20}, {1, 60}}},
        {"catmull-rom with equal neighbouring points", ANIMCURVE_CATMULL_ROM, 5, {{0, 2}, {0.5f, 2}, {0.5f, 2}, {1, 3}}},
        {"catmull-rom of negative values", ANIMCURVE_CATMULL_ROM, 6, {{0, -4}, {0.5f, -1.5f}, {1, -9}}},
        {"catmull-rom running back in x", ANIMCURVE_CATMULL_ROM, 10, {{0, 0}, {0.6f, 1}, {0.4f, 0.2f}, {1, 1}}},
    };
    std::ostringstream input;
    std::vector<CAnimCurveChannel*> channels;
    for (const Case& c : cases) {
        input << (c.type == ANIMCURVE_BEZIER ? "bezier" : "catmull") << ' ' << c.iterations;
        // The channel starts empty because MakeChannel takes an initializer list, which cannot be
        // made from the vector in the case; the points are appended below in the same way.
        auto* channel = Keep(MakeChannel(c.type, c.iterations, {}));
        for (const TestPoint& p : c.points) {
            // The order of the six numbers is the script's point layout: it cuts the line into
            // groups of six and reads x, value, in handle and out handle by position.
            for (float v : {p.x, p.value, p.inX, p.inY, p.outX, p.outY}) input << ' ' << std::hexfloat << v;
            auto* point = new CCurvePoint();
            point->m_posx = p.x, point->m_value = p.value, point->m_inHandleX = p.inX, point->m_inHandleY = p.inY,
            point->m_outHandleX = p.outX, point->m_outHandleY = p.outY;
            channel->m_points.push_back(point);
            // The channel now refers to a newly made object, and the collector is told so after
            // each append, as in MakeChannel.
            GC_WriteBarrier(channel, point);
        }
        input << '\n';
        channels.push_back(channel);
    }
    ScratchDir dir;
    const std::string script = dir.Write("samplers.py", kReferenceSamplers);
    const std::string data = dir.Write("cases.txt", input.str());
    std::istringstream lines(RunTool(std::string(kPython) + " " + script + " < " + data));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        std::string line;
        // A script that failed or printed too little ends the test here, before an empty line
        // could be compared.
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream numbers(line);
        std::vector<float> expected;
        for (std::string word; numbers >> word;) expected.push_back(static_cast<float>(std::strtod(word.c_str(), nullptr)));
        // The x passed here does not matter, since the call is made only to build the samples.
        AnimCurveChannel_Evaluate(channels[i], 0.5f);
        const std::vector<CurveSample>& samples = channels[i]->m_samples;
        // The script prints x and value in turn, so sample k is found at 2k and 2k + 1. A wrong
        // count stops the test before the loop can read past the end.
        ASSERT_EQ(samples.size() * 2, expected.size());
        for (size_t k = 0; k < samples.size(); ++k) {
            // One step of single precision is allowed for the last rounding; an absolute tolerance
            // would be too loose near 0 and too strict for values such as 100.
            EXPECT_LE(UlpsApart(samples[k].x, expected[2 * k]), 1) << "x of sample " << k;
            EXPECT_LE(UlpsApart(samples[k].value, expected[2 * k + 1]), 1) << "value of sample " << k;
        }
    }
}

} // namespace
