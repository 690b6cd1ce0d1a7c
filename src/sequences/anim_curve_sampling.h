#pragma once

#include <cstdint>

class CAnimCurveChannel;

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
// The value at x (clamped to 0..1), between the two samples around it, refreshing the cache first.
// One sample gives its value, none 0.
float AnimCurveChannel_Evaluate(CAnimCurveChannel* channel, float x);
