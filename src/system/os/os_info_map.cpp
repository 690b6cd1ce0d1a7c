/*
 * Builds the map of device facts that a script gets from os_get_info, and the game's device
 * identifier that goes into it. The map is created and given its graphics entries under the
 * data-structure lock; the identifier and the 64-bit flag are added after the lock is released.
 */
#include "system/os/os_info_map.h"

#include <cstring>

#include "data/ds/ds_pools.h"
#include "data/ds/text/async_maps.h"
#include "platform/gpu/graphics_device_layer.h"
#include "platform/os_info/game_udid.h"
#include "script/package/game_header.h"
#include "system/window/native_handles.h"

namespace {

constexpr const char* kAdapterNumbers[] = {
    "video_adapter_vendorid",           "video_adapter_deviceid",
    "video_adapter_subsysid",           "video_adapter_revision",
    "video_adapter_dedicatedvideomemory", "video_adapter_dedicatedsystemmemory",
    "video_adapter_sharedsystemmemory",
};

} // namespace

std::string OSInfo_Udid() {
    uint8_t key[sizeof g_GameHeader.gameId];
    // Writes each 32-bit word lowest byte first, whatever the machine's own order: 0x11223344
    // becomes 44 33 22 11. Another order would give the hash a different key and so change the
    // identifier.
    for (size_t word = 0; word < sizeof g_GameHeader.gameId / sizeof g_GameHeader.gameId[0]; ++word)
        for (size_t byte = 0; byte < 4; ++byte)
            key[word * 4 + byte] = static_cast<uint8_t>(g_GameHeader.gameId[word] >> (8 * byte));
    char udid[kUdidTextBytes];
    // A failure gives a fixed text, so the map's "udid" entry is still a string.
    return OsInfo_GameUdid(key, sizeof key, udid) ? std::string(udid) : std::string("NOT SUPPORTED");
}

int32_t OSInfo_CreateMap() {
    int32_t map;
    {
        DsMutexGuard lock;
        map = CreateDsMap(0);
        GpuAdapter adapter;
        GraphicsDeviceLayer_Get()->adapter(&adapter);
        DsMap_TryAddString(map, "video_adapter_description", adapter.description);
        // These keys are present with the value 0, so a script that reads them finds a number and
        // not a missing entry.
        for (const char* key : kAdapterNumbers) DsMap_TryAddReal(map, key, 0.0);
        DsMap_TryAddPtr(map, "video_d3d11_device", NativeHandles_Window());
        DsMap_TryAddPtr(map, "video_d3d11_context", NativeHandle_HandOut(adapter.context));
        DsMap_TryAddPtr(map, "video_d3d11_swapchain", NativeHandle_HandOut(adapter.surface));
    }
    DsMap_TryAddString(map, "udid", OSInfo_Udid().c_str());
    // Tells the pointer size of the running program, not of the OS: a 32-bit build gives 0 on a
    // 64-bit system too.
    DsMap_TryAddReal(map, "is64bit", sizeof(void*) == 8 ? 1.0 : 0.0);
    return map;
}
