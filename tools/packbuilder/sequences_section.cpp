// The sequence sections: one SEQN sequence each, in order. `sequence NAME { ... }` (the name a
// word, a quoted text, or none). Lines are read in order: `track MODEL NAME` opens a track inside
// the innermost open one (or at the top), `end` closes it; `keyframe`, `message` and `moment` open
// a keyframe of the innermost open track or of the sequence's message or moment list, and `key`
// lines add key records to it, word for word. The syntax is in README.md.
#include "packbuilder/sequences_writer.h"
#include "packbuilder/source.h"
#include "packbuilder/sprites_writer.h"

namespace packbuilder {

namespace {

// Finds the package's SEQN writer or adds one, so that successive sequence sections append to the
// same list.
SequencesWriter& Sequences(Package& package) {
    if (auto* writer = dynamic_cast<SequencesWriter*>(package.FindChunk(TagFromText("SEQN")))) return *writer;
    auto writer = std::make_unique<SequencesWriter>();
    // Taken before the move: moving the unique_ptr empties `writer`, but the object stays where it
    // is and the package owns it.
    SequencesWriter& result = *writer;
    package.AddChunk(std::move(writer));
    return result;
}

// Only the bare word none means no name; a quoted "none" is kept as text.
std::optional<std::string> NameOrNone(const Token& token) {
    if (token.kind == Token::WORD && token.text == "none") return std::nullopt;
    return token.text;
}

// What a `key` line and the curve lines add to.
enum class KeyframeList { NONE, MESSAGE, MOMENT, TRACK };
// KEY stands for the last key of the current keyframe, RESOURCE for the last `owned` resource of
// the innermost track.
enum class CurveTarget { NONE, KEY, RESOURCE };

// Builds one sequence from its lines, fed through Line in source order and closed with Finish.
// Later lines attach to what earlier ones opened, so the parser remembers the open tracks, the
// list that holds the current keyframe and the target for curve lines. An instance serves a single
// sequence; nothing resets it.
class SequenceParser {
public:
    explicit SequenceParser(SourceContext& c) : m_c(c) {}

    bool Line(const std::vector<Token>& line);
    bool Finish(int line);

    SequenceEntry sequence;
    bool spriteOwn = false; // a sprite's own sequence: written in its entry, not in SEQN

private:
    bool Keyframe(const std::vector<Token>& line, std::vector<SequenceKeyframeEntry>* list, KeyframeList kind);
    bool Key(const std::vector<Token>& line);
    bool CurveLine(const std::vector<Token>& line);
    SequenceKeyframeEntry* CurrentKeyframe();
    CurveEntry* CurrentCurve();
    // The output is changed only on success, so a field keeps its default when the number is
    // refused.
    bool Int(const Token& token, const char* what, int32_t* out) {
        int64_t v = 0;
        if (!m_c.Integer(token, INT32_MIN, INT32_MAX, what, &v)) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    bool Float(const Token& token, const char* what, float* out) {
        double v = 0;
        if (!m_c.Real(token, what, &v)) return false;
        *out = static_cast<float>(v);
        return true;
    }

    SourceContext& m_c;
    // Open tracks are held by value and reach the sequence or their parent only at `end`. Pushing
    // or popping may invalidate pointers to the elements.
    std::vector<SequenceTrackEntry> m_open; // the open tracks, innermost last
    // Kept as a kind and not as a pointer, since the keyframe lists and m_open can reallocate;
    // CurrentKeyframe looks the keyframe up afresh.
    KeyframeList m_keyframes = KeyframeList::NONE;
    CurveTarget m_curve = CurveTarget::NONE;
};

// The current keyframe is the last one in the list m_keyframes selects. The result is null when no
// list is selected or the list is empty, and the pointer holds only until that list or m_open
// changes.
SequenceKeyframeEntry* SequenceParser::CurrentKeyframe() {
    std::vector<SequenceKeyframeEntry>* list = nullptr;
    if (m_keyframes == KeyframeList::MESSAGE) list = &sequence.messages;
    if (m_keyframes == KeyframeList::MOMENT) list = &sequence.moments;
    if (m_keyframes == KeyframeList::TRACK && !m_open.empty()) list = &m_open.back().keyframes;
    return list != nullptr && !list->empty() ? &list->back() : nullptr;
}

// Follows m_curve to the last key or last resource and returns its curve, or null if that has
// none. After `owned` with a type other than VTAnimCurve, the target is RESOURCE but the result is
// null, so curve lines are refused.
CurveEntry* SequenceParser::CurrentCurve() {
    if (m_curve == CurveTarget::KEY) {
        SequenceKeyframeEntry* keyframe = CurrentKeyframe();
        if (keyframe != nullptr && !keyframe->keys.empty() && keyframe->keys.back().curve)
            return &*keyframe->keys.back().curve;
    }
    if (m_curve == CurveTarget::RESOURCE && !m_open.empty() && !m_open.back().resources.empty() &&
        m_open.back().resources.back().curve)
        return &*m_open.back().resources.back().curve;
    return nullptr;
}

// Count takes the words after the keyword, while line.size() includes it. `keyframe 0 30 1` sets
// frame 0, length 30 and stretch 1, and leaves disabled at its default. The new keyframe becomes
// current only once it has been appended.
bool SequenceParser::Keyframe(const std::vector<Token>& line, std::vector<SequenceKeyframeEntry>* list,
                              KeyframeList kind) {
    SequenceKeyframeEntry keyframe;
    if (!m_c.Count(line, 2, 4) || !Float(line[1], "the frame", &keyframe.frame) ||
        !Float(line[2], "the length", &keyframe.length))
        return false;
    if (line.size() > 3 && !m_c.U32(line[3], "the stretch flag", &keyframe.stretch)) return false;
    if (line.size() > 4 && !m_c.U32(line[4], "the disabled flag", &keyframe.disabled)) return false;
    list->push_back(keyframe);
    m_keyframes = kind;
    // Ends any curve in progress; otherwise a point line after this one could still reach an owned
    // resource's curve.
    m_curve = CurveTarget::NONE;
    return true;
}

// Each word: a quoted text or none (a text offset), a number with a point or an exponent (a
// float), else an integer (a word of bits).
bool SequenceParser::Key(const std::vector<Token>& line) {
    SequenceKeyframeEntry* keyframe = CurrentKeyframe();
    if (keyframe == nullptr) return m_c.Fail(line[0].line, "a key belongs to a keyframe: keyframe, message or moment first");
    if (!m_c.Count(line, 1, 64)) return false;
    SequenceKeyEntry key;
    for (size_t i = 1; i < line.size(); ++i) {
        const Token& t = line[i];
        SequenceWord word;
        if (t.kind == Token::STRING || t.text == "none") {
            word.kind = SequenceWord::TEXT;
            // Here a quoted text stays text even if it looks like a number: "1.5" in quotes is no
            // float.
            word.text = NameOrNone(t);
        } else if (t.text.find_first_of(".eE") != std::string::npos && t.text.rfind("0x", 0) != 0) {
            // 1.0 and 1e3 are floats and 1 is an integer. The 0x test is needed because a hex word
            // such as 0x1E contains an E.
            word.kind = SequenceWord::REAL;
            if (!Float(t, "a key's float", &word.real)) return false;
        } else {
            uint32_t bits = 0;
            if (!m_c.U32(t, "a key's word", &bits)) return false;
            // Keeps the bit pattern: 0xFFFFFFFF is stored as -1.
            word.integer = static_cast<int32_t>(bits);
        }
        key.words.push_back(word);
    }
    keyframe->keys.push_back(key);
    // The new key has no curve yet, so curve lines need a key_curve first.
    m_curve = CurveTarget::NONE;
    return true;
}

bool SequenceParser::CurveLine(const std::vector<Token>& line) {
    CurveEntry* curve = CurrentCurve();
    if (curve == nullptr) return m_c.Fail(line[0].line, "a curve line belongs to key_curve or owned VTAnimCurve");
    const std::string& key = line[0].text;
    int32_t v = 0;
    // channel and channel_count belong to the curve itself, so they come before the check for an
    // open channel; point_count and point need one.
    if (key == "channel") {
        CurveChannelEntry channel;
        if (!m_c.Count(line, 3, 3) || !Int(line[2], "the type", &channel.type) ||
            !Int(line[3], "the iterations", &channel.iterations))
            return false;
        channel.name = NameOrNone(line[1]);
        curve->channels.push_back(channel);
        return true;
    }
    if (key == "channel_count") {
        if (!m_c.Count(line, 1, 1) || !Int(line[1], "the channel count", &v)) return false;
        // Stored beside the channels and not compared with how many there are.
        curve->channelCount = v;
        return true;
    }
    if (curve->channels.empty()) return m_c.Fail(line[0].line, "a point belongs to a channel: channel first");
    if (key == "point_count") {
        if (!m_c.Count(line, 1, 1) || !Int(line[1], "the point count", &v)) return false;
        curve->channels.back().pointCount = v;
        return true;
    }
    // Trailing numbers may be left out and count as 0: `point 0 1` gives 0, 1, 0, 0, 0, 0.
    float f[6] = {};
    if (!m_c.Count(line, 2, 6)) return false;
    for (size_t i = 1; i < line.size(); ++i)
        if (!Float(line[i], "a point's number", &f[i - 1])) return false;
    curve->channels.back().points.push_back(CurvePointEntry{f[0], f[1], f[2], f[3], f[4], f[5]});
    return true;
}

// Handles one line by its first word. Branches that return directly pass on the result of their
// checks; the others fall through to the final true.
bool SequenceParser::Line(const std::vector<Token>& line) {
    const std::string& key = line[0].text;
    // Points into m_open, so the branches that open or close a track must not use it after their
    // push or pop.
    SequenceTrackEntry* track = m_open.empty() ? nullptr : &m_open.back();
    auto needTrack = [&]() { return track != nullptr || m_c.Fail(line[0].line, key + " belongs to a track: track first"); };
    if (key == "missing") {
        sequence.missing = true;
    } else if (key == "sprite") {
        if (!m_c.Count(line, 0, 0)) return false;
        spriteOwn = true;
    } else if (key == "loopmode") {
        return m_c.Count(line, 1, 1) && Int(line[1], "the loop mode", &sequence.loopmode);
    } else if (key == "speed") {
        return m_c.Count(line, 2, 2) && Float(line[1], "the speed", &sequence.playbackSpeed) &&
               Int(line[2], "the speed's unit", &sequence.playbackSpeedType);
    } else if (key == "length") {
        return m_c.Count(line, 1, 1) && Float(line[1], "the length", &sequence.length);
    } else if (key == "origin") {
        return m_c.Count(line, 2, 2) && Int(line[1], "the origin", &sequence.xorigin) &&
               Int(line[2], "the origin", &sequence.yorigin);
    } else if (key == "volume") {
        return m_c.Count(line, 1, 1) && Float(line[1], "the volume", &sequence.volume);
    } else if (key == "message") {
        return Keyframe(line, &sequence.messages, KeyframeList::MESSAGE);
    } else if (key == "moment") {
        return Keyframe(line, &sequence.moments, KeyframeList::MOMENT);
    } else if (key == "event") {
        int32_t index = 0;
        if (!m_c.Count(line, 2, 2) || !Int(line[1], "the event index", &index)) return false;
        sequence.events.emplace_back(index, NameOrNone(line[2]));
    } else if (key == "track") {
        if (!m_c.Count(line, 2, 2)) return false;
        SequenceTrackEntry opened;
        opened.model = NameOrNone(line[1]);
        opened.name = NameOrNone(line[2]);
        m_open.push_back(opened);
        // The new track has no keyframe, so a key line before its first `keyframe` is refused.
        m_keyframes = KeyframeList::NONE;
        m_curve = CurveTarget::NONE;
    } else if (key == "end") {
        if (!needTrack()) return false;
        // Moved out before the pop destroys it. The stack then decides the new owner: with `track
        // A`, `track B`, `end`, `end`, the first end puts B in A's subTracks and the second puts A
        // in the sequence's tracks.
        SequenceTrackEntry closed = std::move(m_open.back());
        m_open.pop_back();
        (m_open.empty() ? sequence.tracks : m_open.back().subTracks).push_back(std::move(closed));
        // Without this, a key after `end` would land in the parent track's last keyframe. The
        // parent needs a new `keyframe` line before it takes more keys.
        m_keyframes = KeyframeList::NONE;
        m_curve = CurveTarget::NONE;
    } else if (key == "pad") {
        return m_c.Count(line, 1, 1) && m_c.U32(line[1], "the padding", &sequence.pad);
    } else if (key == "subtype" || key == "traits" || key == "interpolation" || key == "creation") {
        if (!needTrack() || !m_c.Count(line, 1, 1)) return false;
        int32_t v = 0;
        if (!Int(line[1], key.c_str(), &v)) return false;
        if (key == "subtype") track->subType = v;
        if (key == "traits") track->traits = v;
        if (key == "interpolation") track->interpolation = v;
        // Read as a signed number, so -1 gives 0xFFFFFFFF and values above INT32_MAX are refused.
        if (key == "creation") track->creation = static_cast<uint32_t>(v);
    } else if (key == "tag") {
        if (!needTrack() || !m_c.Count(line, 1, 2)) return false;
        // Holds one or two words, as many as the line gives.
        std::vector<int32_t> words(line.size() - 1);
        for (size_t i = 1; i < line.size(); ++i)
            if (!Int(line[i], "a tag's word", &words[i - 1])) return false;
        track->tags.push_back(words);
    } else if (key == "owned") {
        if (!needTrack() || !m_c.Count(line, 1, 1)) return false;
        SequenceResourceEntry resource;
        resource.type = NameOrNone(line[1]);
        // An absent type compares unequal, so `owned none` gets no curve.
        if (resource.type == "VTAnimCurve") resource.curve = CurveEntry{};
        track->resources.push_back(resource);
        // m_keyframes is left alone, so a later `key` still goes to the keyframe that was current
        // before.
        m_curve = CurveTarget::RESOURCE;
    } else if (key == "keyframe") {
        return needTrack() && Keyframe(line, &track->keyframes, KeyframeList::TRACK);
    } else if (key == "key") {
        return Key(line);
    } else if (key == "key_curve") {
        SequenceKeyframeEntry* keyframe = CurrentKeyframe();
        if (keyframe == nullptr || keyframe->keys.empty()) return m_c.Fail(line[0].line, "key_curve follows a key");
        // Starts from an empty curve; a second key_curve for the same key discards the first one's
        // channels.
        keyframe->keys.back().curve = CurveEntry{};
        m_curve = CurveTarget::KEY;
    } else if (key == "channel" || key == "point" || key == "point_count" || key == "channel_count") {
        return CurveLine(line);
    } else {
        return m_c.Fail(line[0].line, "unknown sequence field " + key);
    }
    return true;
}

// An open track exists only in m_open and would be lost without this check.
bool SequenceParser::Finish(int line) {
    if (!m_open.empty()) return m_c.Fail(line, "a track is still open: end it");
    return true;
}

// The sequence is built inside the parser and moved into the package only after all lines and
// Finish succeed, so a failed block adds no partial sequence.
bool ParseSequence(const SourceSection& section, SourceContext& c) {
    if (section.args.size() != 1 || !section.hasBlock)
        return c.Fail(section.line, "sequence takes a name and a block: sequence NAME { ... }");
    SequenceParser parser(c);
    parser.sequence.name = NameOrNone(section.args[0]);
    for (const std::vector<Token>& line : section.lines)
        if (!parser.Line(line)) return false;
    if (!parser.Finish(section.line)) return false;
    // `sprite` may stand anywhere in the block, so the destination is chosen once the block is
    // read. A sequence for SEQN may be nameless, but one kept with the sprites may not.
    if (parser.spriteOwn) {
        if (!parser.sequence.name) return c.Fail(section.line, "a sprite's sequence needs a name the sprite can give");
        FindOrAddChunk<SpritesWriter>(c.package, "SPRT").sequences.push_back(std::move(parser.sequence));
        return true;
    }
    Sequences(c.package).sequences.push_back(std::move(parser.sequence));
    return true;
}

// Ties the word `sequence` to ParseSequence during static initialisation; each such section yields
// one sequence.
const SectionRegistration sequencesSection("sequence", ParseSequence);

} // namespace

} // namespace packbuilder
