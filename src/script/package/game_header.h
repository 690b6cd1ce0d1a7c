/*
 * Declares the header values shared through one global object, with the defaults that hold until
 * something overwrites them. GameHeader_Reset brings all of these defaults back at once.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Info flag bits that the engine reads.
enum Gen8InfoFlag : uint32_t {
    INFO_FULL_SCREEN = 0x1,
    INFO_KEEP_ASPECT = 0x10,
    INFO_SHOW_CURSOR = 0x20,
    INFO_RESIZABLE = 0x40,
    INFO_NO_EXTERNAL_CALLS = 0x1000,
    INFO_ROAMING_SAVE_AREA = 0x2000,
    INFO_BORDERLESS = 0x4000,
    INFO_SPLASH = 0x10000,
};

// What the engine keeps from the header.
struct GameHeader {
    uint8_t* body = nullptr;
    uint32_t length = 0;
    uint8_t noDebugFlag = 0;
    uint8_t headerVersion = 0;
    // Not owned: a reset drops the pointer and frees nothing.
    const char* fileName = nullptr; // in place, shown by the debug overlay
    std::string configName = "Default";
    std::string gameName;
    std::string displayName = "Made with Vantaro";
    uint32_t gameId[5] = {};
    uint32_t lastInstanceId = 0;
    uint32_t lastTileId = 0;
    uint32_t windowWidth = 800;
    uint32_t windowHeight = 480;
    uint32_t windowWidth2 = 800; // the second pair of window-size values
    uint32_t windowHeight2 = 480;
    // The default 2 sets none of the bits named in Gen8InfoFlag.
    uint32_t infoFlags = 2;
    bool noExternalCalls = false;
    bool roamingSaveArea = false;
    bool newerFormat = false;
    bool newCodeLayout = false;
    // Every bit is set by default, so a test of any single flag succeeds until the value is
    // replaced.
    uint64_t featureFlags = ~0ull;
    uint32_t debuggerPort = 6502;
    uint32_t word72 = 0;
    uint8_t bytes76[16] = {};
    uint64_t rollbackValue = 0;
    uint64_t word104 = 0;
    uint32_t word120 = 0;
    std::vector<uint32_t> roomOrder;
    // Tells an unset speed from a stored 0.0, which gameSpeed's default alone cannot do.
    bool hasGameSpeed = false;
    double gameSpeed = 0.0;
};

extern GameHeader g_GameHeader;

void GameHeader_Reset();
