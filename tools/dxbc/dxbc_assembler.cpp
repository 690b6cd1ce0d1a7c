/*
 * Turns a shader written as text into a DXBC container: signature chunks, a token stream and the
 * header around them. Assemble hands the text to a fresh Assembler, whose Run has Parse cut it
 * into lines and words; Statement takes the program name first and then sends each line to the
 * signature, raw word, declaration or instruction code. Those append to the token list and the two
 * element lists, which Run wraps into chunks at the end and seals. A failure is recorded once with
 * its line number and passed up as false, and the caller's container is written only on success.
 */
#include "dxbc/dxbc_assembler.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "graphics/shaders/dxbc_container.h"
#include "graphics/shaders/dxbc_instructions.h"

namespace dxbc {

namespace {

// Opcodes of the declarations, whose operands each take a form of their own.
enum Opcode : uint32_t {
    kDclResource = 88,
    kDclConstantBuffer = 89,
    kDclSampler = 90,
    kDclIndexRange = 91,
    kDclInput = 95,
    kDclInputSgv = 96,
    kDclInputSiv = 97,
    kDclInputPs = 98,
    kDclInputPsSgv = 99,
    kDclInputPsSiv = 100,
    kDclOutput = 101,
    kDclOutputSiv = 103,
    kDclTemps = 104,
    kDclIndexableTemp = 105,
    kDclGlobalFlags = 106,
    // Not a declaration: Instruction tests for it because its operands are written in another
    // order than the text gives them.
    kFunctionCall = 120,
    kDclFunctionBody = 144,
    kDclFunctionTable = 145,
    kDclInterface = 146,
    kDclUavTyped = 156,
    kDclUavRaw = 157,
    kDclUavStructured = 158,
    kDclResourceRaw = 161,
    kDclResourceStructured = 162,
};

// Operand types as they stand in an operand token, shifted left by 12. Operand and Index build
// their tokens from these values.
enum OperandType : uint32_t {
    kTemp = 0,
    kInput = 1,
    kOutput = 2,
    kIndexableTemp = 3,
    kImmediate32 = 4,
    kSampler = 6,
    kResource = 7,
    kConstantBuffer = 8,
    kImmediateConstantBuffer = 9,
    kLabel = 10,
    kOutputDepth = 12,
    kNull = 13,
    kRasterizer = 14,
    kOutputCoverageMask = 15,
    kFunctionBody = 17,
    kFunctionTable = 18,
    kInterface = 19,
    kUnorderedAccessView = 30,
    kInputCoverageMask = 35,
    kOutputDepthGreaterEqual = 38,
    kOutputDepthLessEqual = 39,
};

// Controls that Instruction ORs into the opcode token for the _sat and _nz suffixes.
constexpr uint32_t kSaturateBit = 1u << 13;
constexpr uint32_t kTestNonZeroBit = 1u << 18;
// The top bit of an opcode or operand token; it says that an extended token follows directly.
// Emit's length limit keeps the length field from running into it.
constexpr uint32_t kExtendedBit = 1u << 31;
// Component types of a signature element; they are numbered differently from the return types in
// kReturnTypes.
constexpr uint32_t kFloatComponent = 3;
constexpr uint32_t kUintComponent = 1;
constexpr uint32_t kSintComponent = 2;
// The register number of a signature element that lives in no numbered register, such as oDepth.
constexpr uint32_t kNoRegister = 0xFFFFFFFFu;
// The length field starts at bit 24 and ends below the extended bit, which leaves seven bits: 2^7
// - 1 = 127 words, the opcode's own included.
constexpr uint32_t kMaxLength = 127;

// Index representations.
constexpr uint32_t kIndexImmediate = 0;
// The index is a register component alone, as in r0.x; the index words are then an operand token
// and the register number.
constexpr uint32_t kIndexRelative = 2;
// A number and a register component added; the number's word comes before the register's two.
constexpr uint32_t kIndexImmediatePlusRelative = 3;

// One line of an input or output signature. The mask has bit 0 for x up to bit 3 for w, and reg
// may be kNoRegister.
struct SignatureElement {
    std::string name;
    uint32_t index;
    uint32_t sysvalue;
    uint32_t componentType;
    uint32_t reg;
    uint8_t mask;
};

// Operands by their written prefix: the type and how many indexes follow it (the register number
// first); the ones without a number stand alone with one component, or none.
struct RegisterKind {
    const char* prefix;
    uint32_t type;
    int indexes;
};
// Operand takes the first prefix that is followed by a digit or '[', so "cb0[1]" matches cb and
// "icb[2]" matches icb. The count includes the register number: cb0[1] has two indexes, and icb,
// which has no number, has one.
constexpr RegisterKind kRegisters[] = {
    {"icb", kImmediateConstantBuffer, 1}, {"cb", kConstantBuffer, 2}, {"label", kLabel, 1},
    {"fb", kFunctionBody, 1},             {"ft", kFunctionTable, 1},  {"fp", kInterface, 3},
    {"r", kTemp, 1},                      {"v", kInput, 1},           {"o", kOutput, 1},
    {"x", kIndexableTemp, 2},             {"t", kResource, 1},        {"s", kSampler, 1},
    {"u", kUnorderedAccessView, 1},
};
struct NamedOperand {
    const char* name;
    uint32_t type;
    uint32_t components; // the token's count: 0 none, 1 one, 2 four
};
// Matched by the whole text before the dot, ahead of kRegisters. A count of 2 lets the operand
// take a swizzle like a register; counts 0 and 1 refuse any suffix.
constexpr NamedOperand kNamedOperands[] = {
    {"null", kNull, 0},         {"oDepth", kOutputDepth, 1},       {"oDepthGE", kOutputDepthGreaterEqual, 1},
    {"oDepthLE", kOutputDepthLessEqual, 1}, {"oMask", kOutputCoverageMask, 1}, {"vCoverage", kInputCoverageMask, 1},
    {"rasterizer", kRasterizer, 2},
};

// A written word and the number it stands for in the stream. Some tables hold finished bits,
// others a plain value that the caller shifts into place.
struct Name {
    const char* name;
    uint32_t value;
};
// The same numbers serve signature elements and the dcl_..._sgv and dcl_..._siv declarations.
// Signature compares against 6 (vertex_id), so the order of the numbers matters there.
constexpr Name kSysvalues[] = {{"none", 0},
                               {"position", 1},
                               {"clip_distance", 2},
                               {"cull_distance", 3},
                               {"render_target_array_index", 4},
                               {"viewport_array_index", 5},
                               {"vertex_id", 6},
                               {"primitive_id", 7},
                               {"instance_id", 8},
                               {"is_front_face", 9},
                               {"sample_index", 10}};
// Interpolation modes, shifted left by 11 into the opcode token of the pixel input declarations.
constexpr Name kInterpolation[] = {{"constant", 1},
                                   {"linear", 2},
                                   {"linear_centroid", 3},
                                   {"linear_noperspective", 4},
                                   {"linear_noperspective_centroid", 5},
                                   {"linear_sample", 6},
                                   {"linear_noperspective_sample", 7}};
constexpr Name kDimensions[] = {{"buffer", 1},        {"texture1d", 2},      {"texture2d", 3},
                                {"texture2dms", 4},   {"texture3d", 5},      {"texturecube", 6},
                                {"texture1darray", 7}, {"texture2darray", 8}, {"texture2dmsarray", 9},
                                {"texturecubearray", 10}};
constexpr Name kReturnTypes[] = {{"unorm", 1}, {"snorm", 2}, {"sint", 3}, {"uint", 4}, {"float", 5}, {"mixed", 6}};
// Finished opcode bits: dcl_globalFlags ORs them together and passes them to Emit unshifted.
constexpr Name kGlobalFlags[] = {{"refactoringAllowed", 1u << 11},
                                 {"enableDoublePrecisionFloatOps", 1u << 12},
                                 {"forceEarlyDepthStencil", 1u << 13},
                                 {"enableRawAndStructuredBuffers", 1u << 14},
                                 {"enable11_1DoubleExtensions", 1u << 17}};
constexpr Name kSamplerModes[] = {{"mode_default", 0}, {"mode_comparison", 1}, {"mode_mono", 2}};
// Suffixes of an instruction's name and the controls they set.
constexpr Name kSuffixes[] = {{"_sat", kSaturateBit}, {"_nz", kTestNonZeroBit}, {"_z", 0},
                              {"_uint", 2u << 11},    {"_rcpFloat", 1u << 11}};

// Exact, case-sensitive search; null when the name is not in the table.
const Name* Find(const Name* table, size_t count, const std::string& name) {
    for (size_t i = 0; i < count; ++i)
        if (name == table[i].name) return &table[i];
    return nullptr;
}
// Takes the length from the array itself, so a table can grow without a count to keep in step.
template <size_t N>
const Name* Find(const Name (&table)[N], const std::string& name) {
    return Find(table, N, name);
}

// The instructions that test a value against zero, and so the ones Instruction lets carry _z or
// _nz.
bool IsConditional(const std::string& name) {
    for (const char* c : {"breakc", "continuec", "if", "retc", "discard", "callc"})
        if (name == c) return true;
    return false;
}

// A chunk the text writes before the program's own (chunk TAG ... end_chunk): its tag and bytes.
struct ExtraChunk {
    // Four characters; together with the size written in front of the body they make the 8 bytes
    // Run counts for each chunk.
    std::string tag;
    std::vector<uint8_t> body;
};

// Holds the state of one program: its version, tokens and signatures. A chunk inside the text is a
// program of its own, so EndChunk parses it with a second instance and takes only the finished
// bytes from it.
class Assembler {
public:
    bool Run(const std::string& text, std::vector<uint8_t>* container, std::string* error);

private:
    // Returns false so that a caller can record the reason and leave in one statement. The line is
    // the one Parse is on, so m_line must be right before any statement is handled.
    bool Fail(const std::string& what) {
        m_error = "line " + std::to_string(m_line) + ": " + what;
        return false;
    }
    // Reads the statements of the text, its first line being line `firstLine` of the whole.
    bool Parse(const std::string& text, int firstLine);
    bool EndChunk();
    std::vector<uint8_t> StreamBody() const;
    bool Statement(const std::string& word, std::vector<std::string> args);
    bool Instruction(const std::string& word, const std::vector<std::string>& args);
    bool Declaration(const std::string& word, std::vector<std::string> args, bool* known);
    bool Operand(const std::string& text, bool destination, std::vector<uint32_t>* out);
    bool Index(const std::string& text, uint32_t* representation, std::vector<uint32_t>* words);
    bool Immediate(const std::string& text, bool negate, std::vector<uint32_t>* out);
    bool Register(const std::string& text, char prefix, uint32_t* reg, std::string* suffix);
    bool Mask(const std::string& suffix, uint8_t* mask);
    bool Named(const Name* table, size_t count, const std::string& what, const std::string& name, uint32_t* value);
    template <size_t N>
    bool Named(const Name (&table)[N], const std::string& what, const std::string& name, uint32_t* value) {
        return Named(table, N, what, name, value);
    }
    bool Number(const std::string& text, const std::string& what, uint32_t* value);
    bool ReturnType(const std::string& text, uint32_t* token);
    bool Signature(const std::vector<std::string>& args, char prefix, std::vector<SignatureElement>* list);
    // Appends one instruction, with its length in words at bit 24. An instruction of three operand
    // words has length 4. An extended opcode token counts too, as Instruction passes it as the
    // first of the operands.
    bool Emit(uint32_t opcode, uint32_t controls, const std::vector<uint32_t>& operands) {
        // At most 126 operand words fit. A length of 128 would set bit 31, which marks an extended
        // opcode token instead.
        if (operands.size() + 1 > kMaxLength) return Fail("the instruction is longer than 127 words");
        m_tokens.push_back(opcode | controls | static_cast<uint32_t>(operands.size() + 1) << 24);
        m_tokens.insert(m_tokens.end(), operands.begin(), operands.end());
        return true;
    }

    int m_line = 0;
    std::string m_error;
    // False until the program name has been read; Statement accepts nothing else before it.
    bool m_haveVersion = false;
    uint32_t m_versionToken = 0;
    // Decides in Run whether the stream's chunk is tagged SHEX or SHDR.
    bool m_model5 = false;
    // The stream without its first two words, the version and the total length, which StreamBody
    // puts in front.
    std::vector<uint32_t> m_tokens;
    std::vector<SignatureElement> m_inputs;
    std::vector<SignatureElement> m_outputs;
    // Finished chunks in the order of the text; Run writes them ahead of the program's own.
    std::vector<ExtraChunk> m_chunks;
    // The chunk being read: its tag, its first line and its text so far.
    std::string m_chunkTag;
    // Where the chunk was opened, kept so that a missing end_chunk is reported at that line and
    // not at the end of the text.
    int m_chunkLine = 0;
    std::string m_chunkText;
};

// Splits a statement into its word and operands: commas separate operands, except inside
// parentheses, brackets and bars (|r0.x|); spaces separate them too, but for a '+' inside brackets.
std::vector<std::string> SplitOperands(const std::string& rest) {
    std::vector<std::string> out;
    std::string current;
    int depth = 0;
    for (char c : rest) {
        // The depth changes before the separator test, so a closing bracket that brings it back to
        // 0 is still added to the current piece. "mov r0.x, l(1, 2)" gives "mov", "r0.x" and
        // "l(1,2)".
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if (depth == 0 && (c == ',' || std::isspace(static_cast<unsigned char>(c)))) {
            // Empty pieces are dropped, so a comma followed by spaces separates only once.
            if (!current.empty()) out.push_back(current);
            current.clear();
            continue;
        }
        // Blanks inside brackets disappear: "cb0[r0.x + 2]" arrives as "cb0[r0.x+2]", the form
        // Index and ReturnType can cut at '+' and ',' without trimming.
        if (depth > 0 && std::isspace(static_cast<unsigned char>(c))) continue;
        current += c;
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

// One component of an immediate as its 32 bits. Hexadecimal is taken bit for bit, anything else as
// a float, so "1" and "0x3f800000" give the same word. To write the integer 1 the text must say
// 0x1.
bool ParseWord(const std::string& textIn, uint32_t* value) {
    if (textIn.empty()) return false;
    std::string text = textIn;
    const bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    char* end = nullptr;
    // The sign has been taken off already, so "-0x1" comes here as "0x1" and is negated as an
    // integer, to 0xFFFFFFFF.
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        const unsigned long long v = std::strtoull(text.c_str(), &end, 16);
        if (*end != 0 || text.size() == 2 || v > UINT32_MAX) return false;
        *value = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        return true;
    }
    // Any other number is a float: l(0, 0, 0, 1).
    const float f = std::strtof(text.c_str(), &end);
    if (*end != 0 || end == text.c_str()) return false;
    // Negating the float after parsing keeps the sign of "-0", whose word is 0x80000000.
    const float signedValue = negative ? -f : f;
    std::memcpy(value, &signedValue, 4);
    return true;
}

// Both spellings, xyzw and rgba, map to 0 to 3; any other character gives -1, which callers use as
// their error test.
int ComponentOf(char c) {
    switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
    }
}

// Looks a word up and reports a miss; `what` serves the message alone.
bool Assembler::Named(const Name* table, size_t count, const std::string& what, const std::string& name,
                      uint32_t* value) {
    const Name* found = Find(table, count, name);
    if (found == nullptr) return Fail("unknown " + what + " " + name);
    *value = found->value;
    return true;
}

// A whole decimal number of 32 bits. Base 10 stops at the x of "0x10", so hexadecimal is refused
// here, unlike in an immediate. The range test matters where unsigned long has 64 bits.
bool Assembler::Number(const std::string& text, const std::string& what, uint32_t* value) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || v > UINT32_MAX) return Fail("bad " + what + " " + text);
    *value = static_cast<uint32_t>(v);
    return true;
}

// A destination's components as bits: "xz" gives 1 + 4 = 5, and no suffix means all four, 0xF.
bool Assembler::Mask(const std::string& suffix, uint8_t* mask) {
    if (suffix.empty()) {
        *mask = 0xF;
        return true;
    }
    *mask = 0;
    int last = -1;
    for (char c : suffix) {
        const int k = ComponentOf(c);
        // Starting from -1, this one comparison refuses a wrong order ("yx"), a repeat ("xx") and
        // a letter that is no component, whose k is -1.
        if (k <= last) return Fail("mask ." + suffix + " is not in xyzw order");
        last = k;
        *mask |= static_cast<uint8_t>(1u << k);
    }
    return true;
}

// Splits "v3.xy" into register 3 and suffix "xy". The suffix is handed back unread, because
// callers want different things from it: Signature a mask, Index a single component.
bool Assembler::Register(const std::string& text, char prefix, uint32_t* reg, std::string* suffix) {
    if (text.size() < 2 || text[0] != prefix || !std::isdigit(static_cast<unsigned char>(text[1])))
        return Fail("expected a register " + std::string(1, prefix) + "N, found " + text);
    size_t at = 1;
    *reg = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) *reg = *reg * 10 + (text[at++] - '0');
    if (at < text.size() && text[at] != '.') return Fail("unexpected text after the register in " + text);
    *suffix = at < text.size() ? text.substr(at + 1) : std::string();
    return true;
}

// An index: a number, a temporary's component (r0.x), or the two added (r0.x + 2).
bool Assembler::Index(const std::string& text, uint32_t* representation, std::vector<uint32_t>* words) {
    std::string relative;
    std::string number;
    const size_t plus = text.find('+');
    if (plus != std::string::npos) {
        relative = text.substr(0, plus);
        number = text.substr(plus + 1);
        // The sum may be written either way round; "2+r0.x" is swapped so that the register is
        // always in `relative`.
        if (!relative.empty() && std::isdigit(static_cast<unsigned char>(relative[0]))) std::swap(relative, number);
    } else if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
        number = text;
    } else {
        relative = text;
    }
    uint32_t value = 0;
    if (!number.empty() && !Number(number, "index", &value)) return false;
    // No register part: the index is one plain word.
    if (relative.empty()) {
        *representation = kIndexImmediate;
        words->push_back(value);
        return true;
    }
    uint32_t reg = 0;
    std::string suffix;
    if (!Register(relative, 'r', &reg, &suffix)) return false;
    if (suffix.size() != 1 || ComponentOf(suffix[0]) < 0) return Fail("an index register takes one component: " + text);
    *representation = number.empty() ? kIndexRelative : kIndexImmediatePlusRelative;
    // The number goes first and the register after it: [r1.x+2] gives the words 2, 0x10000A and 1.
    if (!number.empty()) words->push_back(value);
    // The register is an operand token in its own right: four components (2), one of them selected
    // (2 << 2), which one at bit 4, and one index at bit 20. For r0.y that makes 0x10001A.
    words->push_back(2u | 2u << 2 | static_cast<uint32_t>(ComponentOf(suffix[0])) << 4 | kTemp << 12 | 1u << 20);
    words->push_back(reg);
    return true;
}

// Reads l(a) or l(a,b,c,d); the caller has checked that the text starts with "l(". The token
// carries the count and the type, and the component words follow: l(1) gives 0x4001 and
// 0x3f800000.
bool Assembler::Immediate(const std::string& text, bool negate, std::vector<uint32_t>* out) {
    if (text.back() != ')') return Fail("bad immediate " + text);
    const std::vector<std::string> parts = SplitOperands(text.substr(2, text.size() - 3));
    if (parts.size() != 1 && parts.size() != 4) return Fail("an immediate has one or four components: " + text);
    out->push_back((parts.size() == 1 ? 1u : 2u) | kImmediate32 << 12 | (negate ? kExtendedBit : 0u));
    // The sign is kept as a modifier token, 0x41, between the operand token and the numbers; the
    // numbers themselves stay as written.
    if (negate) out->push_back(1u | 1u << 6);
    for (const std::string& p : parts) {
        uint32_t word;
        if (!ParseWord(p, &word)) return Fail("bad number " + p);
        out->push_back(word);
    }
    return true;
}

// Peels the text from outside in: sign, bars, component suffix, then the register and its indexes.
// The words come out as the operand token, the modifier token if there is one, then the index
// words. As an example, the source cb1[2].x gives 0x20800A, 1, 2.
bool Assembler::Operand(const std::string& textIn, bool destination, std::vector<uint32_t>* out) {
    std::string text = textIn;
    uint32_t modifier = 0; // 1 negate, 2 size, 3 both
    if (!text.empty() && text[0] == '-') {
        modifier |= 1;
        text.erase(0, 1);
    }
    if (text.size() > 2 && text.front() == '|') {
        // |r0.x| or |r0|.x
        const size_t close = text.find('|', 1);
        if (close == std::string::npos) return Fail("unclosed | in " + textIn);
        // Taking out just the two bars makes "|r0.x|" and "|r0|.x" the same text, "r0.x". With a
        // sign in front, both modifier bits are set.
        text = text.substr(1, close - 1) + text.substr(close + 1);
        modifier |= 2;
    }
    if (destination && modifier != 0) return Fail("a destination cannot be negated");
    if (text.rfind("l(", 0) == 0) {
        if (destination || (modifier & 2) != 0) return Fail("bad immediate " + textIn);
        return Immediate(text, modifier == 1, out);
    }
    std::string suffix;
    // The search starts at the last ']' because an index may hold a dot of its own: in
    // "cb0[r0.x+1].y" the suffix is y, not the x of r0.
    const size_t dot = text.find('.', text.rfind(']') == std::string::npos ? 0 : text.rfind(']'));
    if (dot != std::string::npos) {
        suffix = text.substr(dot + 1);
        text.resize(dot);
    }
    uint32_t type = 0;
    // The token's count for four components, the usual case; named operands and class-linkage
    // operands replace it.
    uint32_t components = 2;
    std::vector<uint32_t> indexWords;
    std::vector<uint32_t> representations;
    bool named = false;
    for (const NamedOperand& n : kNamedOperands)
        if (text == n.name) {
            type = n.type;
            components = n.components;
            named = true;
        }
    if (!named) {
        const RegisterKind* kind = nullptr;
        for (const RegisterKind& k : kRegisters)
            if (text.rfind(k.prefix, 0) == 0) {
                // Zero when the text ends with the prefix, which fails the test below like any
                // other character that cannot start an index.
                const char next = text.size() > std::strlen(k.prefix) ? text[std::strlen(k.prefix)] : 0;
                if (std::isdigit(static_cast<unsigned char>(next)) || next == '[') {
                    kind = &k;
                    break;
                }
            }
        if (kind == nullptr) return Fail("unknown operand " + textIn);
        type = kind->type;
        size_t at = std::strlen(kind->prefix);
        // The number written right after the prefix is the first index and is always immediate.
        // icb has none and goes straight to its bracket.
        if (std::isdigit(static_cast<unsigned char>(text[at]))) {
            size_t end = at;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
            uint32_t reg = 0;
            if (!Number(text.substr(at, end - at), "register", &reg)) return false;
            indexWords.push_back(reg);
            representations.push_back(kIndexImmediate);
            at = end;
        }
        // Each bracket adds one representation, but one to three words to indexWords, so the two
        // lists can differ in length.
        while (at < text.size()) {
            const size_t close = text.find(']', at);
            if (text[at] != '[' || close == std::string::npos) return Fail("unexpected text in " + textIn);
            uint32_t representation = 0;
            if (!Index(text.substr(at + 1, close - at - 1), &representation, &indexWords)) return false;
            representations.push_back(representation);
            at = close + 1;
        }
        // Refuses forms such as a bare "cb0", which lacks the element, or "r0[1]", which has one
        // index too many.
        if (static_cast<int>(representations.size()) != kind->indexes)
            return Fail(textIn + " takes " + std::to_string(kind->indexes) + " index" + (kind->indexes > 1 ? "es" : ""));
        // Samplers, labels and class-linkage operands hold no components unless a gather picks one.
        if ((type == kSampler && suffix.empty()) || type == kLabel || type == kFunctionBody || type == kFunctionTable ||
            type == kInterface)
            components = 0;
    }
    // The number of indexes stands at bit 20, and each index's representation takes three bits
    // from bit 22 on: the first at 22, the second at 25, the third at 28.
    uint32_t token = type << 12 | static_cast<uint32_t>(representations.size()) << 20;
    for (size_t i = 0; i < representations.size(); ++i) token |= representations[i] << (22 + 3 * i);
    if (components == 0 || components == 1) {
        if (!suffix.empty()) return Fail(textIn + " takes no components");
        token |= components;
    } else if (destination) {
        // A destination holds a write mask: r0.xy is 0x100032, with mask 3 at bit 4.
        uint8_t mask;
        if (!Mask(suffix, &mask)) return false;
        token |= 2u | static_cast<uint32_t>(mask) << 4;
    } else if (suffix.size() == 1) {
        const int k = ComponentOf(suffix[0]);
        if (k < 0) return Fail("bad component in " + textIn);
        token |= 2u | 2u << 2 | static_cast<uint32_t>(k) << 4;
    } else {
        // A source without a suffix reads its components in order. xyzw packs to 0 + 4 + 32 + 192
        // = 0xE4, two bits each with x lowest, so a plain r0 is 0x100E46.
        if (suffix.empty()) suffix = "xyzw";
        if (suffix.size() != 4) return Fail("a swizzle has one or four components: " + textIn);
        uint32_t swizzle = 0;
        for (int i = 0; i < 4; ++i) {
            const int k = ComponentOf(suffix[i]);
            if (k < 0) return Fail("bad component in " + textIn);
            swizzle |= static_cast<uint32_t>(k) << (2 * i);
        }
        token |= 2u | 1u << 2 | swizzle << 4;
    }
    if (modifier != 0) token |= kExtendedBit;
    out->push_back(token);
    // 0x41 for a sign, 0x81 for bars, 0xC1 for both. It must stand before the index words,
    // directly after the token whose top bit announces it.
    if (modifier != 0) out->push_back(1u | modifier << 6);
    out->insert(out->end(), indexWords.begin(), indexWords.end());
    return true;
}

// A signature element: NAME INDEX REGISTER [SYSVALUE] [float | int | uint]; the system values that
// are integers take that component type unless it is given.
bool Assembler::Signature(const std::vector<std::string>& args, char prefix, std::vector<SignatureElement>* list) {
    if (args.size() < 3 || args.size() > 5) return Fail("a signature element is NAME INDEX REGISTER [SYSVALUE] [TYPE]");
    // Float, without a system value, until the remaining words say otherwise.
    SignatureElement element{args[0], 0, 0, kFloatComponent, 0, 0};
    char* end = nullptr;
    element.index = static_cast<uint32_t>(std::strtoul(args[1].c_str(), &end, 10));
    if (*end != 0 || args[1].empty()) return Fail("bad semantic index " + args[1]);
    std::string suffix;
    // These have no register number. They hold one component, hence mask 1, and all but the depth
    // are unsigned integers.
    if (args[2] == "oDepth" || args[2] == "oMask" || args[2] == "vCoverage") {
        element.reg = kNoRegister;
        element.mask = 1;
        if (args[2] != "oDepth") element.componentType = kUintComponent;
    } else if (!Register(args[2], prefix, &element.reg, &suffix) || !Mask(suffix, &element.mask)) {
        return false;
    }
    // Read from left to right, and the last word that sets the component type wins: "vertex_id
    // int" ends as a signed integer, "int vertex_id" as an unsigned one.
    for (size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "float" || args[i] == "int" || args[i] == "uint") {
            element.componentType = args[i] == "float" ? kFloatComponent : args[i] == "int" ? kSintComponent : kUintComponent;
        } else {
            if (!Named(kSysvalues, "system value", args[i], &element.sysvalue)) return false;
            // The values from vertex_id (6) up to sample_index (10).
            if (element.sysvalue >= 6) element.componentType = kUintComponent;
        }
    }
    list->push_back(element);
    return true;
}

// (float,float,float,float): the resource's return type, four bits a component.
bool Assembler::ReturnType(const std::string& text, uint32_t* token) {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return Fail("expected (TYPE,TYPE,TYPE,TYPE), found " + text);
    std::vector<std::string> parts;
    std::stringstream list(text.substr(1, text.size() - 2));
    for (std::string part; std::getline(list, part, ',');) parts.push_back(part);
    if (parts.size() != 4) return Fail("a return type has four components: " + text);
    *token = 0;
    // The first component takes the lowest four bits: (float,float,float,float) gives 0x5555.
    for (size_t i = 0; i < 4; ++i) {
        uint32_t type = 0;
        if (!Named(kReturnTypes, "return type", parts[i], &type)) return false;
        *token |= type << (4 * i);
    }
    return true;
}

// Finds the instruction by taking parts off the end of the word until the table knows what is
// left, gathering control bits on the way. The row found then says how many destinations and
// sources must follow. "mul_sat" becomes mul with the saturate bit.
bool Assembler::Instruction(const std::string& word, const std::vector<std::string>& args) {
    std::string name = word;
    uint32_t controls = 0;
    std::vector<uint32_t> operands;
    // _aoffimmi(u,v,w): a texel offset in the extended opcode token that follows the opcode's.
    const size_t offsets = name.find("_aoffimmi(");
    if (offsets != std::string::npos) {
        if (name.back() != ')') return Fail("bad offsets in " + word);
        // 10 is the length of "_aoffimmi(", and 11 counts the closing parenthesis as well.
        std::stringstream list(name.substr(offsets + 10, name.size() - offsets - 11));
        uint32_t token = 1;
        int k = 0;
        for (std::string part; std::getline(list, part, ','); ++k) {
            char* end = nullptr;
            const long v = std::strtol(part.c_str(), &end, 10);
            // Each offset has four bits in two's complement, which gives the range -8 to 7, and
            // there are at most three; ones left out stay 0.
            if (*end != 0 || part.empty() || v < -8 || v > 7 || k > 2) return Fail("bad offsets in " + word);
            // The offsets stand at bits 9, 13 and 17. (-1,0,0) gives 0xF << 9 | 1 = 0x1E01.
            token |= (static_cast<uint32_t>(v) & 0xF) << (9 + 4 * k);
        }
        // Pushed before any operand, so that Emit writes it right behind the opcode token and
        // counts it in the length.
        operands.push_back(token);
        controls |= kExtendedBit;
        name.resize(offsets);
    }
    // The whole name is tried first, so an instruction whose own name ends like a suffix is found
    // before anything is cut off.
    const DxbcInstruction* row = DxbcInstruction_Named(name);
    // One suffix goes in each round, from the end. The loop ends because the name gets shorter
    // every time and a suffix must leave at least one character.
    while (row == nullptr) {
        const Name* suffix = nullptr;
        for (const Name& s : kSuffixes)
            if (name.size() > std::strlen(s.name) && name.compare(name.size() - std::strlen(s.name), std::string::npos, s.name) == 0)
                suffix = &s;
        if (suffix == nullptr) return Fail("unknown statement " + word);
        name.resize(name.size() - std::strlen(suffix->name));
        row = DxbcInstruction_Named(name);
        // Told by the suffix's text and not its bits, since _z sets none: without this a _z on the
        // wrong instruction would pass unnoticed.
        const bool test = std::strcmp(suffix->name, "_z") == 0 || std::strcmp(suffix->name, "_nz") == 0;
        if (row != nullptr && test && !IsConditional(name)) return Fail(word + ": only conditionals take _z or _nz");
        // Saturation clamps a result, so an instruction without a destination has nothing to apply
        // it to.
        if (row != nullptr && suffix->value == kSaturateBit && row->destinations == 0)
            return Fail(word + ": only arithmetic saturates");
        // sampleinfo's return type is one bit, resinfo's two.
        controls |= std::strcmp(suffix->name, "_uint") == 0 && name == "sampleinfo" ? 1u << 11 : suffix->value;
    }
    if (row->opcode == kFunctionCall) {
        // fcall fpN[I][J] BODY: the body's index, then the interface.
        uint32_t body = 0;
        if (args.size() != 2 || !Number(args[1], "function index", &body)) return Fail("fcall takes fpN[I][J] and an index");
        // The body's index comes first in the stream although the text gives it last.
        operands.push_back(body);
        if (!Operand(args[0], false, &operands)) return false;
        return Emit(row->opcode, controls, operands);
    }
    // Destinations are written first, so the position of an operand alone decides whether it gets
    // a mask or a swizzle.
    const size_t count = row->destinations + row->sources;
    if (args.size() != count) return Fail(word + " takes " + std::to_string(count) + " operands");
    for (size_t i = 0; i < args.size(); ++i)
        if (!Operand(args[i], i < row->destinations, &operands)) return false;
    return Emit(row->opcode, controls, operands);
}

// Handles the words that start with dcl_. `known` turns false only when no branch matched, and
// Statement then tries the word as an instruction. The arguments are a copy because the pixel
// input forms remove the interpolation mode from them.
bool Assembler::Declaration(const std::string& word, std::vector<std::string> args, bool* known) {
    *known = true;
    std::vector<uint32_t> operands;
    // For declarations of a single register; true gives it a mask, false the form of a source.
    auto one = [&](bool destination) {
        if (args.size() != 1) return Fail(word + " takes one operand");
        return Operand(args[0], destination, &operands);
    };
    if (word == "dcl_globalFlags") {
        uint32_t flags = 0;
        for (const std::string& a : args) {
            // Flags may be joined by a bar with blanks around it, which then arrives as a word of
            // its own.
            if (a == "|") continue;
            uint32_t flag = 0;
            if (!Named(kGlobalFlags, "global flag", a, &flag)) return false;
            flags |= flag;
        }
        return Emit(kDclGlobalFlags, flags, operands);
    }
    if (word == "dcl_temps") {
        uint32_t n = 0;
        if (args.size() != 1 || !Number(args[0], "count", &n)) return Fail("dcl_temps takes a count");
        return Emit(kDclTemps, 0, {n});
    }
    if (word == "dcl_constantbuffer") {
        if (args.empty() || args.size() > 2) return Fail("dcl_constantbuffer takes cbN[SIZE] and an access pattern");
        uint32_t access = 0;
        // Without a pattern the buffer counts as immediateIndexed, whose bit is clear.
        if (args.size() == 2) {
            if (args[1] == "dynamicIndexed")
                access = 1u << 11;
            else if (args[1] != "immediateIndexed")
                return Fail("unknown access pattern " + args[1]);
        }
        // The size is the register's second index: cb0[4] gives the index words 0 and 4.
        if (!Operand(args[0], false, &operands)) return false;
        return Emit(kDclConstantBuffer, access, operands);
    }
    if (word == "dcl_sampler") {
        uint32_t mode = 0;
        if (args.empty() || args.size() > 2) return Fail("dcl_sampler takes sN and a mode");
        if (args.size() == 2 && !Named(kSamplerModes, "sampler mode", args[1], &mode)) return false;
        if (!Operand(args[0], false, &operands)) return false;
        return Emit(kDclSampler, mode << 11, operands);
    }
    const bool uavTyped = word.rfind("dcl_uav_typed_", 0) == 0;
    // The raw and structured resources share this prefix but have opcodes of their own and no
    // return type, so they are left to the branches below.
    if ((word.rfind("dcl_resource_", 0) == 0 && word != "dcl_resource_raw" && word != "dcl_resource_structured") ||
        uavTyped) {
        // 14 and 13 are the lengths of the two prefixes; what remains is the dimension, perhaps
        // with a sample count, as in texture2dms(4).
        std::string dimension = word.substr(uavTyped ? 14 : 13);
        uint32_t samples = 0;
        const size_t open = dimension.find('(');
        if (open != std::string::npos) {
            if (dimension.back() != ')' || !Number(dimension.substr(open + 1, dimension.size() - open - 2), "sample count", &samples))
                return false;
            dimension.resize(open);
        }
        uint32_t dim = 0;
        uint32_t returns = 0;
        if (!Named(kDimensions, "resource dimension", dimension, &dim)) return false;
        if (args.size() != 2) return Fail(word + " takes (T,T,T,T) and the register");
        if (!ReturnType(args[0], &returns) || !Operand(args[1], false, &operands)) return false;
        operands.push_back(returns);
        // The dimension stands at bit 11 and the sample count at bit 16: texture2dms(4) gives 4 <<
        // 11 | 4 << 16 = 0x42000. The return type is the last word, after the register.
        return Emit(uavTyped ? kDclUavTyped : kDclResource, dim << 11 | samples << 16, operands);
    }
    if (word == "dcl_resource_raw" || word == "dcl_uav_raw") {
        if (!one(false)) return false;
        return Emit(word == "dcl_uav_raw" ? kDclUavRaw : kDclResourceRaw, 0, operands);
    }
    if (word == "dcl_resource_structured" || word == "dcl_uav_structured" || word == "dcl_uav_structured_opc") {
        uint32_t stride = 0;
        if (args.size() != 2 || !Number(args[1], "stride", &stride)) return Fail(word + " takes the register and a stride");
        if (!Operand(args[0], false, &operands)) return false;
        operands.push_back(stride);
        const uint32_t opcode = word == "dcl_resource_structured" ? kDclResourceStructured : kDclUavStructured;
        // The _opc form is the same declaration with bit 23 set.
        return Emit(opcode, word == "dcl_uav_structured_opc" ? 1u << 23 : 0u, operands);
    }
    if (word == "dcl_input" || word == "dcl_output") {
        // Declared like a destination, since the components of an input or output are given as a
        // mask.
        if (!one(true)) return false;
        return Emit(word == "dcl_input" ? kDclInput : kDclOutput, 0, operands);
    }
    if (word == "dcl_input_ps") {
        uint32_t mode = 0;
        const Name* found = args.empty() ? nullptr : Find(kInterpolation, args[0]);
        if (found == nullptr) return Fail("dcl_input_ps takes an interpolation mode first");
        mode = found->value;
        // With the mode taken away, the register is the one operand left for the check below.
        args.erase(args.begin());
        if (!one(true)) return false;
        return Emit(kDclInputPs, mode << 11, operands);
    }
    if (word == "dcl_input_sgv" || word == "dcl_input_siv" || word == "dcl_input_ps_sgv" || word == "dcl_input_ps_siv" ||
        word == "dcl_output_siv") {
        // The pixel stage's system values are interpolated: the position without perspective, the
        // integer ones not at all, unless a mode is given first.
        uint32_t mode = word == "dcl_input_ps_siv" ? 4 : word == "dcl_input_ps_sgv" ? 1 : 0;
        if (word.rfind("dcl_input_ps", 0) == 0 && !args.empty()) {
            // A first word that is no mode is left in place and read as the register, so the
            // default mode stands.
            if (const Name* found = Find(kInterpolation, args[0])) {
                mode = found->value;
                args.erase(args.begin());
            }
        }
        uint32_t sysvalue = 0;
        if (args.size() != 2) return Fail(word + " takes a register and a system value");
        if (!Named(kSysvalues, "system value", args[1], &sysvalue) || !Operand(args[0], true, &operands)) return false;
        // The system value is a word after the register, while the mode goes into the opcode
        // token.
        operands.push_back(sysvalue);
        const uint32_t opcode = word == "dcl_input_sgv"      ? kDclInputSgv
                                : word == "dcl_input_siv"    ? kDclInputSiv
                                : word == "dcl_input_ps_sgv" ? kDclInputPsSgv
                                : word == "dcl_input_ps_siv" ? kDclInputPsSiv
                                                             : kDclOutputSiv;
        return Emit(opcode, mode << 11, operands);
    }
    if (word == "dcl_indexableTemp") {
        // xN[SIZE], COMPONENTS
        uint32_t reg = 0, size = 0, components = 0;
        const size_t open = args.empty() ? std::string::npos : args[0].find('[');
        if (args.size() != 2 || open == std::string::npos || args[0][0] != 'x' || args[0].back() != ']' ||
            !Number(args[0].substr(1, open - 1), "register", &reg) ||
            !Number(args[0].substr(open + 1, args[0].size() - open - 2), "size", &size) ||
            !Number(args[1], "component count", &components))
            return Fail("dcl_indexableTemp takes xN[SIZE] and a component count");
        // Three bare numbers without an operand token: "x0[8], 4" gives 0, 8, 4.
        return Emit(kDclIndexableTemp, 0, {reg, size, components});
    }
    if (word == "dcl_indexrange") {
        uint32_t count = 0;
        if (args.size() != 2 || !Number(args[1], "count", &count)) return Fail("dcl_indexrange takes a register and a count");
        if (!Operand(args[0], true, &operands)) return false;
        operands.push_back(count);
        return Emit(kDclIndexRange, 0, operands);
    }
    if (word == "dcl_immediateConstantBuffer") {
        // Custom data of class 3: its length (in words, the two heads included) in the word after
        // the opcode's, then four words an element.
        std::vector<uint32_t> data;
        for (const std::string& a : args) {
            std::vector<uint32_t> element;
            // Immediate gives a token and the numbers; five words mean four numbers, so l(1) is
            // refused here.
            if (a.rfind("l(", 0) != 0 || !Immediate(a, false, &element) || element.size() != 5)
                return Fail("dcl_immediateConstantBuffer takes l(a, b, c, d) elements");
            // The immediate's own token is left out, as the table holds values only.
            data.insert(data.end(), element.begin() + 1, element.end());
        }
        // Written without Emit: the length has a word of its own here, so the table may be longer
        // than 127 words. Two elements give a length of 8 + 2 = 10.
        m_tokens.push_back(kDxbcOpCustomData | 3u << 11);
        m_tokens.push_back(static_cast<uint32_t>(data.size() + 2));
        m_tokens.insert(m_tokens.end(), data.begin(), data.end());
        return true;
    }
    if (word == "dcl_function_body" || word == "dcl_function_table" || word == "dcl_interface") {
        // Class linkage: each operand is its number alone (fb0, ft1, fp0[ARRAY][CALLS]).
        std::vector<uint32_t> numbers;
        uint32_t array = 0, calls = 0;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Whatever letters stand before the first digit are passed over, and the number ends
            // at the bracket or at the end of the text.
            const size_t digits = a.find_first_of("0123456789");
            const size_t open = a.find('[');
            uint32_t n = 0;
            if (digits == std::string::npos || !Number(a.substr(digits, open == std::string::npos ? open : open - digits), "number", &n))
                return false;
            numbers.push_back(n);
            // Only the interface itself, the first operand, has the two brackets; the tables after
            // it are plain numbers.
            if (i == 0 && word == "dcl_interface") {
                const size_t second = a.find("][");
                if (open == std::string::npos || second == std::string::npos ||
                    !Number(a.substr(open + 1, second - open - 1), "array length", &array) ||
                    !Number(a.substr(second + 2, a.size() - second - 3), "call count", &calls))
                    return Fail("dcl_interface takes fpN[ARRAY][CALLS] and its tables");
            }
        }
        if (numbers.empty()) return Fail(word + " takes its number");
        if (word == "dcl_function_body") return numbers.size() == 1 ? Emit(kDclFunctionBody, 0, numbers) : Fail(word + " takes fbN");
        // The first number is the thing declared, the others are what it lists.
        // "dcl_function_table ft0 fb1 fb2" gives 0, 2, 1, 2: its number, the count, the bodies.
        std::vector<uint32_t> words = {numbers[0]};
        if (word == "dcl_interface") {
            words.push_back(calls);
            // The table count takes the low half of the word and the array length the high half.
            // "dcl_interface fp0[1][4] ft0 ft1" gives 0, 4, 0x10002, 0, 1.
            words.push_back(static_cast<uint32_t>(numbers.size() - 1) | array << 16);
        } else {
            words.push_back(static_cast<uint32_t>(numbers.size() - 1));
        }
        words.insert(words.end(), numbers.begin() + 1, numbers.end());
        return Emit(word == "dcl_interface" ? kDclInterface : kDclFunctionTable, 0, words);
    }
    *known = false;
    return true;
}

// Sends one line to the code for its first word. Until a program name has been read nothing else
// is accepted, since the version token opens the stream.
bool Assembler::Statement(const std::string& word, std::vector<std::string> args) {
    if (!m_haveVersion) {
        static const char* const kPrograms[] = {"vs_4_0", "vs_4_1", "vs_5_0", "ps_4_0", "ps_4_1", "ps_5_0"};
        bool found = false;
        for (const char* p : kPrograms) found = found || word == p;
        if (!found) return Fail("the first statement names the program: vs_4_0, vs_4_1, vs_5_0, ps_4_0, ps_4_1 or ps_5_0");
        m_haveVersion = true;
        // The name has a fixed form, checked above, so the digits are read by position. vs_5_0
        // gives 0x10050: 1 at bit 16 for a vertex program, then the major and minor version in
        // four bits each.
        m_model5 = word[3] == '5';
        m_versionToken = (word[0] == 'v' ? 1u : 0u) << 16 | static_cast<uint32_t>(word[3] - '0') << 4 |
                         static_cast<uint32_t>(word[5] - '0');
        return args.empty() || Fail("the program's name takes no operands");
    }
    // Inputs must name v registers and outputs o registers; both lists keep the order of the text,
    // which is also their order in the chunk.
    if (word == "isgn") return Signature(args, 'v', &m_inputs);
    if (word == "osgn") return Signature(args, 'o', &m_outputs);
    // Words copied into the stream as they are. No opcode or length is added, so the text must
    // give whole instructions. Base 0 reads 0x as hexadecimal, a leading 0 as octal, and the rest
    // as decimal.
    if (word == "raw") {
        for (const std::string& a : args) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(a.c_str(), &end, 0);
            if (*end != 0 || v > UINT32_MAX) return Fail("bad word " + a);
            m_tokens.push_back(static_cast<uint32_t>(v));
        }
        return true;
    }
    if (word.rfind("dcl_", 0) == 0) {
        bool known = false;
        if (!Declaration(word, args, &known)) return false;
        // A dcl_ word that Declaration does not know falls through to the instruction table.
        if (known) return true;
    }
    return Instruction(word, args);
}

// Lowest byte first, the byte order of the container, whatever the machine's own.
void PutU32(std::vector<uint8_t>* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A signature chunk in its tag's element layout: six words (ISGN, OSGN), a stream index before them
// (OSG5), or a stream index before and a minimum precision after (ISG1, OSG1).
std::vector<uint8_t> SignatureChunk(const std::vector<SignatureElement>& elements, const std::string& tag) {
    const bool output = tag[0] == 'O';
    const bool stream = tag == "OSG5" || tag.back() == '1';
    const bool precision = tag.back() == '1';
    // 24 bytes for ISGN and OSGN, 28 for OSG5, 32 for ISG1 and OSG1. It must agree with the words
    // written in the loop, or the name offsets point to the wrong place.
    const uint32_t size = 24 + (stream ? 4 : 0) + (precision ? 4 : 0);
    std::vector<uint8_t> body;
    PutU32(&body, static_cast<uint32_t>(elements.size()));
    // Where the elements start, counted from the start of the body: behind the count and this
    // word.
    PutU32(&body, 8);
    // The names follow the last element, so their offsets are known before they are written. With
    // two ISGN elements they start at 8 + 48 = 56, and if the first is POSITION, 9 bytes with its
    // zero, the second starts at 65.
    uint32_t names = 8 + size * static_cast<uint32_t>(elements.size());
    std::string text;
    for (const SignatureElement& e : elements) {
        if (stream) PutU32(&body, 0);
        PutU32(&body, names + static_cast<uint32_t>(text.size()));
        text += e.name;
        text += '\0';
        PutU32(&body, e.index);
        PutU32(&body, e.sysvalue);
        PutU32(&body, e.componentType);
        PutU32(&body, e.reg);
        // The sixth word is made of four single bytes: the element's mask, the mask of use, and
        // two zeros.
        body.push_back(e.mask);
        // Inputs say which components are read; outputs, inverted, which are never written.
        body.push_back(output ? 0 : e.mask);
        body.push_back(0);
        body.push_back(0);
        if (precision) PutU32(&body, 0);
    }
    // The names have any length, so the body is then filled up to a multiple of four, which keeps
    // the next chunk aligned.
    body.insert(body.end(), text.begin(), text.end());
    while (body.size() % 4 != 0) body.push_back(0xAB);
    return body;
}

// The tags a chunk of the text may take.
bool IsStreamTag(const std::string& tag) { return tag == "SHDR" || tag == "SHEX"; }
bool IsSignatureTag(const std::string& tag) {
    for (const char* t : {"ISGN", "ISG1", "OSGN", "OSG1", "OSG5"})
        if (tag == t) return true;
    return false;
}

std::vector<uint8_t> Assembler::StreamBody() const {
    std::vector<uint8_t> program;
    PutU32(&program, m_versionToken);
    // The length counts words and includes itself and the version, hence the 2.
    PutU32(&program, static_cast<uint32_t>(m_tokens.size() + 2));
    for (uint32_t t : m_tokens) PutU32(&program, t);
    return program;
}

// The chunk's text is a program of its own: a token stream's, or (after a program name of ours)
// a signature's lines.
bool Assembler::EndChunk() {
    Assembler chunk;
    const bool stream = IsStreamTag(m_chunkTag);
    // A signature chunk has no program name, and Statement insists on one, so one is put in front.
    // That added line takes the number of the chunk line, which lets both kinds count their first
    // own line from the one after it.
    if (!chunk.Parse(stream ? m_chunkText : "ps_4_0\n" + m_chunkText, stream ? m_chunkLine + 1 : m_chunkLine)) {
        // Taken over as it is: the message already names a line, and Fail would put a second one
        // before it.
        m_error = chunk.m_error;
        return false;
    }
    if (!chunk.m_haveVersion) return Fail("the " + m_chunkTag + " chunk names no program");
    const bool inputs = m_chunkTag[0] == 'I';
    // A signature's result is its element list alone, so instructions or lines of the other
    // direction would be lost; they are refused instead.
    if (!stream && (!chunk.m_tokens.empty() || !(inputs ? chunk.m_outputs : chunk.m_inputs).empty()))
        return Fail("the " + m_chunkTag + " chunk holds only " + (inputs ? "isgn" : "osgn") + " lines");
    m_chunks.push_back({m_chunkTag, stream ? chunk.StreamBody() : SignatureChunk(inputs ? chunk.m_inputs : chunk.m_outputs, m_chunkTag)});
    // An empty tag is what tells Parse that it is outside a chunk again.
    m_chunkTag.clear();
    m_chunkText.clear();
    return true;
}

bool Assembler::Parse(const std::string& text, int firstLine) {
    std::istringstream lines(text);
    std::string line;
    // One less, because the loop counts up before it looks at a line.
    m_line = firstLine - 1;
    while (std::getline(lines, line)) {
        ++m_line;
        // Kept before the comments are cut, as the chunk's own Parse cuts them again.
        const std::string whole = line;
        for (const char* comment : {"#", "//"}) {
            const size_t at = line.find(comment);
            if (at != std::string::npos) line.resize(at);
        }
        std::vector<std::string> words = SplitOperands(line);
        if (words.empty()) continue;
        const std::string word = words.front();
        words.erase(words.begin());
        // Inside a chunk nothing is assembled yet: lines are gathered until end_chunk, and
        // EndChunk then handles them together.
        if (!m_chunkTag.empty()) {
            if (word == "chunk") return Fail("a chunk stands inside the " + m_chunkTag + " chunk");
            if (word != "end_chunk") {
                m_chunkText += whole + "\n";
                continue;
            }
            if (!words.empty()) return Fail("end_chunk takes no operands");
            if (!EndChunk()) return false;
            continue;
        }
        if (word == "chunk") {
            if (words.size() != 1 || !(IsStreamTag(words[0]) || IsSignatureTag(words[0])))
                return Fail("chunk takes one tag: SHDR, SHEX, ISGN, ISG1, OSGN, OSG1 or OSG5");
            m_chunkTag = words[0];
            m_chunkLine = m_line;
            continue;
        }
        if (word == "end_chunk") return Fail("end_chunk ends no chunk");
        if (!Statement(word, words)) return false;
    }
    if (!m_chunkTag.empty()) {
        // Fail reports m_line, which stands at the end of the text by now.
        m_line = m_chunkLine;
        return Fail("the " + m_chunkTag + " chunk has no end_chunk");
    }
    return true;
}

// Parses the text and then lays out the container: magic, checksum, a version word, total size,
// chunk count, chunk offsets, chunks. The text's extra chunks come first, then the inputs, the
// outputs and the program.
bool Assembler::Run(const std::string& text, std::vector<uint8_t>* container, std::string* error) {
    if (!Parse(text, 1)) {
        *error = m_error;
        return false;
    }
    if (!m_haveVersion) {
        *error = "no program: the first statement names it (vs_4_0, vs_4_1, vs_5_0, ps_4_0, ps_4_1 or ps_5_0)";
        return false;
    }
    std::vector<ExtraChunk> chunks = m_chunks;
    chunks.push_back({"ISGN", SignatureChunk(m_inputs, "ISGN")});
    chunks.push_back({"OSGN", SignatureChunk(m_outputs, "OSGN")});
    chunks.push_back({m_model5 ? "SHEX" : "SHDR", StreamBody()});
    const uint32_t count = static_cast<uint32_t>(chunks.size());
    std::vector<uint8_t> out = {'D', 'X', 'B', 'C'};
    // Four bytes of magic and 16 for the checksum, which stays zero until Reseal.
    out.resize(20, 0);
    PutU32(&out, 1);
    const size_t sizeAt = out.size();
    // A placeholder, as the total is known only once the chunks are written; its position is kept
    // in sizeAt.
    PutU32(&out, 0);
    PutU32(&out, count);
    // The header is 32 bytes, and each chunk has one offset word after it. With three chunks the
    // first starts at 32 + 12 = 44.
    uint32_t at = 32 + 4 * count;
    for (const ExtraChunk& chunk : chunks) {
        PutU32(&out, at);
        // 8 for the tag and the size that stand before each body.
        at += 8 + static_cast<uint32_t>(chunk.body.size());
    }
    for (const ExtraChunk& chunk : chunks) {
        out.insert(out.end(), chunk.tag.begin(), chunk.tag.end());
        PutU32(&out, static_cast<uint32_t>(chunk.body.size()));
        out.insert(out.end(), chunk.body.begin(), chunk.body.end());
    }
    const uint32_t total = static_cast<uint32_t>(out.size());
    // The size has to be in place before Reseal, because the checksum covers it.
    std::memcpy(out.data() + sizeAt, &total, 4);
    Reseal(&out);
    *container = std::move(out);
    return true;
}

} // namespace

// Each call has an assembler of its own, so nothing carries over from one text to the next. On
// failure the container is left as it was, and on success the error is.
bool Assemble(const std::string& text, std::vector<uint8_t>* container, std::string* error) {
    return Assembler().Run(text, container, error);
}

// Works on the bytes in place, and so has to be called again after any change to them. A container
// of 20 bytes or fewer holds no more than the magic and the checksum and is left alone.
void Reseal(std::vector<uint8_t>* container) {
    if (container->size() > 20) Dxbc_Seal(container->data(), container->size());
}

} // namespace dxbc
