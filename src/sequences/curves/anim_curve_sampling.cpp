/*
 * Turns a channel's control points into a cached list of samples and reads values back from it by
 * binary search and linear interpolation. Evaluation and laying a curve over a track both go
 * through the refresh step, which asks whether the cache is stale and, if so, rebuilds it with the
 * sampler for the channel's type. Staleness rests on change stamps drawn from the counter in
 * g_Sequences: a point newer than its channel means old samples. The catmull-rom sampler also
 * works in a scratch buffer shared through g_Sequences, so two such builds must not overlap.
 */
#include "sequences/curves/anim_curve_sampling.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/text/console.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"

namespace {

// Must stay exactly two floats, because the catmull-rom sampler views the float scratch buffer as
// an array of these.
struct Pair {
    float x;
    float value;
};

// One weighted sum of the Barry-Goldman pyramid, in double and rounded to single precision.
Pair Blend(Pair a, double wa, Pair b, double wb) {
    return {static_cast<float>(a.x * wa + b.x * wb), static_cast<float>(a.value * wa + b.value * wb)};
}

// The knot gap between two pairs: the square root of their distance, with coincident pairs
// kept 0.1 apart so that no weight divides by zero.
double KnotGap(Pair a, Pair b) {
    const float dx = b.x - a.x;
    const float dy = b.value - a.value;
    double squared = static_cast<double>(dx * dx + dy * dy);
    if (squared == 0.0) squared = 0.0001;
    // The root of the distance is the centripetal spacing: pairs 0.25 apart get a gap of 0.5. The
    // 0.0001 above gives a distance of 0.01 and so a gap of 0.1.
    return std::pow(std::sqrt(squared), 0.5);
}

void AppendSample(CAnimCurveChannel* channel, float x, float value) {
    CurveSample* sample = channel->AddSample();
    sample->x = x;
    sample->value = value;
}

} // namespace

void AnimCurveChannel_BuildBezier(CAnimCurveChannel* channel) {
    const std::vector<CCurvePoint*>& points = channel->m_points;
    // The cache stays empty here, so evaluation gives 0, and since an empty cache counts as stale
    // the line is printed again at the next evaluation.
    if (points.size() < 2) {
        OutputConsole->Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
        return;
    }
    const int32_t steps = 2 * channel->m_iterations;
    const float step = 1.0f / static_cast<float>(steps);
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const CCurvePoint* a = points[k];
        const CCurvePoint* b = points[k + 1];
        // A null point drops both segments that touch it; the others are still sampled.
        if (a == nullptr || b == nullptr) continue;
        // The handle offset is turned into an absolute control point, and the factor 3 of the
        // cubic's middle terms is folded in: a point at 0 with an out-handle of 0.2 gives 0.6.
        const float cx = 3.0f * (a->m_posx + a->m_outHandleX);
        const float cy = 3.0f * (a->m_value + a->m_outHandleY);
        const float dx = 3.0f * (b->m_posx + b->m_inHandleX);
        const float dy = 3.0f * (b->m_value + b->m_inHandleY);
        for (int32_t j = 0; j < steps; ++j) {
            // t starts at 0, which yields the point itself, and stops one step short of 1. The
            // segment's end comes from the next segment's start or from the last point added after
            // the loop.
            const float t = static_cast<float>(j) * step;
            const float u = 1.0f - t;
            const float u2 = u * u, u3 = u2 * u, t2 = t * t, t3 = t2 * t;
            // The cubic's four weighted terms. From 0 to 1 with control points at 0.2 and 0.8, cx
            // is 0.6 and dx is 2.4, so t = 0.5 gives 0.125 x (0.6 + 0 + 2.4 + 1) = 0.5.
            const float x = ((cx * u2 * t + u3 * a->m_posx) + dx * u * t2) + t3 * b->m_posx;
            const float value = ((cy * u2 * t + u3 * a->m_value) + dy * u * t2) + t3 * b->m_value;
            AppendSample(channel, x, value);
        }
    }
    const CCurvePoint* last = points.back();
    if (last != nullptr) AppendSample(channel, last->m_posx, last->m_value);
}

void AnimCurveChannel_BuildCatmullRom(CAnimCurveChannel* channel) {
    const std::vector<CCurvePoint*>& points = channel->m_points;
    const size_t count = points.size();
    // Unlike the bezier sampler, a single null point refuses the whole channel, since each segment
    // also draws on the points beside it.
    if (count < 2 || std::find(points.begin(), points.end(), nullptr) != points.end()) {
        OutputConsole->Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
        return;
    }
    std::vector<float>& scratch = g_Sequences.catmullRomScratch;
    // Room for the points and one extra pair at each end, two floats a pair: 4 points need 12
    // floats. The buffer is never shrunk here, so later builds reuse it.
    if (scratch.size() < 2 * (count + 2)) scratch.resize(2 * (count + 2));
    auto* pairs = reinterpret_cast<Pair*>(scratch.data());

    float lo = FLT_MAX;
    float hi = FLT_MIN; // the smallest positive normal, as the values' ceiling starts
    for (const CCurvePoint* point : points) {
        lo = std::min(lo, point->m_value);
        hi = std::max(hi, point->m_value);
    }
    // Values are shifted by lo and divided by their range, but a range of 1 or less is not
    // stretched. Values from 10 to 30 get a scale of 20, so 20 becomes 0.5 and is turned back
    // below as 0.5 x 20 + 10.
    const float scale = hi - lo > 1.0f ? hi - lo : 1.0f;
    const float r = 1.0f / scale;
    for (size_t k = 1; k <= count; ++k) pairs[k] = {points[k - 1]->m_posx, (points[k - 1]->m_value - lo) * r};
    // The end points are doubled so that the first and last segments have four pairs to work from;
    // KnotGap keeps the doubled pairs from giving a zero gap.
    pairs[0] = pairs[1];
    pairs[count + 1] = pairs[count];

    const int32_t iterations = channel->m_iterations;
    for (size_t s = 0; s + 1 < count; ++s) {
        // The segment sampled runs from q1 to q2, that is from point s to point s + 1; q0 and q3
        // only shape it.
        const Pair q0 = pairs[s], q1 = pairs[s + 1], q2 = pairs[s + 2], q3 = pairs[s + 3];
        const double t0 = 0.0;
        const double t1 = t0 + KnotGap(q0, q1);
        const double t2 = t1 + KnotGap(q1, q2);
        const double t3 = t2 + KnotGap(q2, q3);
        float previousX = q1.x;
        for (int32_t j = 0; j < iterations; ++j) {
            // At j = 0, t equals t1 and the blends reduce to q1, so each segment starts on its
            // control point.
            const double t = t1 + j * (t2 - t1) / iterations;
            const Pair a1 = Blend(q0, (t1 - t) / (t1 - t0), q1, (t - t0) / (t1 - t0));
            const Pair a2 = Blend(q1, (t2 - t) / (t2 - t1), q2, (t - t1) / (t2 - t1));
            const Pair a3 = Blend(q2, (t3 - t) / (t3 - t2), q3, (t - t2) / (t3 - t2));
            const Pair b1 = Blend(a1, (t2 - t) / (t2 - t0), a2, (t - t0) / (t2 - t0));
            const Pair b2 = Blend(a2, (t3 - t) / (t3 - t1), a3, (t - t1) / (t3 - t1));
            const Pair c = Blend(b1, (t2 - t) / (t2 - t1), b2, (t - t1) / (t2 - t1));
            // x never runs backwards inside a segment, nor past its end point.
            const float x = std::min(std::max(c.x, previousX), q2.x);
            previousX = x;
            AppendSample(channel, x, c.value * scale + lo);
        }
    }
    const CCurvePoint* last = points.back();
    AppendSample(channel, last->m_posx, last->m_value);
}

void AnimCurveChannel_Rebuild(CAnimCurveChannel* channel) {
    // The samplers append, so old samples have to go first.
    channel->m_samples.clear();
    switch (channel->m_type) {
    case ANIMCURVE_CATMULL_ROM:
        AnimCurveChannel_BuildCatmullRom(channel);
        break;
    case ANIMCURVE_BEZIER:
        AnimCurveChannel_BuildBezier(channel);
        break;
    default:
        for (const CCurvePoint* point : channel->m_points)
            if (point != nullptr) AppendSample(channel, point->m_posx, point->m_value);
        break;
    }
    // Lifts the channel to its newest point, so the changes just sampled do not count as stale
    // again.
    for (const CCurvePoint* point : channel->m_points)
        if (point != nullptr) channel->m_changeStamp = std::max(channel->m_changeStamp, point->m_changeStamp);
}

// The empty test comes first because setters clear the samples, and that must win over the counter
// shortcut below it.
bool AnimCurveChannel_IsStale(CAnimCurveChannel* channel) {
    if (channel->m_samples.empty()) return true;
    if (channel->m_stampCheckedAt >= g_Sequences.changeCounter) return false;
    const int32_t own = channel->m_changeStamp;
    const bool stale = std::any_of(channel->m_points.begin(), channel->m_points.end(),
                                   [own](CCurvePoint* point) { return point != nullptr && point->IsChangedSince(own); });
    // Recorded even when the answer is true, so a second call at the same counter value would
    // answer false. A caller that gets true has to rebuild at once.
    channel->m_stampCheckedAt = g_Sequences.changeCounter;
    return stale;
}

void AnimCurveChannel_Refresh(CAnimCurveChannel* channel) {
    if (!AnimCurveChannel_IsStale(channel)) return;
    AnimCurveChannel_Rebuild(channel);
    // The samples now reflect every stamp given out so far, the newest being the counter less
    // one. The counter's own value is the next stamp a change will take: a point changed right
    // after this build must still be newer than the channel, or its change would be lost.
    channel->m_changeStamp = std::max(channel->m_changeStamp, g_Sequences.changeCounter - 1);
}

float AnimCurveChannel_Evaluate(CAnimCurveChannel* channel, float x) {
    AnimCurveChannel_Refresh(channel);
    const std::vector<CurveSample>& samples = channel->m_samples;
    if (samples.empty()) return 0.0f;
    if (samples.size() == 1) return samples[0].value;
    x = std::clamp(x, 0.0f, 1.0f);
    // Narrows lo and hi until they are neighbours, which keeps mid + 1 in range. With samples at
    // 0, 0.25, 0.5, 0.75 and 1 and x = 0.6, mid goes 2, 3, 2 and the search stops between samples
    // 2 and 3.
    size_t lo = 0, hi = samples.size() - 1, mid = hi / 2;
    while (mid != lo) {
        if (samples[mid].x <= x)
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) / 2;
    }
    const CurveSample& a = samples[mid];
    const CurveSample& b = samples[mid + 1];
    // Two samples at the same x form a step; the first one's value is taken, as the division below
    // would be by zero.
    if (a.x == b.x) return a.value;
    return a.value + (x - a.x) / (b.x - a.x) * (b.value - a.value);
}

void AnimCurve_AppendChannelSamples(CAnimCurve* curve, CSequenceParameterTrack* track, int32_t channelIndex,
                                    int32_t trackChannel, float xOffset, float xScale, float valueScale) {
    if (curve == nullptr || track == nullptr || channelIndex < 0 ||
        static_cast<size_t>(channelIndex) >= curve->m_channels.size())
        return;
    CAnimCurveChannel* channel = curve->m_channels[static_cast<size_t>(channelIndex)];
    if (channel == nullptr) return;
    AnimCurveChannel_Refresh(channel);
    for (const CurveSample& sample : channel->m_samples) {
        CurveSample* point = track->AddChannelSample(trackChannel);
        // Stops at the first sample the track does not take; those already appended stay.
        if (point == nullptr) return;
        // With an offset of 30 and a scale of 60, a sample at x 0.5 lands at 60. The value is
        // scaled but not shifted.
        point->x = xScale * sample.x + xOffset;
        point->value = valueScale * sample.value;
    }
}
