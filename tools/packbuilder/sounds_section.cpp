// The sound sections. `sound NAME { ... }` adds a SOND slot (the name a word, a quoted text, or
// none) and `sound empty` an empty one; the first sound adds SOND and, after it, the package's
// AUDO. Lines: `kind K`, `volume V`, `group G`, `file "NAME"`, `audo N` (the AUDO index written,
// for damage), `stored_in G` (the group whose AUDO holds the data, its own by default), `wav RATE CHANNELS BITS FRAMES [PERIOD AMPLITUDE]` (a PCM WAV of a sine, or of
// silence without a period, as the sound's data), `data "FILE"` (a WAV or Ogg Vorbis file beside
// the source) and `bytes 0xHH...` (the data as given).
// `audio_group NAME` adds an AGRP entry (the first is group 0).
#include "packbuilder/ogg_vorbis.h"
#include "packbuilder/package.h"
#include "packbuilder/sounds_writer.h"
#include "packbuilder/source.h"
#include "packbuilder/source_files.h"

namespace packbuilder {

namespace {

std::shared_ptr<AudioAssets> Assets(Package& package) {
    SoundsWriter& sounds = FindOrAddChunk<SoundsWriter>(package, "SOND");
    if (package.FindChunk(TagFromText("AUDO")) == nullptr) {
        auto data = std::make_unique<AudioDataWriter>();
        data->assets = sounds.assets;
        package.AddChunk(std::move(data));
    }
    return sounds.assets;
}

bool ReadWav(const std::vector<Token>& line, SourceContext& c, std::vector<uint8_t>* data) {
    int64_t rate = 0, channels = 0, bits = 0, frames = 0;
    double period = 0, amplitude = 0;
    if (!c.Count(line, 4, 6) || !c.Integer(line[1], 1, 1000000, "the rate", &rate) ||
        !c.Integer(line[2], 1, 8, "the channel count", &channels) ||
        !c.Integer(line[3], 8, 16, "the bits", &bits) || !c.Integer(line[4], 0, 100000000, "the frames", &frames))
        return false;
    if (bits != 8 && bits != 16) return c.Fail(line[3].line, "a wav has 8 or 16 bits");
    if (line.size() == 7 && (!c.Real(line[5], "the period", &period) || !c.Real(line[6], "the amplitude", &amplitude)))
        return false;
    if (line.size() == 6) return c.Fail(line[5].line, "a wav's period needs its amplitude");
    *data = MakePcmWav(static_cast<int32_t>(rate), static_cast<int32_t>(channels), static_cast<int32_t>(bits),
                       static_cast<int32_t>(frames), period, amplitude);
    return true;
}

bool ReadOgg(const std::vector<Token>& line, SourceContext& c, std::vector<uint8_t>* data) {
    int64_t rate = 0, channels = 0, frames = 0;
    double period = 0, amplitude = 0;
    if (!c.Count(line, 5, 5) || !c.Integer(line[1], 8000, 192000, "the rate", &rate) ||
        !c.Integer(line[2], 1, 8, "the channel count", &channels) ||
        !c.Integer(line[3], 1, 100000000, "the frames", &frames) || !c.Real(line[4], "the period", &period) ||
        !c.Real(line[5], "the amplitude", &amplitude))
        return false;
    *data = MakeOggVorbis(static_cast<int32_t>(rate), static_cast<int32_t>(channels), static_cast<int32_t>(frames), period,
                          amplitude);
    if (data->empty()) return c.Fail(line[0].line, "the Vorbis encoder refused this rate and channel count");
    return true;
}

bool ParseSound(const SourceSection& section, SourceContext& c) {
    std::shared_ptr<AudioAssets> assets = Assets(c.package);
    if (section.args.size() != 1) return c.Fail(section.line, "sound takes a name (or empty): sound NAME { ... }");
    const Token& name = section.args[0];
    SoundEntry s;
    if (name.kind == Token::WORD && name.text == "empty") {
        if (section.hasBlock) return c.Fail(section.line, "an empty slot takes no block");
        s.empty = true;
        assets->sounds.push_back(s);
        return true;
    }
    if (!(name.kind == Token::WORD && name.text == "none")) s.name = name.text;
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        int64_t v = 0;
        double real = 0;
        bool ok = true;
        if (key == "kind") {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], INT32_MIN, INT32_MAX, "the kind", &v);
            s.kind = static_cast<int32_t>(v);
        } else if (key == "volume") {
            ok = c.Count(line, 1, 1) && c.Real(line[1], "the volume", &real);
            s.volume = static_cast<float>(real);
        } else if (key == "group") {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], INT32_MIN, INT32_MAX, "the group", &v);
            s.group = static_cast<int32_t>(v);
        } else if (key == "audo") {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], INT32_MIN, INT32_MAX, "the AUDO index", &v);
            s.audoIndex = static_cast<int32_t>(v);
        } else if (key == "stored_in") {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], INT32_MIN, INT32_MAX, "the storing group", &v);
            s.storedIn = static_cast<int32_t>(v);
        } else if (key == "file") {
            ok = c.Count(line, 1, 1) && c.OptionalText(line[1], "the file name", &s.fileName);
        } else if (key == "wav") {
            std::vector<uint8_t> data;
            ok = ReadWav(line, c, &data);
            s.data = std::move(data);
        } else if (key == "ogg") {
            std::vector<uint8_t> data;
            ok = ReadOgg(line, c, &data);
            s.data = std::move(data);
        } else if (key == "data") {
            // A WAV or Ogg Vorbis file beside the source, as the sound's data.
            std::vector<uint8_t> data;
            std::string reason;
            ok = c.Count(line, 1, 1) && ReadFileBesideSource(c, line[1], &data);
            if (ok && !CheckSoundFile(data, &reason)) return c.Fail(line[1].line, line[1].text + ": " + reason);
            s.data = std::move(data);
        } else if (key == "bytes") {
            std::vector<uint8_t> data;
            for (size_t i = 1; ok && i < line.size(); ++i) {
                ok = c.Integer(line[i], 0, 255, "a byte", &v);
                data.push_back(static_cast<uint8_t>(v));
            }
            s.data = std::move(data);
        } else {
            return c.Fail(line[0].line, "unknown sound field " + key);
        }
        if (!ok) return false;
    }
    assets->sounds.push_back(std::move(s));
    return true;
}

bool ParseAudioGroup(const SourceSection& section, SourceContext& c) {
    if (section.args.size() != 1 || section.hasBlock)
        return c.Fail(section.line, "audio_group takes a name: audio_group NAME");
    SoundsWriter& sounds = FindOrAddChunk<SoundsWriter>(c.package, "SOND");
    if (c.package.FindChunk(TagFromText("AGRP")) == nullptr) {
        auto groups = std::make_unique<AudioGroupsWriter>();
        groups->assets = sounds.assets;
        c.package.AddChunk(std::move(groups));
    }
    const Token& name = section.args[0];
    if (name.kind == Token::WORD && name.text == "none") sounds.assets->groups.emplace_back();
    else sounds.assets->groups.emplace_back(name.text);
    return true;
}

const SectionRegistration soundSection("sound", ParseSound);
const SectionRegistration audioGroupSection("audio_group", ParseAudioGroup);

} // namespace

} // namespace packbuilder
