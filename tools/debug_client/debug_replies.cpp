/*
 * Decodes the engine's replies into a map of the game's code and a picture of its current state.
 * All parsing of replies goes through `ReplyReader`, which on a read past the end clears its ok
 * flag, moves to the end and yields zeros or empty text. Parsers can therefore read straight on
 * and check `Ok` once at the end, while their loops test it so that a broken count cannot keep
 * them running. `ReadGameData` has to come before `ReadDebugSymbols`: it resets the whole map,
 * line positions included. Names, addresses and lines are then looked up in that map.
 */
#include "debug_client/debug_replies.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace debugclient {

namespace {

// A section's tag as the game data writes it: the four characters, the first the most significant.
constexpr uint32_t SectionTag(const char (&text)[5]) {
    // "CODE" gives 0x434F4445. Words are read little-endian, so in the reply's bytes the tag
    // stands reversed, with 'E' first. The step through `uint8_t` keeps a negative `char` from
    // spreading its sign into the upper bits.
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

// The code index that stands for no code at all, for instance of a script or room without any.
constexpr uint32_t kNoCode = 0xFFFFFFFFu;
// The text the engine gives as the value of an expression it could not run.
constexpr char kUnableToEvaluate[] = "Unable to evaluate";
// As a value's kind it is shown as "unset"; in the place of an instance id it means there is none.
constexpr uint32_t kUnsetKind = 0x00FFFFFFu;
// A kind word with any of these bits set has no payload after it.
constexpr uint32_t kKindMarks = 0x0F000000u;
// A value's kind word without the flags above its kind and marks.
constexpr uint32_t kKindBits = 0x0FFFFFFFu;
// Each object in the game data has this many event lists, one after the other, empty ones included
// as a count of 0.
constexpr int kEventTypes = 15;
// Replies start with the magic, the length and the command word.
constexpr size_t kBodyStart = 12;

// The next word is the tag of the section the game data has next.
bool Section(ReplyReader& reader, uint32_t tag, const char* name, std::string* error) {
    // The word is consumed whether it matches or not. A reply that ends here yields 0, which is no
    // tag, so it is reported as a missing section.
    if (reader.U32() == tag) return true;
    *error = std::string("the game data has no ") + name + " section where it belongs";
    return false;
}

// Whole numbers below 1e15 are written without a point or exponent, so an id stays readable:
// 100001 and not 1.00001e+05. Others get 17 digits, enough to tell any two doubles apart, which
// makes 0.1 appear as 0.10000000000000001.
std::string Number(double value) {
    char text[40];
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%.17g", value);
    }
    return text;
}

// A call level's self or other: an instance id, or -1 and the struct's value, or the unset word.
int32_t ReadSelf(ReplyReader& reader) {
    const int32_t self = reader.S32();
    // The struct's value has to be read even though it is dropped, or all later fields would be
    // taken from the wrong place. A struct and an unset self both come out as -1.
    if (self == -1) ReadValue(reader);
    return static_cast<uint32_t>(self) == kUnsetKind ? -1 : self;
}

// Values differ in length by kind, so the only way past them is to decode each one.
void SkipValues(ReplyReader& reader, uint32_t count) {
    for (uint32_t i = 0; i < count && reader.Ok(); ++i) ReadValue(reader);
}

// A variable list: its count, then per variable its id and value.
void SkipVariableList(ReplyReader& reader) {
    const uint32_t count = reader.U32();
    for (uint32_t i = 0; i < count && reader.Ok(); ++i) {
        reader.U32();
        ReadValue(reader);
    }
}

// Reads one caller in the order sent: address, position, self, other, a counted row of values and
// a variable list. Only the first three are kept, but the rest must be consumed for the next frame
// to start in the right place.
FrameRecord ReadFrame(ReplyReader& reader) {
    FrameRecord frame;
    frame.address = reader.U64();
    frame.pc = reader.U32();
    frame.self = ReadSelf(reader);
    ReadSelf(reader);
    SkipValues(reader, reader.U32());
    SkipVariableList(reader);
    return frame;
}

// A reply cut inside the list can leave a last pair made of zeros; `ReadDetails` refuses such a
// reply as a whole.
void ReadInstances(ReplyReader& reader, GameDetails* details) {
    const uint32_t count = reader.U32();
    for (uint32_t i = 0; i < count && reader.Ok(); ++i) {
        const int32_t id = reader.S32();
        const int32_t object = reader.S32();
        details->instances.emplace_back(id, object);
    }
}

// A file's little-endian word at an offset, 0 past its end.
uint32_t FileWord(const uint8_t* file, size_t size, uint64_t at) {
    // `at` is 64 bits wide so that a sum of 32-bit offsets from the file does not wrap around and
    // pass this test. Callers take the 0 for "absent".
    if (at + 4 > size) return 0;
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(file[at + i]) << (8 * i);
    return word;
}

// The line of each code point where a newline ends a line: the line of code point p is one more
// than the newlines before it.
std::vector<int32_t> LineStarts(const char* text, size_t length) {
    // "a\nb\n" gives 1 and 3. Positions count code points and not bytes, so a two-byte letter
    // before a newline moves it by one.
    std::vector<int32_t> newlines; // code point index of each newline
    int32_t point = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if ((byte & 0xC0) == 0x80) continue; // a continuation byte belongs to the code point before
        if (byte == '\n') newlines.push_back(point);
        ++point;
    }
    return newlines;
}

int32_t LineAtPoint(const std::vector<int32_t>& newlines, int32_t point) {
    int32_t line = 1;
    for (const int32_t at : newlines) {
        if (at >= point) break;
        ++line;
    }
    return line;
}

} // namespace

std::string Hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    return text;
}

uint32_t ReplyReader::U32() {
    if (m_at + 4 > m_bytes.size()) {
        m_ok = false;
        // Moving to the end makes the next reads fail as well, so no later field is decoded from
        // the leftover bytes.
        m_at = m_bytes.size();
        return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(m_bytes[m_at + i]) << (8 * i);
    m_at += 4;
    return value;
}

uint64_t ReplyReader::U64() {
    // The low half is read in a statement of its own, because the order of two reads inside one
    // expression is not fixed.
    const uint64_t low = U32();
    return low | static_cast<uint64_t>(U32()) << 32;
}

double ReplyReader::F64() {
    const uint64_t bits = U64();
    double value = 0;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string ReplyReader::Text() {
    const uint32_t size = U32();
    // Compared with what is left and not with a sum, which a huge length could wrap around.
    if (size > m_bytes.size() - m_at) {
        m_ok = false;
        m_at = m_bytes.size();
        return {};
    }
    std::string text(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at),
                     m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at + size));
    m_at += size;
    // The length counts the closing zero: "ab" is sent with length 3 and comes out with two
    // characters.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Skipping 0 bytes at the very end is fine; one byte too many fails like a short read.
void ReplyReader::Skip(size_t count) {
    if (count > m_bytes.size() - m_at) {
        m_ok = false;
        m_at = m_bytes.size();
        return;
    }
    m_at += count;
}

// The kind decides how many bytes follow, and exactly these must be consumed, or the rest of the
// reply is read out of step. The kind is kept whole, flags included.
WireValue ReadValue(ReplyReader& reader) {
    WireValue value;
    value.kind = reader.U32();
    // Returned before any payload is read; number, text and bits keep their initial values.
    if ((value.kind & kKindMarks) != 0) return value;
    switch (value.kind & kKindBits) {
    case 0:  // number
    case 13: // bool
        value.number = reader.F64();
        break;
    case 1: // string
        value.text = reader.Text();
        break;
    case 2:  // array
    case 3:  // pointer
    case 10: // int64
    case 15: // reference
        value.bits = reader.U64();
        break;
    case 6: // object
        value.bits = reader.U64();
        value.objectKind = reader.S32();
        break;
    case 7: // int32
        // Kept in `number` like a double, so `ValueText` can print both kinds the same way.
        value.number = reader.S32();
        break;
    // Kinds without a payload, such as undefined (5) and unset. A kind not listed above is also
    // taken to have none.
    default:
        break;
    }
    return value;
}

std::string ValueText(const WireValue& value) {
    // The mask keeps the mark bits, so a marked kind matches none of the named cases and is
    // printed by number, not with a payload it never had.
    switch (value.kind & kKindBits) {
    case 0:
    case 7:
        return Number(value.number);
    case 13:
        // A bool arrives as a double, hence a threshold and not a comparison with 1.
        return value.number > 0.5 ? "true" : "false";
    case 1:
        return "\"" + value.text + "\"";
    case 2:
        return "array " + Hex(value.bits);
    case 3:
        return "pointer " + Hex(value.bits);
    case 10:
        // The bits are carried unsigned; the cast brings back negative numbers.
        return std::to_string(static_cast<int64_t>(value.bits));
    case 15:
        return "ref " + Hex(value.bits);
    case 6:
        return "struct " + Hex(value.bits);
    case 5:
        return "undefined";
    case kUnsetKind:
        return "unset";
    default:
        return "kind " + std::to_string(value.kind);
    }
}

bool EvaluationFailed(const WireValue& value) {
    return (value.kind & kKindBits) == 1 && value.text == kUnableToEvaluate;
}

// Walks the sections in their fixed order, collecting addresses by code index and scripts by name,
// and joins both to the entries at the end. The lookup tables are filled only after the whole
// reply was read, so after a failure `Find` and `At` know no entry.
bool GameMap::ReadGameData(const std::vector<uint8_t>& reply, std::string* error) {
    *this = GameMap{};
    ReplyReader reader(reply, kBodyStart);
    // The code section gives only indexes and names. Addresses turn up later, beside whatever uses
    // the code, so they are gathered here until all sections are read.
    std::map<int32_t, uint64_t> addresses;
    std::map<std::string, int32_t> scripts;
    auto addressOf = [&](uint32_t index, uint64_t address) {
        // Callers pass `reader.U64()` as the argument, so the address is consumed even when the
        // index is the no-code mark and nothing is stored.
        if (index != kNoCode && address != 0) addresses[static_cast<int32_t>(index)] = address;
    };
    if (!Section(reader, SectionTag("VER_"), "version", error)) return false;
    reader.Skip(8);
    if (!Section(reader, SectionTag("CODE"), "code", error)) return false;
    const uint32_t codes = reader.U32();
    for (uint32_t i = 0; i < codes && reader.Ok(); ++i) {
        CodeEntry entry;
        entry.index = reader.S32();
        entry.name = reader.Text();
        m_entries.push_back(entry);
    }
    if (!Section(reader, SectionTag("OBJ_"), "object", error)) return false;
    const uint32_t objects = reader.U32();
    for (uint32_t i = 0; i < objects && reader.Ok(); ++i) {
        const int32_t index = reader.S32();
        // The fields between an object's index and its name are not needed by the map.
        reader.Skip(20);
        m_objects[index] = reader.Text();
        for (int type = 0; type < kEventTypes && reader.Ok(); ++type) {
            const uint32_t events = reader.U32();
            for (uint32_t e = 0; e < events && reader.Ok(); ++e) {
                reader.U32();
                const uint32_t code = reader.U32();
                addressOf(code, reader.U64());
                reader.Text();
            }
        }
    }
    if (!Section(reader, SectionTag("SCRT"), "script", error)) return false;
    const uint32_t scriptCount = reader.U32();
    for (uint32_t i = 0; i < scriptCount && reader.Ok(); ++i) {
        const uint32_t code = reader.U32();
        // A script without code has no address words at all; reading them anyway would shift
        // everything behind. One with code has two, and the first is the one used.
        if (code != kNoCode) {
            addressOf(code, reader.U64());
            reader.U64();
        }
        const std::string name = reader.Text();
        if (code != kNoCode) scripts[name] = static_cast<int32_t>(code);
    }
    // Nothing from this section is kept; it is read through because its texts vary in length and
    // the next section starts right behind them.
    if (!Section(reader, SectionTag("FUNC"), "function", error)) return false;
    const uint32_t builtins = reader.U32();
    for (uint32_t i = 0; i < builtins && reader.Ok(); ++i) reader.Text();
    const uint32_t variables = reader.U32();
    for (uint32_t i = 0; i < variables && reader.Ok(); ++i) {
        reader.U32();
        reader.Text();
    }
    if (!Section(reader, SectionTag("CCOD"), "creation-code", error)) return false;
    const uint32_t rooms = reader.U32();
    for (uint32_t i = 0; i < rooms && reader.Ok(); ++i) {
        reader.Text();
        const uint32_t code = reader.U32();
        // A room without code sends no address, whereas each instance below is followed by one in
        // any case.
        if (code != kNoCode) addressOf(code, reader.U64());
        const uint32_t instances = reader.U32();
        for (uint32_t n = 0; n < instances && reader.Ok(); ++n) {
            const uint32_t instanceCode = reader.U32();
            addressOf(instanceCode, reader.U64());
            reader.Text();
            reader.U32();
        }
    }
    if (!Section(reader, SectionTag("TMLN"), "timeline", error)) return false;
    const uint32_t timelines = reader.U32();
    for (uint32_t i = 0; i < timelines && reader.Ok(); ++i) {
        reader.Text();
        const uint32_t moments = reader.U32();
        for (uint32_t m = 0; m < moments && reader.Ok(); ++m) {
            reader.U32();
            const uint32_t code = reader.U32();
            addressOf(code, reader.U64());
        }
    }
    // Every code entry's address, where the game gives them after its seven sections (the global
    // code has its address nowhere else).
    if (reader.Ok() && !reader.AtEnd()) {
        if (!Section(reader, SectionTag("ADDR"), "address", error)) return false;
        const uint32_t listed = reader.U32();
        for (uint32_t i = 0; i < listed && reader.Ok(); ++i) {
            const uint32_t code = reader.U32();
            addressOf(code, reader.U64());
        }
    }
    if (!reader.Ok()) {
        *error = "the game data is cut short";
        return false;
    }
    // An entry whose address never came stays in the list, where `CodeCount` counts it, but gets
    // no name or address to be found by.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        CodeEntry& entry = m_entries[i];
        const auto found = addresses.find(entry.index);
        if (found == addresses.end()) continue;
        entry.address = found->second;
        m_byName[entry.name] = i;
        m_byAddress[entry.address] = i;
    }
    for (const auto& [name, code] : scripts) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            // `emplace` leaves an existing name alone, so where a code entry and a script share
            // one, the code entry wins.
            if (m_entries[i].index == code && m_entries[i].address != 0) m_byName.emplace(name, i);
        }
    }
    return true;
}

// Fills `m_positions` with each code's offsets and source lines. A missing file is no error, nor
// is one without the two chunks needed: the positions just stay empty.
bool GameMap::ReadDebugSymbols(const std::vector<uint8_t>& reply, std::string* error) {
    m_positions.clear();
    // The reply is the magic, the length, then the file as it is (or one zero word for none).
    if (reply.size() <= 12) return true;
    // This reply has no command word, so the file starts at 8 and not at `kBodyStart`. Offsets
    // inside the file count from here.
    const uint8_t* file = reply.data() + 8;
    const size_t size = reply.size() - 8;
    if (std::memcmp(file, "FORM", 4) != 0) {
        *error = "the debug-symbol file is not a chunk file";
        return false;
    }
    const uint8_t* records = nullptr;
    uint32_t recordsSize = 0;
    const uint8_t* sources = nullptr;
    uint32_t sourcesSize = 0;
    // The first chunk follows the file's own tag and length, 8 bytes in. A chunk is a tag, a
    // length and that many bytes, so even an empty one moves `at` on by 8 and the loop ends.
    for (uint64_t at = 8; at + 8 <= size;) {
        const uint32_t length = FileWord(file, size, at + 4);
        // Checked before a chunk is remembered, so the sizes kept beside the two pointers stay
        // within the file.
        if (at + 8 + length > size) {
            *error = "a chunk of the debug-symbol file runs past its end";
            return false;
        }
        if (std::memcmp(file + at, "DBGI", 4) == 0) {
            records = file + at + 8;
            recordsSize = length;
        } else if (std::memcmp(file + at, "SCPT", 4) == 0) {
            sources = file + at + 8;
            sourcesSize = length;
        }
        at += 8 + length;
    }
    if (records == nullptr || sources == nullptr) return true;
    // The records chunk holds the code count, one record index per code, the record count, then
    // the records' file offsets. With 3 codes the indexes are at 4, 8 and 12, the record count at
    // 16 and the offsets from 20.
    const uint32_t codes = FileWord(records, recordsSize, 0);
    const uint32_t recordCount = FileWord(records, recordsSize, 4 + 4ull * codes);
    const uint32_t sourceCount = FileWord(sources, sourcesSize, 0);
    for (uint32_t code = 0; code < codes && code < sourceCount; ++code) {
        const uint32_t record = FileWord(records, recordsSize, 4 + 4ull * code);
        const uint32_t slot = FileWord(sources, sourcesSize, 4 + 4ull * code);
        // A record index out of range or a source slot of 0 means this code has no lines; the
        // other codes are still read.
        if (record >= recordCount || slot == 0) continue;
        const uint32_t recordAt = FileWord(records, recordsSize, 8 + 4ull * codes + 4ull * record);
        // The slot is not the text's place but that of a word holding it, so the text is reached
        // in two steps.
        const uint32_t textAt = FileWord(file, size, slot);
        if (textAt == 0 || textAt >= size) continue;
        const auto* text = reinterpret_cast<const char*>(file + textAt);
        // The text's length is stored nowhere that is read here, so its closing zero has to be
        // found inside the file before it is used as a text.
        const void* end = std::memchr(text, 0, size - textAt);
        if (end == nullptr) continue;
        const std::vector<int32_t> newlines = LineStarts(text, static_cast<size_t>(static_cast<const char*>(end) - text));
        const uint32_t words = FileWord(file, size, recordAt);
        if (recordAt + 4 + 4ull * words > size) continue;
        // Keyed by the place in the file's tables, which `LineOf` and `OffsetOfLine` look up as
        // the entry's index.
        std::vector<std::pair<uint32_t, int32_t>>& lines = m_positions[static_cast<int32_t>(code)];
        // A record is a word count followed by pairs of code offset and source position. With 4
        // words the pairs lie at 4 and 8, then 12 and 16, from the record's start; an odd last
        // word is ignored.
        for (uint32_t w = 0; w + 1 < words; w += 2) {
            const uint32_t offset = FileWord(file, size, recordAt + 4 + 4ull * w);
            const auto point = static_cast<int32_t>(FileWord(file, size, recordAt + 8 + 4ull * w));
            lines.emplace_back(offset, LineAtPoint(newlines, point));
        }
    }
    return true;
}

// The pointer leads into `m_entries` and holds only until the map is read anew. Entries without a
// known address are not found.
const CodeEntry* GameMap::Find(const std::string& name) const {
    const auto found = m_byName.find(name);
    return found != m_byName.end() ? &m_entries[found->second] : nullptr;
}

const CodeEntry* GameMap::At(uint64_t address) const {
    const auto found = m_byAddress.find(address);
    return found != m_byAddress.end() ? &m_entries[found->second] : nullptr;
}

// -1 when the entry has no positions or the offset lies before the first one.
int32_t GameMap::LineOf(const CodeEntry& entry, uint32_t offset) const {
    const auto found = m_positions.find(entry.index);
    if (found == m_positions.end()) return -1;
    // The last position at or before the offset, as the engine reads its own.
    int32_t line = -1;
    for (const auto& [at, positionLine] : found->second) {
        if (at > offset) break;
        line = positionLine;
    }
    return line;
}

bool GameMap::OffsetOfLine(const CodeEntry& entry, int32_t line, uint32_t* offset) const {
    const auto found = m_positions.find(entry.index);
    if (found == m_positions.end()) return false;
    bool seen = false;
    for (const auto& [at, positionLine] : found->second) {
        // A line can have several positions, and the lowest offset wins: one found at 24 and at 8
        // gives 8. Only an exact line counts, and `offset` is left untouched when there is none.
        if (positionLine != line || (seen && at >= *offset)) continue;
        *offset = at;
        seen = true;
    }
    return seen;
}

size_t GameMap::CodeCount() const {
    // Counts different indexes, so entries that share one count once.
    std::set<int32_t> indexes;
    for (const CodeEntry& entry : m_entries) indexes.insert(entry.index);
    return indexes.size();
}

std::string GameMap::ObjectName(int32_t index) const {
    const auto found = m_objects.find(index);
    return found != m_objects.end() ? found->second : "object " + std::to_string(index);
}

// The first word tells whether the game is paused and thereby which of two layouts follows. On
// false, `details` may be partly filled and is not to be used.
bool ReadDetails(const std::vector<uint8_t>& reply, GameDetails* details, std::string* error) {
    *details = GameDetails{};
    ReplyReader reader(reply, kBodyStart);
    details->paused = reader.U32() != 0;
    if (!details->paused) {
        SkipVariableList(reader); // globals
        reader.Skip(6 * 4);       // the data structures' pool sizes
        ReadInstances(reader, details);
    } else {
        reader.Skip(4 + 8); // heap figures
        details->current.address = reader.U64();
        // With the no-code address the position, self, locals and call stack are not sent, and the
        // globals come next.
        details->inCode = details->current.address != kNoCodeRuns;
        if (details->inCode) {
            details->current.pc = reader.U32();
            details->current.self = ReadSelf(reader);
            ReadSelf(reader);
            SkipVariableList(reader); // locals
            // A record here would have to be decoded to get past it, so the reply is refused and
            // not read out of step.
            if (reader.U32() != 0) {
                *error = "an instance record was not asked for";
                return false;
            }
            // Either the number of arguments or, with all bits set, the sign that no call stack
            // follows. A count of 0 is thus still followed by the frames.
            const uint32_t arguments = reader.U32();
            if (arguments != 0xFFFFFFFFu) { // the call stack, when asked for
                SkipValues(reader, arguments);
                const uint32_t frames = reader.U32();
                for (uint32_t i = 0; i < frames && reader.Ok(); ++i) details->callers.push_back(ReadFrame(reader));
            }
        }
        SkipVariableList(reader); // globals
        reader.Text();            // captured console text
        reader.Skip(6 * 4);
        ReadInstances(reader, details);
        const uint32_t states = reader.U32();
        reader.Skip(4ull * states);
        const uint32_t textures = reader.U32();
        // Both counts stand before the data of either, so they are read together and the data is
        // skipped in one go. The 64-bit products keep a huge count from wrapping to a small skip.
        const uint32_t surfaces = reader.U32();
        reader.Skip(4ull * textures + 8ull * surfaces);
        details->error = reader.Text();
    }
    // One check is enough for all reads above, because a failed read leaves its mark for good.
    if (!reader.Ok()) {
        *error = "the game's details are cut short";
        return false;
    }
    return true;
}

} // namespace debugclient
