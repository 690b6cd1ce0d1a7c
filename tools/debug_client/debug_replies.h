#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What a debugger reads out of the engine's replies: values, the game data (command 2) with the
// debug-symbol file (command 21) that maps code offsets to source lines, and the details of the
// running or paused game (command 11). Every read is bounded by the reply: a reply cut short
// reads as zeros and is reported as damaged, never read past.
namespace debugclient {

// "0x" and the value in lower-case hexadecimal.
std::string Hex(uint64_t value);

// A reply's words in order, from a given offset.
class ReplyReader {
public:
    ReplyReader(const std::vector<uint8_t>& bytes, size_t at) : m_bytes(bytes), m_at(at) {}
    uint32_t U32();
    int32_t S32() { return static_cast<int32_t>(U32()); }
    uint64_t U64();
    double F64();
    // A text: its length with the zero, the bytes, the zero.
    std::string Text();
    void Skip(size_t count);
    // False once a read ran past the end.
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_at >= m_bytes.size(); }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at;
    bool m_ok = true;
};

// One script value as the link writes it: its kind word, then what that kind carries.
struct WireValue {
    uint32_t kind = 5; // undefined
    double number = 0;
    std::string text;
    uint64_t bits = 0;      // an array's or object's handle, a pointer, an int64, a reference
    int32_t objectKind = 0; // an object's kind
};
WireValue ReadValue(ReplyReader& reader);
// The value as a person reads it: 12, 0.5, "text", true, undefined, array 0x..., struct 0x....
std::string ValueText(const WireValue& value);
// Whether a watch's value is the engine's answer for an expression it could not run (an error
// inside it, a variable never set): the text "Unable to evaluate".
bool EvaluationFailed(const WireValue& value);

// A code entry the game data names, with the address its breakpoints are counted from.
struct CodeEntry {
    std::string name;
    int32_t index = -1;
    uint64_t address = 0;
};

// The game's code entries, objects, scripts and variables, from the game data; and, from the
// debug-symbol file, each code entry's source positions and text.
class GameMap {
public:
    // False with the reason when the reply is no game data or is cut short.
    bool ReadGameData(const std::vector<uint8_t>& reply, std::string* error);
    // An empty file (the game has none) leaves lines unknown; false only for a damaged file.
    bool ReadDebugSymbols(const std::vector<uint8_t>& reply, std::string* error);

    // The code entry of that name, or of the script of that name; null when none has an address.
    const CodeEntry* Find(const std::string& name) const;
    // The code entry whose code starts at the address; null for none.
    const CodeEntry* At(uint64_t address) const;
    // The source line of the instruction at the offset, -1 when the symbols do not say.
    int32_t LineOf(const CodeEntry& entry, uint32_t offset) const;
    // The first instruction of the line (the smallest offset the symbols give it); false when
    // the symbols give the line none.
    bool OffsetOfLine(const CodeEntry& entry, int32_t line, uint32_t* offset) const;
    std::string ObjectName(int32_t index) const;
    // The game's code entries (an entry the game lists twice, a script that is also global code,
    // counts once).
    size_t CodeCount() const;
    bool HasLines() const { return !m_positions.empty(); }

private:
    std::vector<CodeEntry> m_entries;              // by the order the game data lists the codes
    std::map<std::string, size_t> m_byName;        // code entry and script names
    std::map<uint64_t, size_t> m_byAddress;
    std::map<int32_t, std::string> m_objects;
    // Per code index: {code offset, line} in code order.
    std::map<int32_t, std::vector<std::pair<uint32_t, int32_t>>> m_positions;
};

// One call level of the paused game: its code, the offset of its instruction and its self (an
// instance id, or -1 for a struct or none).
struct FrameRecord {
    uint64_t address = 0;
    uint32_t pc = 0;
    int32_t self = -1;
};

// The code address the paused details give when no code runs (paused between frames).
inline constexpr uint64_t kNoCodeRuns = ~uint64_t{0};

// Command 11's detail flags.
inline constexpr int32_t kDetailInstances = 1;
inline constexpr int32_t kDetailCallStack = 64;

// A reply to command 11.
struct GameDetails {
    bool paused = false;
    // Paused inside code (a breakpoint, a step, an error) rather than between frames.
    bool inCode = false;
    FrameRecord current;
    std::vector<FrameRecord> callers; // innermost first; with kDetailCallStack
    std::vector<std::pair<int32_t, int32_t>> instances; // {id, object index}; with kDetailInstances
    std::string error; // the runtime error the game is paused on, once
};
bool ReadDetails(const std::vector<uint8_t>& reply, GameDetails* details, std::string* error);

} // namespace debugclient
