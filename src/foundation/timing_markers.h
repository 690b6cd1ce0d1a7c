#pragma once

#include <cstdint>

// Nested timing markers of one frame, on the engine's microsecond clock: the frame loop, the
// scene's open and text drawing mark their phases, and the debug overlay draws them as bars with
// the frame's texture binds and draw calls, which the graphics layer counts here. Game thread only.

struct TimingMarker {
    int64_t start;  // µs of Timing_Time
    int64_t end;    // written by the matching pop
    uint32_t colour; // a vertex colour, alpha in the top byte
    const char* name; // a constant text
};

constexpr int32_t kTimingMarkerCapacity = 1024;
constexpr int32_t kTimingMarkerDepth = 21;

// The markers' colours, as the frame loop and the graphics layer open them.
constexpr uint32_t kTimingColourTotal = 0xFF000080u;
constexpr uint32_t kTimingColourWait = 0xFF804040u;
constexpr uint32_t kTimingColourGarbage = 0xFFFF0000u;
constexpr uint32_t kTimingColourInput = 0xFF00FF00u;
constexpr uint32_t kTimingColourUpdate = 0xFF0000FFu;
constexpr uint32_t kTimingColourDraw = 0xFF00FFFFu;
constexpr uint32_t kTimingColourScroll = 0xFF008080u;
constexpr uint32_t kTimingColourText = 0x00FFFF00u;

struct TimingMarkersState {
    TimingMarker markers[kTimingMarkerCapacity];
    int32_t count;
    int32_t open[kTimingMarkerDepth]; // indices of the open markers, innermost last
    int32_t top;
    // Pushes past the deepest level, recorded by nothing, whose pops close nothing.
    int32_t beyondDepth;
    bool frameBegun;
    // The frame was begun by a push between scenes (the frame loop's wait comes before the scene
    // opens): the scene's open keeps what it recorded.
    bool begunBetweenScenes;
    int32_t totalIndex; // the frame's "Total" marker
    int64_t frameStart;
    // Counted by the graphics layer since the frame began.
    int32_t textureBinds;
    int32_t drawCalls;
};
TimingMarkersState& TimingMarkers_State();
void TimingMarkers_Reset();

// A new frame: the markers and counters emptied, then "Total" opened. When a push began the frame
// between scenes, its markers stay (closed now, if still open), the frame still starts where they
// do and only its own "Total" gives way to the new one, so that the wait before the scene shows.
void TimingBars_BeginFrame();
// Opens a marker (beginning a frame first when none has); at 1,024 markers a push records nothing
// and leaves the open stack as it was.
void TimingBars_Push(uint32_t colour, const char* name);
// Closes the innermost open marker; nothing on an empty stack.
void TimingBars_Pop();
// The frame ends: the innermost marker (the frame's "Total") closed and the stack emptied; answers
// the frame rate the "Total" marker measured (from the scene's open), 0 when it took no time.
double TimingBars_EndFrame();

void TimingBars_CountTextureBind();
void TimingBars_CountDrawCall();

// Opens a marker for a scope and closes it at the scope's end.
class TimingScope {
public:
    TimingScope(uint32_t colour, const char* name) { TimingBars_Push(colour, name); }
    ~TimingScope() { TimingBars_Pop(); }
    TimingScope(const TimingScope&) = delete;
    TimingScope& operator=(const TimingScope&) = delete;
};
