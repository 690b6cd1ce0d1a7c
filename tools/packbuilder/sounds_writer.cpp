/*
 * Writes the sound data held in AudioAssets as the SOND, AGRP and AUDO chunks and as separate
 * group files. Audio_AssignEntries alone decides which sounds' bytes belong to a group and in what
 * order; the indexes in SOND, the package's AUDO and the group files agree because they are built
 * from it. The writers must therefore point at the same AudioAssets, and the two whose pointer
 * starts out null need it set before Write. The chunk writers emit a table of offsets first and
 * then anchor each record as it is written. MakePcmWav stands apart and builds a WAV in memory.
 */
#include "packbuilder/sounds_writer.h"

#include <algorithm>
#include <cmath>

#include "packbuilder/byte_buffer.h"

namespace packbuilder {

// Appends to entries and takes an index from its current size, so the caller passes an empty
// vector for the count to start at 0. The pointers borrow from assets.sounds, which must not
// change while they are in use. Sounds outside the group also come back as 0, which looks the same
// as a real first place, so a caller must filter by group before using the result.
std::vector<int32_t> Audio_AssignEntries(const AudioAssets& assets, int32_t group,
                                         std::vector<const std::vector<uint8_t>*>* entries) {
    std::vector<int32_t> indexes(assets.sounds.size(), 0);
    for (size_t i = 0; i < assets.sounds.size(); ++i) {
        const SoundEntry& sound = assets.sounds[i];
        // storedIn takes precedence over the sound's own group: with group 0 and storedIn 2, the
        // data is collected for group 2 only.
        if (sound.empty || sound.storedIn.value_or(sound.group) != group) continue;
        if (sound.data) {
            indexes[i] = static_cast<int32_t>(entries->size());
            entries->push_back(&*sound.data);
        }
        // A given index replaces the computed one, but the data has already taken its place. If
        // the second of three sounds with data is given index 7, it reports 7 and the third still
        // gets 2.
        if (sound.audoIndex) indexes[i] = *sound.audoIndex;
    }
    return indexes;
}

uint32_t SoundsWriter::Tag() const { return TagFromText("SOND"); }

void SoundsWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    const std::vector<SoundEntry>& sounds = assets->sounds;
    // Each sound's AUDO index is its place among its own group's entries.
    std::vector<int32_t> indexes(sounds.size(), 0);
    // The distinct storage groups in the order they are first met. A non-empty sound has exactly
    // one, so its index is filled in once.
    std::vector<int32_t> groups;
    for (const SoundEntry& sound : sounds)
        if (!sound.empty && std::find(groups.begin(), groups.end(), sound.storedIn.value_or(sound.group)) == groups.end())
            groups.push_back(sound.storedIn.value_or(sound.group));
    for (int32_t group : groups) {
        std::vector<const std::vector<uint8_t>*> entries;
        std::vector<int32_t> assigned = Audio_AssignEntries(*assets, group, &entries);
        // assigned holds 0 for sounds of other groups, so copying it whole would wipe the indexes
        // of groups already handled.
        for (size_t i = 0; i < sounds.size(); ++i)
            if (!sounds[i].empty && sounds[i].storedIn.value_or(sounds[i].group) == group) indexes[i] = assigned[i];
    }
    out.body.U32(static_cast<uint32_t>(sounds.size()));
    std::vector<AnchorId> records;
    // The offset table comes before the records. An empty slot gets a literal 0 there, and a
    // placeholder in records keeps that list parallel to sounds.
    for (const SoundEntry& sound : sounds) {
        records.push_back(sound.empty ? 0 : context.NewAnchor());
        if (sound.empty) out.body.U32(0);
        else out.Offset(records.back());
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
        const SoundEntry& sound = sounds[i];
        if (sound.empty) continue;
        out.Anchor(records[i]);
        out.OptionalText(sound.name);
        out.body.I32(sound.kind);
        out.body.U32(0);
        out.OptionalText(sound.fileName);
        out.body.U32(0);
        out.body.F32(sound.volume);
        out.body.U32(0);
        // The group written is the sound's own, even when storedIn sends the data elsewhere; the
        // index after it counts within the storage group.
        out.body.I32(sound.group);
        out.body.I32(indexes[i]);
    }
}

// Group 0 is left out because AudioDataWriter puts its data in the package itself.
std::vector<std::pair<int32_t, std::vector<uint8_t>>> SoundsWriter::GroupFiles() const {
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> files;
    std::vector<int32_t> groups;
    for (const SoundEntry& sound : assets->sounds)
        if (!sound.empty && sound.storedIn.value_or(sound.group) != 0 &&
            std::find(groups.begin(), groups.end(), sound.storedIn.value_or(sound.group)) == groups.end())
            groups.push_back(sound.storedIn.value_or(sound.group));
    for (int32_t group : groups) {
        std::vector<const std::vector<uint8_t>*> entries;
        // Only the order of the data matters here, so the returned indexes, and with them a given
        // audoIndex, have no effect on the file.
        Audio_AssignEntries(*assets, group, &entries);
        if (entries.empty()) continue;
        ByteBuffer body;
        body.U32(static_cast<uint32_t>(entries.size()));
        // Offsets count from the start of the file: 16 bytes of FORM and AUDO headers, the entry
        // count, then 4 bytes per entry. With two entries, the first starts at 28; if it holds 5
        // bytes it ends at 37, and the second starts at 40. This sum must stay in step with the
        // writing loop below.
        uint32_t at = 16 + 4 + 4 * static_cast<uint32_t>(entries.size());
        for (const std::vector<uint8_t>* entry : entries) {
            body.U32(at);
            at += 4 + static_cast<uint32_t>(entry->size());
            at = (at + 3) & ~3u;
        }
        for (const std::vector<uint8_t>* entry : entries) {
            body.U32(static_cast<uint32_t>(entry->size()));
            body.Bytes(entry->data(), entry->size());
            body.AlignTo(4);
        }
        ByteBuffer file;
        file.Bytes("FORM", 4);
        // The FORM length covers the AUDO tag and length, 8 bytes, as well as the body.
        file.U32(static_cast<uint32_t>(8 + body.Size()));
        file.Bytes("AUDO", 4);
        file.U32(static_cast<uint32_t>(body.Size()));
        file.Bytes(body.Data().data(), body.Size());
        files.emplace_back(group, file.Data());
    }
    return files;
}

uint32_t AudioGroupsWriter::Tag() const { return TagFromText("AGRP"); }

void AudioGroupsWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    out.body.U32(static_cast<uint32_t>(assets->groups.size()));
    std::vector<AnchorId> records;
    for (size_t i = 0; i < assets->groups.size(); ++i) {
        records.push_back(context.NewAnchor());
        out.Offset(records.back());
    }
    for (size_t i = 0; i < assets->groups.size(); ++i) {
        out.Anchor(records[i]);
        out.OptionalText(assets->groups[i]);
    }
}

uint32_t AudioDataWriter::Tag() const { return TagFromText("AUDO"); }

void AudioDataWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    std::vector<const std::vector<uint8_t>*> entries;
    Audio_AssignEntries(*assets, 0, &entries);
    out.body.U32(static_cast<uint32_t>(entries.size()));
    std::vector<AnchorId> records;
    for (size_t i = 0; i < entries.size(); ++i) {
        records.push_back(context.NewAnchor());
        out.Offset(records.back());
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        // Aligning has to come before the anchor, or the offset would point at the padding instead
        // of the length word.
        out.body.AlignTo(4);
        out.Anchor(records[i]);
        out.body.U32(static_cast<uint32_t>(entries[i]->size()));
        out.body.Bytes(entries[i]->data(), entries[i]->size());
    }
}

// Callers pass 8 or 16 for bits, since anything but 8 is written as 16-bit samples. An amplitude
// of 1 already reaches the largest sample, so larger values do not fit.
std::vector<uint8_t> MakePcmWav(int32_t rate, int32_t channels, int32_t bits, int32_t frames, double period,
                                double amplitude) {
    ByteBuffer samples;
    for (int32_t i = 0; i < frames; ++i) {
        // A period of 0 or less gives silence and avoids the division. With period 4 and amplitude
        // 1 the 16-bit samples run 0, 32767, 0, -32767.
        const double value = period > 0.0 ? amplitude * std::sin(2.0 * M_PI * i / period) : 0.0;
        for (int32_t c = 0; c < channels; ++c) {
            if (bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128, so full amplitude spans 1 to
                // 255.
                const uint8_t byte = static_cast<uint8_t>(std::lround(128.0 + value * 127.0));
                samples.Bytes(&byte, 1);
            } else {
                samples.U16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * 32767.0))));
            }
        }
    }
    ByteBuffer wav;
    wav.Bytes("RIFF", 4);
    // 36 is the "WAVE" tag (4), the whole fmt chunk (8 + 16) and the data chunk's header (8).
    wav.U32(static_cast<uint32_t>(36 + samples.Size()));
    wav.Bytes("WAVE", 4);
    wav.Bytes("fmt ", 4);
    wav.U32(16);
    wav.U16(1);
    wav.U16(static_cast<uint16_t>(channels));
    wav.U32(static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame: 44100 Hz, 2 channels and 16 bits give 176400 and 4.
    wav.U32(static_cast<uint32_t>(rate * channels * bits / 8));
    wav.U16(static_cast<uint16_t>(channels * bits / 8));
    wav.U16(static_cast<uint16_t>(bits));
    wav.Bytes("data", 4);
    wav.U32(static_cast<uint32_t>(samples.Size()));
    wav.Bytes(samples.Data().data(), samples.Size());
    return wav.Data();
}

} // namespace packbuilder
