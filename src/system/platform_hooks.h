#pragma once

#include <cstdint>

#include "objects/events/async_requests.h"

// The points where other kinds of device plug their own services in: start and end, the frame's
// start, screen orientations, power saving, analytics, cloud saves and store ratings. On this
// platform none of them does anything. Tests install hooks of their own to see what reaches them
// (`PlatformHooks_Install`, and null to put the empty ones back).

// One key and value of an analytics event.
struct AnalyticsPair {
    const char* key;
    double value;
};

struct PlatformHooks {
    void (*startup)();
    void (*shutdown)();
    void (*registerFunctions)();
    void (*frameStart)();
    void (*setOrientations)(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
    void (*powerSave)(bool enable);
    void (*analyticsEvent)(const char* name);
    void (*analyticsEventExt)(const char* name, int32_t pairCount, const AnalyticsPair* pairs);
    // A cloud back end that completes a request through the request list hands `callback` to it.
    void (*cloudSave)(const char* text, const char* description, AsyncProcessCallback callback);
    void (*cloudSynchronise)(AsyncProcessCallback callback);
    int32_t (*leaveRating)(const char* text1, const char* text2, const char* text3, const char* text4);
};

// The hooks of this platform: every entry does nothing (and a rating answers 0).
const PlatformHooks& PlatformHooks_Empty();
// Installs a table (kept by the caller until it installs another); null puts the empty one back.
void PlatformHooks_Install(const PlatformHooks* hooks);

void PlatformHook_Startup();
void PlatformHook_Shutdown();
void PlatformHook_RegisterFunctions();
void PlatformHook_FrameStart();
void PlatformHook_SetOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
void PlatformHook_PowerSave(bool enable);
void PlatformHook_AnalyticsEvent(const char* name);
void PlatformHook_AnalyticsEventExt(const char* name, int32_t pairCount, const AnalyticsPair* pairs);
void PlatformHook_CloudSave(const char* text, const char* description, AsyncProcessCallback callback);
void PlatformHook_CloudSynchronise(AsyncProcessCallback callback);
int32_t PlatformHook_LeaveRating(const char* text1, const char* text2, const char* text3, const char* text4);
