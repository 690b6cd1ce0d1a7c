#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"
#include "packbuilder/curves_writer.h"

namespace packbuilder {

// SEQN: a word (0), the sequence count and one package offset per sequence (0 for a sequence
// marked missing); each record is written back to back as the reader walks it (see README.md).

// One word of a key record: an integer, a float or a text's offset (absent: 0).
struct SequenceWord {
    enum Kind { INTEGER, REAL, TEXT } kind = INTEGER;
    int32_t integer = 0;
    float real = 0;
    std::optional<std::string> text;
};

struct SequenceKeyEntry {
    std::vector<SequenceWord> words;      // the channel first
    std::optional<CurveEntry> curve;      // an embedded curve record written after the words
};

struct SequenceKeyframeEntry {
    float frame = 0, length = 0;
    uint32_t stretch = 0, disabled = 0;
    std::vector<SequenceKeyEntry> keys;
};

struct SequenceResourceEntry {
    std::optional<std::string> type;     // "VTAnimCurve" is followed by its curve
    std::optional<CurveEntry> curve;
};

struct SequenceTrackEntry {
    std::optional<std::string> model;    // the whole text, prefix included
    std::optional<std::string> name;
    int32_t subType = 0, traits = 0;
    uint32_t creation = 0;
    std::vector<std::vector<int32_t>> tags; // each written as its words
    std::vector<SequenceResourceEntry> resources;
    std::vector<SequenceTrackEntry> subTracks;
    int32_t interpolation = 0;
    std::vector<SequenceKeyframeEntry> keyframes;

    bool HasKeySection() const;
    bool HasInterpolation() const;
};

struct SequenceEntry {
    bool missing = false; // offset 0 in the chunk
    uint32_t pad = 0;     // bytes before the record, which may leave it off a word
    std::optional<std::string> name;
    int32_t loopmode = 0;
    float playbackSpeed = 30;
    int32_t playbackSpeedType = 0;
    float length = 0;
    int32_t xorigin = 0, yorigin = 0;
    float volume = 1;
    std::vector<SequenceKeyframeEntry> messages;
    std::vector<SequenceTrackEntry> tracks;
    std::vector<std::pair<int32_t, std::optional<std::string>>> events;
    std::vector<SequenceKeyframeEntry> moments;
};

// One sequence record, from its name to its moment keyframes: in SEQN, and in the sequence block of
// a sprite's entry.
void WriteSequenceRecord(ChunkOutput& out, const SequenceEntry& sequence);

class SequencesWriter : public ChunkWriter {
public:
    std::vector<SequenceEntry> sequences;

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
