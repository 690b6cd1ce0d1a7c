/*
 * Turns sequences into one chunk body: a table of offsets, then the records they point to. Write
 * emits the table from freshly made anchors, then places each anchor just before
 * WriteSequenceRecord streams that record. A record is a plain run of fields, so the order of the
 * calls is the format. Tracks nest by recursion, and a track's model text decides which trailing
 * fields it gets.
 */
#include "packbuilder/sequences_writer.h"

#include "packbuilder/package.h"

namespace packbuilder {

namespace {

// The model after its two prefix characters.
std::string ModelOf(const std::optional<std::string>& model) {
    // An absent text, or one of two characters or fewer, gives an empty string. That matches none
    // of the names tested below, so such a track has a key section but no interpolation.
    return model && model->size() > 2 ? model->substr(2) : std::string();
}

void WriteKeyframes(ChunkOutput& out, const std::vector<SequenceKeyframeEntry>& keyframes) {
    out.body.I32(static_cast<int32_t>(keyframes.size()));
    for (const SequenceKeyframeEntry& keyframe : keyframes) {
        out.body.F32(keyframe.frame);
        out.body.F32(keyframe.length);
        out.body.U32(keyframe.stretch);
        out.body.U32(keyframe.disabled);
        out.body.I32(static_cast<int32_t>(keyframe.keys.size()));
        for (const SequenceKeyEntry& key : keyframe.keys) {
            // Neither the number of words nor their kinds are written, and the curve has no flag,
            // so an entry must already hold exactly what the reader expects here.
            for (const SequenceWord& word : key.words) {
                if (word.kind == SequenceWord::REAL)
                    out.body.F32(word.real);
                else if (word.kind == SequenceWord::TEXT)
                    out.OptionalText(word.text);
                else
                    out.body.I32(word.integer);
            }
            if (key.curve) WriteCurveBody(out, *key.curve);
        }
    }
}

void WriteTrack(ChunkOutput& out, const SequenceTrackEntry& track) {
    out.OptionalText(track.model);
    out.OptionalText(track.name);
    out.body.I32(track.subType);
    out.body.I32(track.traits);
    out.body.U32(track.creation);
    out.body.I32(static_cast<int32_t>(track.tags.size()));
    out.body.I32(static_cast<int32_t>(track.resources.size()));
    out.body.I32(static_cast<int32_t>(track.subTracks.size()));
    for (const std::vector<int32_t>& tag : track.tags)
        for (int32_t word : tag) out.body.I32(word);
    for (const SequenceResourceEntry& resource : track.resources) {
        out.OptionalText(resource.type);
        if (resource.curve) WriteCurveBody(out, *resource.curve);
    }
    for (const SequenceTrackEntry& sub : track.subTracks) WriteTrack(out, sub);
    // Interpolation and keyframes set on such a track are dropped. The return follows the
    // sub-tracks, so a group still writes its children.
    if (!track.HasKeySection()) return;
    // Chunk bodies start on a word, so the body's alignment is the file's.
    out.body.AlignTo(4);
    if (track.HasInterpolation()) out.body.I32(track.interpolation);
    WriteKeyframes(out, track.keyframes);
}

} // namespace

bool SequenceTrackEntry::HasKeySection() const {
    const std::string model = ModelOf(this->model);
    return model != "ClipMaskTrack" && model != "ClipMask_Mask" && model != "ClipMask_Subject" && model != "GroupTrack";
}

bool SequenceTrackEntry::HasInterpolation() const {
    const std::string model = ModelOf(this->model);
    return model == "RealTrack" || model == "ColourTrack";
}

void WriteSequenceRecord(ChunkOutput& out, const SequenceEntry& s) {
    out.OptionalText(s.name);
    out.body.I32(s.loopmode);
    out.body.F32(s.playbackSpeed);
    out.body.I32(s.playbackSpeedType);
    out.body.F32(s.length);
    out.body.I32(s.xorigin);
    out.body.I32(s.yorigin);
    out.body.F32(s.volume);
    WriteKeyframes(out, s.messages);
    out.body.I32(static_cast<int32_t>(s.tracks.size()));
    for (const SequenceTrackEntry& track : s.tracks) WriteTrack(out, track);
    out.body.I32(static_cast<int32_t>(s.events.size()));
    for (const auto& [index, name] : s.events) {
        out.body.I32(index);
        out.OptionalText(name);
    }
    WriteKeyframes(out, s.moments);
}

uint32_t SequencesWriter::Tag() const { return TagFromText("SEQN"); }

void SequencesWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    out.body.U32(0);
    out.body.U32(static_cast<uint32_t>(sequences.size()));
    std::vector<AnchorId> records;
    for (const SequenceEntry& sequence : sequences) {
        // A missing sequence takes an anchor too, never placed or referenced, so that records[i]
        // stays matched to sequences[i].
        records.push_back(context.NewAnchor());
        if (sequence.missing)
            out.body.U32(0);
        else
            out.Offset(records.back());
    }
    for (size_t i = 0; i < sequences.size(); ++i) {
        const SequenceEntry& s = sequences[i];
        if (s.missing) continue;
        // The padding precedes the anchor, so the offset points at the record itself. With one
        // sequence the table ends at byte 12, and a pad of 2 starts the record at 14.
        out.body.Zeros(s.pad);
        out.Anchor(records[i]);
        WriteSequenceRecord(out, s);
    }
}

} // namespace packbuilder
