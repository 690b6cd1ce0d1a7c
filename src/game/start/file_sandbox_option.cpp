/*
 * Keeps one process-wide switch in a relaxed atomic: access needs no lock, but orders no other
 * data.
 */
#include "game/start/file_sandbox_option.h"

#include <atomic>

namespace {
std::atomic<bool> g_fileSandboxOff{false};
}

void Options_SetFileSandboxOff(bool off) { g_fileSandboxOff.store(off, std::memory_order_relaxed); }
bool Options_FileSandboxOff() { return g_fileSandboxOff.load(std::memory_order_relaxed); }
