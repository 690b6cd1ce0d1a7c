#include "graphics/device/frame_pacer.h"

#include <algorithm>

#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "graphics/device/graphics_device.h"
#include "platform/gpu/graphics_device_layer.h"
#include "script/gc/object_creation.h"
#include "system/window/main_window.h"

namespace {

GR_FramePacer g_pacer;

constexpr int64_t kWakeBeforeDue = 1500; // microseconds before the frame is due that the wait ends
constexpr int64_t kLongestWait = 1000000;
constexpr float kOverLongPeriods = 1.1f;
// Two rates closer than this ratio are the same display rate told twice.
constexpr float kSameRateRatio = 1.01f;

void ForgetWaitSamples() {
    g_pacer.writeIndex = 0;
    g_pacer.oldestIndex = 0;
    g_pacer.overLongCount = 0;
}

void GiveUpBlankPacing(const char* line) {
    OutputConsole->Output("%s", line);
    g_pacer.vsyncTimingFailed = true;
    ForgetWaitSamples();
}

// The window holds the last 59 samples: the slot about to be written is always free.
void AddWaitSample(int64_t duration, float refreshPeriod) {
    const float limit = kOverLongPeriods * refreshPeriod;
    const int32_t next = (g_pacer.writeIndex + 1) % kPacerSamples;
    if (next == g_pacer.oldestIndex) {
        if (static_cast<float>(g_pacer.waitSamples[g_pacer.oldestIndex]) > limit) --g_pacer.overLongCount;
        g_pacer.oldestIndex = (g_pacer.oldestIndex + 1) % kPacerSamples;
    }
    g_pacer.waitSamples[g_pacer.writeIndex] = duration;
    if (static_cast<float>(duration) > limit) ++g_pacer.overLongCount;
    g_pacer.writeIndex = next;
    if (g_pacer.overLongCount >= kPacerOverLongLimit)
        GiveUpBlankPacing("Vsync wait times out of bounds - reverting to sleep based timing\n");
}

// Only a present with the blank pacing on asks for the blank; a frame that is not presented
// while it is off sleeps to the due time alone.
void WaitForBlank(float refreshPeriod) {
    if (g_pacer.sleepTiming || g_pacer.vsyncTimingFailed) return;
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    const int64_t before = g_pacer.clock.now();
    if (layer->waitForVerticalBlank == nullptr || !layer->waitForVerticalBlank()) {
        GiveUpBlankPacing("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
        return;
    }
    AddWaitSample(g_pacer.clock.now() - before, refreshPeriod);
}

} // namespace

GR_FramePacer& GR_GetFramePacer() { return g_pacer; }

void GR_FramePacer_Reset() { g_pacer = GR_FramePacer{}; }

void GR_FramePacer_IdleWait(int64_t microseconds) {
    if (microseconds > 0) GR_FramePacer_IdleWaitUntil(Timing_Time() + microseconds);
}

void GR_FramePacer_IdleWaitUntil(int64_t due) {
    const int64_t left = due - Timing_Time();
    if (left <= 0) return;
    Objects_FreeRecycledWithin(left);
    // One kernel wait to the due time itself: a spin before it would wake the thread early and
    // keep it busy (pumping the window's connection) for the kernel's usual lateness every frame.
    Timing_SleepUntil(due);
}

void GR_FramePacer_SetTarget(int32_t fps, int32_t framesPerRefreshSync) {
    if (fps > 0) g_pacer.targetFps = fps;
    g_pacer.framesPerRefreshSync = framesPerRefreshSync;
}

bool GR_FramePacer_PresentWaitsForBlank() {
    return g_pacer.swapIntervalTaken && g_pacer.swapInterval > 0 && g_pacer.refreshRateKnown;
}

bool GR_FramePacer_PacesFrames() {
    if (!GR_D3D_HasDevice()) return false;
    return (!g_pacer.sleepTiming && !g_pacer.vsyncTimingFailed) || GR_FramePacer_PresentWaitsForBlank();
}

bool GR_D3D_PaceFrame() {
    g_pacer.previousTime = g_pacer.lastTime;
    const int64_t now = g_pacer.clock.now();
    if (g_pacer.lastTime == -1) g_pacer.lastTime = now;
    const int32_t fps = std::max(1, g_pacer.targetFps);
    const int64_t framePeriod = 1000000 / fps;
    const float refreshPeriod = 1000000.0f / g_pacer.refreshRate;

    bool notPaced = false;
    if (Window_State().displayChange.countdown == 1) {
        notPaced = false;
    } else if (g_pacer.framesPerRefreshSync <= 0) {
        notPaced = true;
    } else if (now - g_pacer.lastTime - g_pacer.slack >= framePeriod) {
        notPaced = true;
    } else {
        const int64_t wait = std::clamp(framePeriod - kWakeBeforeDue - (now - g_pacer.lastTime) + g_pacer.slack,
                                        int64_t{0}, kLongestWait);
        g_pacer.clock.wait(wait);
        WaitForBlank(refreshPeriod);
    }

    const int64_t end = g_pacer.clock.now();
    g_pacer.lastTime = end;
    if (g_pacer.previousTime != -1) {
        const int64_t bound = static_cast<int64_t>(refreshPeriod);
        g_pacer.slack = std::clamp(g_pacer.previousTime + g_pacer.slack + framePeriod - end, -bound, bound);
    }
    return notPaced;
}

// Without the blank pacing the vsync setting decides, at the blanks per frame the tick chose, so
// that a game locked to every second refresh is not presented at every one.
int32_t GR_D3D_ChooseSyncInterval() {
    g_pacer.pacingWait = 0;
    if (g_pacer.sleepTiming || g_pacer.vsyncTimingFailed)
        return GR_GetDisplay().vsync ? std::max(1, g_pacer.framesPerRefreshSync) : 0;
    const int64_t start = g_pacer.clock.now();
    const bool notPaced = GR_D3D_PaceFrame();
    g_pacer.pacingWait = g_pacer.clock.now() - start;
    if (!notPaced) return 1;
    return g_pacer.framesPerRefreshSync != 0 ? 1 : 0;
}

void GR_D3D_ApplySwapInterval(int32_t interval) {
    if (interval == g_pacer.swapInterval) return;
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    g_pacer.swapInterval = interval;
    g_pacer.swapIntervalTaken = layer->setSwapInterval != nullptr && layer->setSwapInterval(interval);
}

void GR_D3D_TrackRefreshRate() {
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    GpuOutput output;
    if (layer->output == nullptr || !layer->output(&output)) return;
    if (output.compositorRate > 0.0f) {
        g_pacer.refreshRate = g_pacer.dwmRefreshRate = output.compositorRate;
        g_pacer.refreshRateKnown = true;
    }
    if (output.display >= 0 && output.display != g_pacer.lastDisplay) {
        // The display at the first present is where the window started, not a new one.
        if (g_pacer.lastDisplay != -1) {
            g_pacer.vsyncTimingFailed = false;
            ForgetWaitSamples();
        }
        g_pacer.lastDisplay = output.display;
    }
    if (output.settingsRate > 0.0f) {
        g_pacer.refreshRateKnown = true;
        const float high = std::max(output.settingsRate, g_pacer.refreshRate);
        const float low = std::min(output.settingsRate, g_pacer.refreshRate);
        if (high / low > kSameRateRatio) g_pacer.refreshRate = output.settingsRate;
    }
    if (g_pacer.dwmRefreshRate <= g_pacer.refreshRate) g_pacer.refreshRate = g_pacer.dwmRefreshRate;
}

void GR_FramePacer_DeviceMade() {
    g_pacer.swapInterval = -1;
    g_pacer.swapIntervalTaken = false;
    g_pacer.refreshRateKnown = false;
    g_pacer.lastDisplay = -1;
}

void GR_FramePacer_WindowModeChanged() { g_pacer.vsyncTimingFailed = false; }

float GR_D3D_GetRefreshRate() { return g_pacer.refreshRate; }

void GR_SetTimingMethod(int32_t method) {
    if (method == 0 || method == 1) g_pacer.sleepTiming = method == 0;
}

int32_t GR_GetTimingMethod() { return g_pacer.sleepTiming ? 0 : 1; }
