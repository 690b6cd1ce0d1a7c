#pragma once

#include <cstdint>

// The debug overlay's flag word. The debugger draws from it; start-up, "options.ini", the debug
// built-ins and the audio built-ins write it, so it stands below all of them. Every parse of the
// command line starts it again at 0.
inline constexpr uint32_t DEBUG_OVERLAY_SHOWN = 0x2;       // "-debug", "Debug" in "options.ini"
inline constexpr uint32_t DEBUG_OVERLAY_AUDIO = 0x10;      // "-audiodebug", audio_debug
inline constexpr uint32_t DEBUG_OVERLAY_SYNC_GROUPS = 0x20; // audio_sync_group_debug
extern uint32_t DebugOverlayFlags;
