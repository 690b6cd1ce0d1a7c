#pragma once

#include <cstdint>

class CAnimCurve;
class CAnimCurveChannel;
class CSequenceParameterTrack;

// A channel's sample cache and its evaluation. The cache is built on first use and rebuilt when a
// point has changed since the last build: linear channels hold their points as they are stored
// (no sorting), catmull-rom and bezier channels hold `iterations` (catmull-rom) or twice that
// (bezier) samples per segment and then the last point.

// Whether the cache must be rebuilt: empty, or a point changed since the channel's stamp (asked at
// most once per value of the change counter).
bool AnimCurveChannel_IsStale(CAnimCurveChannel* channel);
// Empties the cache, fills it by the channel's type and raises the channel's stamp to its newest
// point's.
void AnimCurveChannel_Rebuild(CAnimCurveChannel* channel);
// The centripetal catmull-rom sampler (Barry-Goldman form) over values normalised into 0..1 for
// the knot distances; fewer than two points print a line and add nothing.
void AnimCurveChannel_BuildCatmullRom(CAnimCurveChannel* channel);
// The cubic bezier sampler through the points' handles; fewer than two points print a line and add
// nothing.
void AnimCurveChannel_BuildBezier(CAnimCurveChannel* channel);
// Rebuilds the cache when it is stale; the channel's stamp then covers every stamp given so far.
void AnimCurveChannel_Refresh(CAnimCurveChannel* channel);
// The value at x (clamped to 0..1), between the two samples around it, refreshing the cache first.
// One sample gives its value, none 0.
float AnimCurveChannel_Evaluate(CAnimCurveChannel* channel, float x);
// Lays the curve's channel over a span of a parameter track: each sample (x, value), the cache
// refreshed first, is appended to the track's channel as (x x xScale + xOffset, value x
// valueScale). Nothing for a channel index the curve does not have.
void AnimCurve_AppendChannelSamples(CAnimCurve* curve, CSequenceParameterTrack* track, int32_t channelIndex,
                                    int32_t trackChannel, float xOffset, float xScale, float valueScale);
