#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// SOND, AGRP and AUDO, and the audio-group files "audiogroup%d.dat" written beside the package.
// A sound slot names its data (the encoded bytes, RIFF WAV or any bytes at all) and its group; the
// package's AUDO holds the data of group 0, each group file the data of its group, each in sound
// order, and a sound's AUDO index is its place there unless it is given.
struct SoundEntry {
    bool empty = false;
    std::optional<std::string> name; // absent: name offset 0
    std::optional<std::string> fileName;
    int32_t kind = 0;
    float volume = 1.0F;
    int32_t group = 0;
    std::optional<int32_t> audoIndex;
    std::optional<int32_t> storedIn; // the group whose AUDO holds the data; absent: its own
    std::optional<std::vector<uint8_t>> data; // absent: no AUDO entry
};

struct AudioAssets {
    std::vector<SoundEntry> sounds;
    std::vector<std::optional<std::string>> groups; // AGRP entries; absent: name offset 0
};

// The sounds' AUDO indexes, and per group the data of its entries in order.
std::vector<int32_t> Audio_AssignEntries(const AudioAssets& assets, int32_t group,
                                         std::vector<const std::vector<uint8_t>*>* entries);

class SoundsWriter : public ChunkWriter {
public:
    std::shared_ptr<AudioAssets> assets = std::make_shared<AudioAssets>();
    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
    // The group files (group index, bytes) of every group other than 0 that has data.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> GroupFiles() const;
};

class AudioGroupsWriter : public ChunkWriter {
public:
    std::shared_ptr<AudioAssets> assets;
    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

class AudioDataWriter : public ChunkWriter {
public:
    std::shared_ptr<AudioAssets> assets;
    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

// A PCM RIFF WAV of `frames` frames: a sine of `period` frames and `amplitude` (of the largest
// sample) on every channel, or silence with an amplitude of 0.
std::vector<uint8_t> MakePcmWav(int32_t rate, int32_t channels, int32_t bits, int32_t frames, double period,
                                double amplitude);

} // namespace packbuilder
