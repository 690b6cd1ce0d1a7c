/*
 * Holds two process-wide flags, both false until set; relaxed atomics are enough because each flag
 * stands alone and publishes no other data.
 */
#include "foundation/run/run_settings.h"

#include <atomic>

namespace {

std::atomic<bool> g_newPackageFormat{false};
std::atomic<bool> g_steamMode{false};

} // namespace

bool RunSettings_NewPackageFormat() { return g_newPackageFormat.load(std::memory_order_relaxed); }

void RunSettings_SetNewPackageFormat(bool newer) { g_newPackageFormat.store(newer, std::memory_order_relaxed); }

bool RunSettings_SteamMode() { return g_steamMode.load(std::memory_order_relaxed); }

void RunSettings_SetSteamMode(bool on) { g_steamMode.store(on, std::memory_order_relaxed); }
