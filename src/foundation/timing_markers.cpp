/*
 * Records nested timing markers in one static state. A push appends a marker and puts its index on
 * the open stack; a pop stamps the end time of the marker on top. Beginning a frame clears the
 * counters and opens "Total", and ending it turns that marker's length into a frame rate. Nothing
 * here locks, so the calls must come from one thread.
 */
#include "foundation/timing_markers.h"

#include <algorithm>

#include "foundation/run/timing.h"

namespace {

TimingMarkersState g_timingMarkers{};

} // namespace

TimingMarkersState& TimingMarkers_State() { return g_timingMarkers; }

void TimingMarkers_Reset() { g_timingMarkers = TimingMarkersState{}; }

namespace {

void StartTimingFrame(TimingMarkersState& s) {
    // Set before the push below, which would otherwise find no frame begun and call back into this
    // function.
    s.frameBegun = true;
    s.begunBetweenScenes = false;
    s.top = 0;
    s.beyondDepth = 0;
    s.frameStart = Timing_Time();
    s.count = 0;
    s.totalIndex = 0;
    s.textureBinds = 0;
    s.drawCalls = 0;
    TimingBars_Push(kTimingColourTotal, "Total");
}

} // namespace

void TimingBars_BeginFrame() {
    TimingMarkersState& s = g_timingMarkers;
    // Otherwise the frame loop's wait, pushed before the scene opens, would be wiped here every
    // frame and never shown.
    if (!s.frameBegun || !s.begunBetweenScenes || s.count == 0) {
        StartTimingFrame(s);
        return;
    }
    const int64_t now = Timing_Time();
    // Must run before the markers are moved, since the open stack holds their old positions.
    for (int32_t i = 0; i < s.top; ++i) s.markers[s.open[i]].end = now;
    // The pushed frame's "Total" is its first marker.
    std::move(s.markers + 1, s.markers + s.count, s.markers);
    --s.count;
    s.begunBetweenScenes = false;
    s.top = 0;
    s.beyondDepth = 0;
    s.textureBinds = 0;
    s.drawCalls = 0;
    // The push below writes at count, so this is where the new "Total" lands: with "Total" and one
    // wait recorded, the wait moves to 0 and the new "Total" takes 1.
    s.totalIndex = s.count;
    TimingBars_Push(kTimingColourTotal, "Total");
}

void TimingBars_Push(uint32_t colour, const char* name) {
    TimingMarkersState& s = g_timingMarkers;
    if (!s.frameBegun) {
        StartTimingFrame(s);
        // Set after the start, which clears it.
        s.begunBetweenScenes = true;
    }
    if (s.count >= kTimingMarkerCapacity) return;
    // Deeper than the stack holds: nothing recorded, and the matching pop must close nothing.
    if (s.top >= kTimingMarkerDepth) {
        ++s.beyondDepth;
        return;
    }
    TimingMarker& marker = s.markers[s.count];
    marker.start = Timing_Time();
    // A marker that is never popped thus has zero length.
    marker.end = marker.start;
    marker.colour = colour;
    marker.name = name;
    s.open[s.top++] = s.count++;
}

void TimingBars_Pop() {
    TimingMarkersState& s = g_timingMarkers;
    // Pops come innermost first, so the pushes that were too deep are used up before any recorded
    // marker closes.
    if (s.beyondDepth > 0) {
        --s.beyondDepth;
        return;
    }
    if (s.top <= 0) return;
    s.markers[s.open[--s.top]].end = Timing_Time();
}

double TimingBars_EndFrame() {
    TimingMarkersState& s = g_timingMarkers;
    if (!s.frameBegun) TimingBars_BeginFrame();
    // Cleared first, or the pop would only lower this count and leave the marker open.
    s.beyondDepth = 0;
    TimingBars_Pop();
    s.top = 0;
    const TimingMarker& total = s.markers[s.totalIndex];
    const int64_t took = s.count > s.totalIndex ? total.end - total.start : 0;
    // A "Total" of 20,000 µs answers 50.
    return took > 0 ? 1000000.0 / static_cast<double>(took) : 0.0;
}

void TimingBars_CountTextureBind() { ++g_timingMarkers.textureBinds; }

void TimingBars_CountDrawCall() { ++g_timingMarkers.drawCalls; }
