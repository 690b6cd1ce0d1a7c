#pragma once

#include <cstdint>
#include <string>

// os_get_info's map: what the graphics device is ("video_adapter_description" from the driver's
// renderer text; the adapter's numbers, which this platform does not give, 0), the handles of the
// window, the graphics context and the surface it presents into ("video_d3d11_device",
// "video_d3d11_context", "video_d3d11_swapchain": native handles, native_handles.h), "udid" and
// "is64bit". Answers the new map's index; the game owns the map.
int32_t OSInfo_CreateMap();

// The game's device identifier (game_udid.h), keyed by the header's game id words (20 bytes,
// little-endian); "NOT SUPPORTED" when the machine has no identifier.
std::string OSInfo_Udid();
