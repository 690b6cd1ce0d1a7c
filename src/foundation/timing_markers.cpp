#include "foundation/timing_markers.h"

#include "foundation/run/timing.h"

namespace {

TimingMarkersState g_timingMarkers{};

} // namespace

TimingMarkersState& TimingMarkers_State() { return g_timingMarkers; }

void TimingMarkers_Reset() { g_timingMarkers = TimingMarkersState{}; }

void TimingBars_BeginFrame() {
    TimingMarkersState& s = g_timingMarkers;
    s.frameBegun = true;
    s.top = 0;
    s.beyondDepth = 0;
    s.frameStart = Timing_Time();
    s.count = 0;
    s.textureBinds = 0;
    s.drawCalls = 0;
    TimingBars_Push(kTimingColourTotal, "Total");
}

void TimingBars_Push(uint32_t colour, const char* name) {
    TimingMarkersState& s = g_timingMarkers;
    if (!s.frameBegun) TimingBars_BeginFrame();
    if (s.count >= kTimingMarkerCapacity) return;
    // Deeper than the stack holds: nothing recorded, and the matching pop must close nothing.
    if (s.top >= kTimingMarkerDepth) {
        ++s.beyondDepth;
        return;
    }
    TimingMarker& marker = s.markers[s.count];
    marker.start = Timing_Time();
    marker.end = marker.start;
    marker.colour = colour;
    marker.name = name;
    s.open[s.top++] = s.count++;
}

void TimingBars_Pop() {
    TimingMarkersState& s = g_timingMarkers;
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
    s.beyondDepth = 0;
    TimingBars_Pop();
    s.top = 0;
    const int64_t took = s.count > 0 ? s.markers[0].end - s.markers[0].start : 0;
    return took > 0 ? 1000000.0 / static_cast<double>(took) : 0.0;
}

void TimingBars_CountTextureBind() { ++g_timingMarkers.textureBinds; }

void TimingBars_CountDrawCall() { ++g_timingMarkers.drawCalls; }
