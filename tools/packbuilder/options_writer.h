#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// OPTN: the game's options. The newer layout is {-1, layout number, flag word, 0, value A, window
// colour, 12 zero bytes, value B, value C, 8 zero bytes, text, value D, constant count,
// constants}; the older one writes one i32 per option at its fixed offset (the flag word's bits
// spread over their fields) and its constants from offset 140. A constant is {name, value} text
// offsets (`none` for a zero offset).
// The engine's defaults: show cursor, Alt+Enter, bits 10 to 14, 16 and 18, copy-on-write.
inline constexpr uint32_t kEngineOptionFlags = 0x20057E10u;
// What a package made by the game's tools carries: the engine's defaults with the audio engine on
// (bit 2), which a package without an `optn` section gets, so that its sounds play.
inline constexpr uint32_t kPackageOptionFlags = kEngineOptionFlags | 0x4u;

struct OptionsSource {
    bool newerLayout = true;
    int32_t layoutNumber = 2;
    uint32_t flags = kEngineOptionFlags;
    int32_t valueA = 100;
    int32_t valueB = 0;
    int32_t valueC = 0;
    int32_t valueD = 255;
    uint32_t windowColour = 0xFFFFFF;
    std::optional<std::string> text;
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> constants;
};

class OptionsWriter : public ChunkWriter {
public:
    OptionsSource options;

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
