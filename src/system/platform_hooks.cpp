/*
 * Forwards each platform service call through one replaceable table of function pointers. g_hooks
 * starts at the empty table and goes back to it on null, so the forwarders call through it without
 * a check.
 */
#include "system/platform_hooks.h"

namespace {

void Nothing() {}
void NoOrientations(bool, bool, bool, bool) {}
void NoPowerSave(bool) {}
void NoAnalyticsEvent(const char*) {}
void NoAnalyticsEventExt(const char*, int32_t, const AnalyticsPair*) {}
// The callback is dropped without being called, so no completion comes from the empty cloud hooks.
void NoCloudSave(const char*, const char*, AsyncProcessCallback) {}
void NoCloudSynchronise(AsyncProcessCallback) {}
int32_t NoRating(const char*, const char*, const char*, const char*) { return 0; }

// Filled by position, so the order must follow the fields of PlatformHooks. The first four share
// one type, and the compiler would not notice two of them swapped.
constexpr PlatformHooks kEmpty = {Nothing,          Nothing,          Nothing,           Nothing,
                                  NoOrientations,   NoPowerSave,      NoAnalyticsEvent,  NoAnalyticsEventExt,
                                  NoCloudSave,      NoCloudSynchronise, NoRating};

const PlatformHooks* g_hooks = &kEmpty;

} // namespace

const PlatformHooks& PlatformHooks_Empty() { return kEmpty; }
// Only the pointer is kept, so the table must outlive its installation. Every entry has to be set,
// since the forwarders test none of them for null; a partial table can start as a copy of
// PlatformHooks_Empty().
void PlatformHooks_Install(const PlatformHooks* hooks) { g_hooks = hooks != nullptr ? hooks : &kEmpty; }

void PlatformHook_Startup() { g_hooks->startup(); }
void PlatformHook_Shutdown() { g_hooks->shutdown(); }
void PlatformHook_RegisterFunctions() { g_hooks->registerFunctions(); }
void PlatformHook_FrameStart() { g_hooks->frameStart(); }
void PlatformHook_SetOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped) {
    g_hooks->setOrientations(landscape, portrait, landscapeFlipped, portraitFlipped);
}
void PlatformHook_PowerSave(bool enable) { g_hooks->powerSave(enable); }
void PlatformHook_AnalyticsEvent(const char* name) { g_hooks->analyticsEvent(name); }
void PlatformHook_AnalyticsEventExt(const char* name, int32_t pairCount, const AnalyticsPair* pairs) {
    g_hooks->analyticsEventExt(name, pairCount, pairs);
}
void PlatformHook_CloudSave(const char* text, const char* description, AsyncProcessCallback callback) {
    g_hooks->cloudSave(text, description, callback);
}
void PlatformHook_CloudSynchronise(AsyncProcessCallback callback) { g_hooks->cloudSynchronise(callback); }
int32_t PlatformHook_LeaveRating(const char* text1, const char* text2, const char* text3, const char* text4) {
    return g_hooks->leaveRating(text1, text2, text3, text4);
}
