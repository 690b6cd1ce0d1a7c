#pragma once

#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// The header chunk. Its layout follows the version exactly as the engine reads it. The
// defaults make a package that runs at once: built without debugging (so that no run waits for
// a debugger), of the newer format with a game speed (so that a run without rooms does not
// spin), version 16.
struct Gen8Header {
    std::string tag = "GEN8"; // GEN7 and GENL carry the same layout
    uint8_t debugDisabled = 1;
    uint8_t version = 16;
    std::optional<std::string> fileName = std::string("game");
    std::optional<std::string> configName; // absent reads as "Default"
    std::optional<std::string> gameName = std::string("Game");
    std::optional<std::string> displayName = std::string("Game"); // version 10 on
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId[5] = {};
    uint32_t format = 2; // version 8 on: 2 or more marks the newer package format
    uint32_t windowWidth = 640;
    uint32_t windowHeight = 480;
    uint32_t infoFlags = 0;
    uint32_t word72 = 0;
    uint8_t bytes76[16] = {};
    uint64_t rollbackValue = 0;
    uint64_t word104 = 0;                // version 11 on
    uint64_t featureFlags = 0;           // version 12 on
    uint32_t word120 = 0;                // version 13 on
    uint32_t debuggerPort = 6502;        // version 14 on
    std::vector<uint32_t> rooms;         // the room order
    float gameSpeed = 60.0f;             // version 14 on, newer format only
};

class Gen8Writer : public ChunkWriter {
public:
    Gen8Header header;

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

// Whether a header of this version and format word stores the game speed.
bool Gen8_WritesGameSpeed(const Gen8Header& header);

} // namespace packbuilder
