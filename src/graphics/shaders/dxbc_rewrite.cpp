#include "graphics/shaders/dxbc_rewrite.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "script/package/package_bytes.h"

namespace {

constexpr uint32_t kOpcodeMask = 0x7FF;
constexpr uint32_t kExtended = 1u << 31;
constexpr uint32_t kSaturate = 1u << 13;
constexpr uint32_t kTestNonZero = 1u << 18;
constexpr uint32_t kResInfoReturnType = 3u << 11; // 0 float, 1 reciprocal float, 2 integer
constexpr uint32_t kResInfoReciprocal = 1u << 11;
constexpr uint32_t kSampleInfoInteger = 1u << 11;
constexpr uint32_t kSampleIndex = 10; // the system value
constexpr uint32_t kImmediateBufferClass = 3; // of custom data
constexpr uint32_t kIdentitySwizzle = 0xE4;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr uint32_t kOneFloat = 0x3F800000u;
// Indexing nested deeper than this (an index register indexed by another...) is refused.
constexpr int kIndexDepth = 2;

enum OperandType : uint32_t {
    kTemp = 0,
    kInput = 1,
    kOutput = 2,
    kIndexableTemp = 3,
    kImmediate32 = 4,
    kImmediate64 = 5,
    kSampler = 6,
    kResource = 7,
    kConstantBuffer = 8,
    kImmediateConstantBuffer = 9,
    kLabel = 10,
    kPrimitiveId = 11,
    kOutputDepth = 12,
    kNull = 13,
    kRasterizer = 14,
    kOutputCoverage = 15,
    kUnorderedAccessView = 30,
    kInputCoverage = 35,
    kOutputDepthGreater = 38,
    kOutputDepthLess = 39,
};

// The operand types a vertex or pixel program may hold and the indexes each takes; -1 for none.
int IndexesOf(uint32_t type) {
    switch (type) {
    case kTemp: case kInput: case kOutput: case kSampler: case kResource: case kImmediateConstantBuffer: case kLabel:
    case kUnorderedAccessView: return 1;
    case kIndexableTemp: case kConstantBuffer: return 2;
    case kImmediate32: case kImmediate64: case kPrimitiveId: case kOutputDepth: case kNull: case kRasterizer:
    case kOutputCoverage: case kInputCoverage: case kOutputDepthGreater: case kOutputDepthLess: return 0;
    default: return -1;
    }
}

struct Operand {
    uint32_t at = 0; // its first word in the stream
    uint32_t words = 0;
    uint32_t token = 0;
    uint32_t type = 0;
    uint32_t components = 0; // 0, 1 or 4
    uint32_t mode = 0;       // of four components: 0 a mask, 1 a swizzle, 2 one component
    uint32_t select = 0;     // the mask, the swizzle or the component
    uint32_t dimensions = 0;
    uint32_t index[3] = {};
    bool relative[3] = {};
    uint32_t modifier = 0; // 1 negated, 2 its size, 3 both
};

// What each operand of an instruction must be, where it is more than a destination then values:
// d a destination, v a value, r a resource (a texture or a view), R a resource or the rasterizer,
// s a sampler, l a label, i an input register. vkd3d-shader 1.2 looks a resource or sampler operand
// up among the declarations without asking its type.
struct OperandRoles {
    uint32_t opcode;
    const char* roles;
};
constexpr OperandRoles kRoles[] = {
    {4, "l"},        // call
    {5, "vl"},       // callc
    {44, "l"},       // label
    {45, "dvr"},     // ld
    {46, "dvrv"},    // ld_ms
    {61, "dvr"},     // resinfo
    {69, "dvrs"},    // sample
    {70, "dvrsv"},   // sample_c
    {71, "dvrsv"},   // sample_c_lz
    {72, "dvrsv"},   // sample_l
    {73, "dvrsvv"},  // sample_d
    {74, "dvrsv"},   // sample_b
    {109, "dvrs"},   // gather4
    {110, "dRv"},    // samplepos
    {111, "dR"},     // sampleinfo
    {121, "dr"},     // bufinfo
    {126, "dvrsv"},  // gather4_c
    {127, "dvvrs"},  // gather4_po
    {128, "dvvrsv"}, // gather4_po_c
    {165, "dvr"},    // ld_raw
    {167, "dvvr"},   // ld_structured
    {203, "div"},    // eval_snapped
    {204, "div"},    // eval_sample_index
    {205, "di"},     // eval_centroid
};

char RoleOf(const DxbcInstruction* row, size_t operand) {
    for (const OperandRoles& r : kRoles)
        if (r.opcode == row->opcode) return r.roles[operand];
    return operand < row->destinations ? 'd' : 'v';
}

bool HasRole(char role, uint32_t type) {
    switch (role) {
    case 'd': return type == kTemp || type == kOutput || type == kIndexableTemp || type == kNull || type == kOutputDepth ||
                     type == kOutputCoverage || type == kOutputDepthGreater || type == kOutputDepthLess;
    case 'v': return type == kTemp || type == kInput || type == kIndexableTemp || type == kImmediate32 ||
                     type == kImmediate64 || type == kConstantBuffer || type == kImmediateConstantBuffer ||
                     type == kPrimitiveId || type == kInputCoverage;
    case 'r': return type == kResource || type == kUnorderedAccessView;
    case 'R': return type == kResource || type == kRasterizer;
    case 's': return type == kSampler;
    case 'l': return type == kLabel;
    case 'i': return type == kInput;
    default: return false;
    }
}

bool IsDeclaration(const DxbcInstruction* row) {
    return row->opcode == kDxbcOpCustomData || std::strncmp(row->name, "dcl_", 4) == 0;
}

// The block an instruction stands in.
struct Block {
    uint32_t opcode;     // if, loop or switch
    bool second = false; // an if's else, a switch's default
    // A switch's: a case or default read, and whether vkd3d-shader 1.2 holds its last case open
    // (no break, continue or ret of its own since).
    bool cased = false;
    bool open = false;
};

class StreamReader {
public:
    StreamReader(const uint8_t* stream, uint32_t words, const DxbcProgram& program)
        : m_program(program), m_pixel(program.pixel) {
        m_words.resize(words);
        for (uint32_t i = 0; i < words; ++i) m_words[i] = Package_ReadU32(stream + 4 * i);
    }
    bool Run(DxbcStreamNeeds* needs, std::string* message);
    bool Changed() const { return m_changed; }
    // The stream rewritten, its two head words included.
    std::vector<uint32_t> Rewritten() const;

private:
    bool Fail(const std::string& why) {
        m_message = std::string("the program's ") + (m_row != nullptr ? m_row->name : "instruction") + " instruction (word " +
                    std::to_string(m_at) + ") " + why;
        return false;
    }
    bool Refuse(const std::string& why) {
        m_message = std::string("the program's ") + m_row->name + " instruction cannot be translated: " + why;
        return false;
    }
    bool ReadOperand(uint32_t* at, uint32_t end, int depth, Operand* out);
    bool CheckRegisters(const Operand& operand);
    bool Declaration(uint32_t end);
    bool ControlFlow(const std::vector<Operand>& operands);
    bool Instruction(uint32_t end, uint32_t operandsAt);
    void Need(const DxbcInstruction* row);
    void Copy(uint32_t from, uint32_t count) { m_out.insert(m_out.end(), m_words.begin() + from, m_words.begin() + from + count); }
    std::vector<uint32_t> Words(const Operand& operand) const {
        return std::vector<uint32_t>(m_words.begin() + operand.at, m_words.begin() + operand.at + operand.words);
    }
    void Emit(uint32_t token, std::initializer_list<std::vector<uint32_t>> operands,
              const std::vector<uint32_t>& extended = {});
    uint32_t Extra(int which) {
        m_extraTemps = true;
        return m_temps + static_cast<uint32_t>(which);
    }
    bool RewriteFirstBit(const std::vector<Operand>& operands);
    bool RewriteResInfo(const std::vector<Operand>& operands);
    void RewriteSampleInfo(const std::vector<Operand>& operands);
    void RewriteSwapC(const std::vector<Operand>& operands);

    const DxbcProgram& m_program;
    bool m_pixel;
    std::vector<uint32_t> m_words;
    std::vector<uint32_t> m_out;
    std::string m_message;
    DxbcStreamNeeds* m_needs = nullptr;
    const DxbcInstruction* m_row = nullptr;
    uint32_t m_at = 0;
    uint32_t m_token = 0;
    uint32_t m_operandsAt = 0; // the instruction's first operand, past its extended opcode tokens
    bool m_changed = false;
    bool m_haveTemps = false;
    uint32_t m_temps = 0;
    int64_t m_tempsAt = -1; // where dcl_temps's count stands in m_out
    bool m_extraTemps = false;
    std::vector<uint32_t> m_indexable; // x registers: their sizes, 0 for undeclared
    std::vector<uint64_t> m_declared;  // samplers, resources and constant buffers: type << 32 | register
    bool m_haveImmediateBuffer = false;
    uint8_t m_components[2][32] = {}; // the components declared of each input and output register
    bool m_declaring = false; // reading a declaration's own operand
    std::vector<Block> m_blocks;
};

// A swizzle as a compiler writes it for a destination's mask: the places outside the mask repeat
// the first component read. vkd3d-shader 1.2 copies a register whole on mov when the swizzle is
// xyzw, whatever the mask.
uint32_t Canonical(uint32_t swizzle, uint32_t mask) {
    if (mask == 0xF || mask == 0) return swizzle;
    uint32_t first = 0;
    for (uint32_t k = 4; k-- > 0;)
        if ((mask >> k & 1) != 0) first = swizzle >> (2 * k) & 3;
    uint32_t out = 0;
    for (uint32_t k = 0; k < 4; ++k) out |= ((mask >> k & 1) != 0 ? swizzle >> (2 * k) & 3 : first) << (2 * k);
    return out;
}

std::vector<uint32_t> TempDestination(uint32_t reg, uint32_t mask) { return {2u | mask << 4 | kTemp << 12 | 1u << 20, reg}; }
// A temporary read into a destination of that mask, each component from its own place unless the
// swizzle says otherwise.
std::vector<uint32_t> TempSource(uint32_t reg, uint32_t mask, uint32_t swizzle = kIdentitySwizzle) {
    return {2u | 1u << 2 | Canonical(swizzle, mask) << 4 | kTemp << 12 | 1u << 20, reg};
}
std::vector<uint32_t> Immediate(uint32_t value) { return {2u | kImmediate32 << 12, value, value, value, value}; }

void StreamReader::Emit(uint32_t token, std::initializer_list<std::vector<uint32_t>> operands,
                        const std::vector<uint32_t>& extended) {
    uint32_t length = 1 + static_cast<uint32_t>(extended.size());
    for (const std::vector<uint32_t>& o : operands) length += static_cast<uint32_t>(o.size());
    m_out.push_back(token | (extended.empty() ? 0u : kExtended) | length << 24);
    m_out.insert(m_out.end(), extended.begin(), extended.end());
    for (const std::vector<uint32_t>& o : operands) m_out.insert(m_out.end(), o.begin(), o.end());
    m_changed = true;
}

void StreamReader::Need(const DxbcInstruction* row) {
    if (row->glsl > 330) {
        m_needs->glsl = std::max(m_needs->glsl, row->glsl);
        if (std::find(m_needs->beyond330.begin(), m_needs->beyond330.end(), row) == m_needs->beyond330.end())
            m_needs->beyond330.push_back(row);
    }
    if (row->fault != nullptr &&
        std::find(m_needs->libraryFaults.begin(), m_needs->libraryFaults.end(), row) == m_needs->libraryFaults.end())
        m_needs->libraryFaults.push_back(row);
}

bool StreamReader::ReadOperand(uint32_t* at, uint32_t end, int depth, Operand* out) {
    *out = Operand{};
    out->at = *at;
    if (*at >= end) return Fail("has fewer operands than its form");
    const uint32_t token = m_words[(*at)++];
    out->token = token;
    out->type = (token >> 12) & 0xFF;
    switch (token & 3) {
    case 0: out->components = 0; break;
    case 1: out->components = 1; break;
    case 2:
        out->components = 4;
        out->mode = (token >> 2) & 3;
        out->select = out->mode == 0 ? (token >> 4) & 0xF : out->mode == 1 ? (token >> 4) & 0xFF : (token >> 4) & 3;
        if (out->mode == 3) return Fail("has an operand of an unknown component selection");
        break;
    default: return Fail("has an operand of N components, which no vertex or pixel program holds");
    }
    // One extended token at most, of a modifier (none, negation, size or both) and its precision.
    if ((token & kExtended) != 0) {
        if (*at >= end) return Fail("runs past its length");
        const uint32_t extended = m_words[(*at)++];
        if ((extended & kExtended) != 0 || (extended & 0x3F) != 1 || ((extended >> 6) & 0xFF) > 3 ||
            (extended >> 17) != 0)
            return Fail("has an operand of an extended form no program has");
        out->modifier = (extended >> 6) & 0xFF;
    }
    // 64-bit immediates serve only the double-precision instructions, which vkd3d-shader 1.2 has not.
    if (out->type == kImmediate64) return Fail("has a 64-bit immediate operand");
    if (out->type == kImmediate32) {
        const uint32_t values = out->components == 4 ? 4u : 1u;
        if (out->components == 0 || end - *at < values) return Fail("has an immediate operand of the wrong size");
        *at += values;
    }
    out->dimensions = (token >> 20) & 3;
    const int indexes = IndexesOf(out->type);
    if (indexes < 0) return Fail("has an operand of type " + std::to_string(out->type) + ", which no vertex or pixel program holds");
    if (static_cast<uint32_t>(indexes) != out->dimensions)
        return Fail("has an operand of type " + std::to_string(out->type) + " with " + std::to_string(out->dimensions) +
                    " indexes, not " + std::to_string(indexes));
    for (uint32_t d = 0; d < out->dimensions; ++d) {
        const uint32_t representation = (token >> (22 + 3 * d)) & 7;
        if (representation > 4) return Fail("has an operand index of an unknown form");
        const uint32_t immediateWords = representation == 1 || representation == 4 ? 2 : representation == 2 ? 0 : 1;
        if (end - *at < immediateWords) return Fail("runs past its length");
        if (immediateWords > 0) out->index[d] = m_words[*at];
        if (immediateWords == 2 && m_words[*at + 1] != 0) return Fail("has an operand index past 32 bits");
        *at += immediateWords;
        if (representation >= 2) {
            if (depth >= kIndexDepth) return Fail("indexes an index by a register");
            Operand index;
            if (!ReadOperand(at, end, depth + 1, &index)) return false;
            if ((index.type != kTemp && index.type != kIndexableTemp) || index.components != 4 || index.mode != 2)
                return Fail("indexes by an operand that is not one component of a temporary");
            out->relative[d] = true;
        }
    }
    out->words = *at - out->at;
    return CheckRegisters(*out);
}

// Temporaries within their declared count, indexable ones declared and, at a fixed index, within
// their size, samplers, resources, constant buffers and the immediate constant buffer declared, and
// indexing by a register only of the constant buffers, the immediate constant buffer and indexable
// temporaries (the only registers vkd3d-shader 1.2 indexes so).
bool StreamReader::CheckRegisters(const Operand& o) {
    // The registers a stage has: 32 inputs and outputs, 128 textures, 16 samplers, 14 constant
    // buffers of 4096 registers.
    const uint32_t limit = o.type == kInput || o.type == kOutput ? 32
                           : o.type == kResource ? 128
                           : o.type == kSampler ? 16
                           : o.type == kConstantBuffer ? 14
                                                       : UINT32_MAX;
    if (o.dimensions > 0 && !o.relative[0] && o.index[0] >= limit)
        return Fail("uses register " + std::to_string(o.index[0]) + " of type " + std::to_string(o.type) +
                    ", past the stage's " + std::to_string(limit));
    if (o.type == kConstantBuffer && !o.relative[1] && o.index[1] >= 4096)
        return Fail("reads past a constant buffer's 4096 registers");
    if (!m_declaring &&
        (o.type == kSampler || o.type == kResource || o.type == kConstantBuffer || o.type == kUnorderedAccessView)) {
        const uint64_t key = static_cast<uint64_t>(o.type) << 32 | o.index[0];
        const char* prefix = o.type == kSampler ? "s" : o.type == kResource ? "t" : o.type == kConstantBuffer ? "cb" : "u";
        if (std::find(m_declared.begin(), m_declared.end(), key) == m_declared.end())
            return Fail(std::string("uses ") + prefix + std::to_string(o.index[0]) + ", which is not declared");
    }
    if (o.type == kImmediateConstantBuffer && !m_haveImmediateBuffer)
        return Fail("reads the immediate constant buffer, which the program has not");
    if (o.type == kTemp && o.index[0] >= m_temps)
        return Fail("uses r" + std::to_string(o.index[0]) + " beyond its " + std::to_string(m_temps) + " declared temporaries");
    if (o.type == kIndexableTemp && (o.index[0] >= m_indexable.size() || m_indexable[o.index[0]] == 0))
        return Fail("uses x" + std::to_string(o.index[0]) + ", which is not declared");
    if (o.type == kIndexableTemp && !o.relative[1] && o.index[1] >= m_indexable[o.index[0]])
        return Fail("uses x" + std::to_string(o.index[0]) + "[" + std::to_string(o.index[1]) + "] past its " +
                    std::to_string(m_indexable[o.index[0]]) + " registers");
    for (uint32_t d = 0; d < o.dimensions; ++d) {
        if (!o.relative[d]) continue;
        const bool indexable = (o.type == kConstantBuffer && d == 1) || (o.type == kImmediateConstantBuffer && d == 0) ||
                               (o.type == kIndexableTemp && d == 1);
        if (!indexable)
            return Refuse("it indexes a register of type " + std::to_string(o.type) +
                          " by a register, which vkd3d-shader 1.2 does not implement");
    }
    return true;
}

// A declaration's words are its form's, no more and no fewer: vkd3d-shader 1.2 reads a declaration
// by its form, not by its length, and would read what follows a short form as instructions.
bool StreamReader::Declaration(uint32_t end) {
    const uint32_t opcode = m_row->opcode;
    uint32_t at = m_at + 1;
    if ((m_token & kExtended) != 0 && opcode != kDxbcOpCustomData) return Fail("has an extended opcode token");
    auto exactly = [&](uint32_t words) { return end - at == words || Fail("has the wrong length"); };
    switch (opcode) {
    case kDxbcOpCustomData:
        m_haveImmediateBuffer = m_haveImmediateBuffer || ((m_token >> 11) & 0x1FFFFF) == kImmediateBufferClass;
        return true;
    case kDxbcOpDclGlobalFlags: return exactly(0);
    case kDxbcOpDclTemps:
        if (!exactly(1)) return false;
        if (m_haveTemps) return Fail("declares the temporaries a second time");
        m_haveTemps = true;
        m_temps = m_words[at];
        if (m_temps > 4096) return Fail("declares more temporaries than a program may have");
        m_tempsAt = static_cast<int64_t>(m_out.size()) + 1;
        return true;
    case kDxbcOpDclIndexableTemp: {
        if (!exactly(3)) return false;
        const uint32_t reg = m_words[at], size = m_words[at + 1], components = m_words[at + 2];
        if (reg >= 4096 || size == 0 || size > 4096 || components == 0 || components > 4)
            return Fail("declares an indexable temporary of a size or width no program has");
        if (reg >= m_indexable.size()) m_indexable.resize(reg + 1, 0);
        if (m_indexable[reg] != 0) return Fail("declares x" + std::to_string(reg) + " a second time");
        m_indexable[reg] = size;
        return true;
    }
    default: break;
    }
    Operand operand;
    m_declaring = true;
    const bool read = ReadOperand(&at, end, 0, &operand);
    m_declaring = false;
    if (!read) return false;
    // The words after the operand: a resource's return type or a structure's stride, a system value.
    const bool trailing = opcode == kDxbcOpDclResource || opcode == kDxbcOpDclResourceStructured ||
                          opcode == kDxbcOpDclInputSgv || opcode == kDxbcOpDclInputSiv || opcode == kDxbcOpDclInputPsSgv ||
                          opcode == kDxbcOpDclInputPsSiv || opcode == kDxbcOpDclOutputSiv;
    if (!exactly(trailing ? 1 : 0)) return false;
    if (opcode == kDxbcOpDclResource || opcode == kDxbcOpDclConstantBuffer || opcode == kDxbcOpDclSampler ||
        opcode == kDxbcOpDclResourceRaw || opcode == kDxbcOpDclResourceStructured) {
        const uint32_t type = opcode == kDxbcOpDclSampler ? kSampler : opcode == kDxbcOpDclConstantBuffer ? kConstantBuffer : kResource;
        if (operand.type != type || operand.relative[0]) return Fail("declares a register of another kind");
        const uint64_t key = static_cast<uint64_t>(type) << 32 | operand.index[0];
        if (std::find(m_declared.begin(), m_declared.end(), key) != m_declared.end())
            return Fail("declares a register a second time");
        if (opcode == kDxbcOpDclResource) {
            // A texture or typed buffer (dimensions 1 to 10), each component's type one of the five.
            const uint32_t dimension = (m_token >> 11) & 0x1F;
            bool returns = true;
            for (uint32_t k = 0; k < 4; ++k) returns = returns && ((m_words[at] >> (4 * k)) & 0xF) - 1 < 5;
            if (dimension < 1 || dimension > 10 || !returns) return Fail("declares a resource of a kind it has not");
        }
        if (opcode == kDxbcOpDclSampler && ((m_token >> 11) & 0xF) > 2) return Fail("declares a sampler of a mode it has not");
        m_declared.push_back(key);
        return true;
    }
    if (!m_pixel && (opcode == kDxbcOpDclInputPs || opcode == kDxbcOpDclInputPsSgv || opcode == kDxbcOpDclInputPsSiv))
        return Fail("belongs to pixel programs");
    // Inputs declare input registers (or the coverage read), outputs output registers (or the depth
    // and the coverage written).
    const bool output = opcode == kDxbcOpDclOutput || opcode == kDxbcOpDclOutputSiv;
    const bool kind = output ? operand.type == kOutput ||
                                   (opcode == kDxbcOpDclOutput &&
                                    (operand.type == kOutputDepth || operand.type == kOutputCoverage ||
                                     operand.type == kOutputDepthGreater || operand.type == kOutputDepthLess))
                             : operand.type == kInput || (opcode == kDxbcOpDclInput && operand.type == kInputCoverage);
    if (!kind) return Fail("declares a register of another kind");
    if (opcode == kDxbcOpDclInputPs && (((m_token >> 11) & 0xF) == 0 || ((m_token >> 11) & 0xF) > 7))
        return Fail("declares an interpolation it has not");
    // A register declares the components it holds, each once; the depth and the coverage have one.
    const bool registers = operand.type == kInput || operand.type == kOutput;
    if (registers ? operand.components != 4 || operand.mode != 0 || operand.select == 0 || operand.relative[0]
                  : operand.components == 4)
        return Fail("declares no components of its register");
    if (registers) {
        uint8_t& declared = m_components[output ? 1 : 0][operand.index[0]];
        if ((declared & operand.select) != 0) return Fail("declares components of its register a second time");
        declared = static_cast<uint8_t>(declared | operand.select);
    }
    if (trailing) {
        // The system values each declaration may name in a vertex or pixel program.
        const uint32_t value = m_words[at];
        const bool named = opcode == kDxbcOpDclInputSgv    ? !m_pixel && (value == 6 || value == 8)
                           : opcode == kDxbcOpDclInputPsSgv ? value == 7 || value == 9 || value == 10
                           : opcode == kDxbcOpDclInputPsSiv ? value >= 1 && value <= 5
                           : opcode == kDxbcOpDclOutputSiv  ? !m_pixel && value >= 1 && value <= 3
                                                            : false;
        if (!named) return Fail("names system value " + std::to_string(value) + ", which it cannot here");
        // The signature names the same value at that register, as vkd3d-shader 1.2 takes the
        // value's type from it.
        bool given = false;
        for (const DxbcSignatureElement& e : output ? m_program.outputs : m_program.inputs)
            given = given || (e.reg == operand.index[0] && e.sysvalue == value && (e.mask & operand.select) != 0);
        if (!given) return Fail("names system value " + std::to_string(value) + ", which its signature does not give the register");
        if (value == kSampleIndex) Need(&kDxbcSampleIndexInput);
        return true;
    }
    if (opcode == kDxbcOpDclInput && operand.type == kInputCoverage) Need(&kDxbcCoverageInput);
    if (opcode == kDxbcOpDclOutput && operand.type == kOutputCoverage) Need(&kDxbcCoverageOutput);
    if (opcode == kDxbcOpDclInputPs && operand.type == kInput) {
        const uint32_t mode = (m_token >> 11) & 0xF;
        if (mode == 6 || mode == 7) Need(&kDxbcSampleInterpolation);
        if (operand.index[0] < 32) {
            if (m_needs->interpolation.size() <= operand.index[0]) m_needs->interpolation.resize(operand.index[0] + 1, 0);
            m_needs->interpolation[operand.index[0]] = static_cast<uint8_t>(mode);
        }
    }
    return true;
}

// The nesting of ifs, loops and switches, which vkd3d-shader 1.2 takes on trust. It asserts that a
// switch's break stands in a case (so nothing may come between a switch and its first case) and
// that each switch ends after a jump of its own: a switch whose last case runs into endswitch gets
// the break it implies.
bool StreamReader::ControlFlow(const std::vector<Operand>& operands) {
    const uint32_t opcode = m_row->opcode;
    auto inside = [&](uint32_t kind) {
        for (const Block& b : m_blocks)
            if (b.opcode == kind) return true;
        return false;
    };
    const Block* top = m_blocks.empty() ? nullptr : &m_blocks.back();
    if (top != nullptr && top->opcode == kDxbcOpSwitch && !top->cased && opcode != kDxbcOpCase &&
        opcode != kDxbcOpDefault && opcode != kDxbcOpEndSwitch)
        return Fail("stands in a switch before its first case");
    switch (opcode) {
    case kDxbcOpIf:
    case kDxbcOpLoop:
    case kDxbcOpSwitch: m_blocks.push_back({opcode}); return true;
    case kDxbcOpElse:
        if (top == nullptr || top->opcode != kDxbcOpIf || top->second) return Fail("has no if to belong to");
        m_blocks.back().second = true;
        return true;
    case kDxbcOpEndIf:
    case kDxbcOpEndLoop:
    case kDxbcOpEndSwitch: {
        const uint32_t opens = opcode == kDxbcOpEndIf ? kDxbcOpIf : opcode == kDxbcOpEndLoop ? kDxbcOpLoop : kDxbcOpSwitch;
        if (top == nullptr || top->opcode != opens) return Fail("ends a block it does not stand at the end of");
        if (top->opcode == kDxbcOpSwitch && top->open) Emit(kDxbcOpBreak, {});
        m_blocks.pop_back();
        return true;
    }
    case kDxbcOpCase:
        if (top == nullptr || top->opcode != kDxbcOpSwitch) return Fail("stands outside a switch");
        if (operands.size() != 1 || operands[0].type != kImmediate32 || operands[0].components != 1)
            return Fail("takes no single immediate value");
        m_blocks.back().cased = m_blocks.back().open = true;
        return true;
    case kDxbcOpDefault:
        if (top == nullptr || top->opcode != kDxbcOpSwitch || top->second) return Fail("stands outside a switch, or twice in one");
        m_blocks.back().second = m_blocks.back().cased = m_blocks.back().open = true;
        return true;
    case kDxbcOpBreak:
    case kDxbcOpBreakC:
        if (!inside(kDxbcOpLoop) && !inside(kDxbcOpSwitch)) return Fail("stands outside a loop and a switch");
        return true;
    case kDxbcOpContinue:
    case kDxbcOpContinueC:
        if (!inside(kDxbcOpLoop)) return Fail("stands outside a loop");
        return true;
    case kDxbcOpLabel:
        if (!m_blocks.empty()) return Fail("stands inside a block");
        return true;
    default: return true;
    }
}

// firstbit_hi and firstbit_shi of a value with no such bit give 32 where the format gives all bits
// set, and firstbit_shi of several components is refused by the validator: each component is found
// alone into a temporary, and the value without a bit becomes all bits set.
bool StreamReader::RewriteFirstBit(const std::vector<Operand>& o) {
    const Operand& destination = o[0];
    if (destination.components != 4 || destination.mode != 0) return Fail("writes no masked destination");
    const uint32_t opcode = m_row->opcode;
    const uint32_t found = Extra(0);
    for (uint32_t k = 0; k < 4; ++k)
        if ((destination.select >> k & 1) != 0) Emit(opcode, {TempDestination(found, 1u << k), Words(o[1])});
    if (opcode == kDxbcOpFirstBitLo) {
        Emit(kDxbcOpMov, {Words(destination), TempSource(found, destination.select)});
    } else if (opcode == kDxbcOpFirstBitHi) {
        Emit(kDxbcOpMovC, {Words(destination), Words(o[1]), TempSource(found, destination.select), Immediate(kAllBits)});
    } else {
        // Neither 0 nor all bits set has a bit that differs from the sign: value + 1 below 2.
        const uint32_t none = Extra(1);
        Emit(kDxbcOpIAdd, {TempDestination(none, destination.select), Words(o[1]), Immediate(1)});
        Emit(kDxbcOpULt, {TempDestination(none, destination.select), TempSource(none, destination.select), Immediate(2)});
        Emit(kDxbcOpMovC, {Words(destination), TempSource(none, destination.select), Immediate(kAllBits),
                           TempSource(found, destination.select)});
    }
    return true;
}

// resinfo's reciprocal results come back as the sizes themselves: the sizes are read whole into a
// temporary, turned over there, and the resource operand's swizzle picks from that.
bool StreamReader::RewriteResInfo(const std::vector<Operand>& o) {
    const Operand& resource = o[2];
    if (resource.components != 4 || resource.mode == 0) return Fail("reads no swizzled resource");
    const uint32_t swizzle = resource.mode == 1 ? resource.select : resource.select * 0x55;
    std::vector<uint32_t> whole = Words(resource);
    whole[0] = (whole[0] & ~(0xFFu << 4 | 3u << 2)) | 1u << 2 | kIdentitySwizzle << 4;
    const uint32_t sizes = Extra(0);
    // The extended opcode tokens (the resource's kind and return type) stay with it.
    const std::vector<uint32_t> extended(m_words.begin() + m_at + 1, m_words.begin() + m_operandsAt);
    Emit(kDxbcOpResInfo, {TempDestination(sizes, 0xF), Words(o[1]), whole}, extended);
    Emit(kDxbcOpDiv, {TempDestination(sizes, 0x7), Immediate(kOneFloat), TempSource(sizes, 0x7)});
    Emit(kDxbcOpMov | (m_token & kSaturate), {Words(o[0]), TempSource(sizes, o[0].select, swizzle)});
    return true;
}

// sampleinfo's integer result comes back as a float: it is read as one and converted.
void StreamReader::RewriteSampleInfo(const std::vector<Operand>& o) {
    const uint32_t count = Extra(0);
    Emit(kDxbcOpSampleInfo, {TempDestination(count, o[0].select), Words(o[1])});
    Emit(kDxbcOpFtoU, {Words(o[0]), TempSource(count, o[0].select)});
}

// swapc of two masks that differ (or a null destination): both results into temporaries, then each
// to its destination.
void StreamReader::RewriteSwapC(const std::vector<Operand>& o) {
    const uint32_t first = Extra(0), second = Extra(1);
    if (o[0].type != kNull) Emit(kDxbcOpMovC, {TempDestination(first, o[0].select), Words(o[2]), Words(o[4]), Words(o[3])});
    if (o[1].type != kNull) Emit(kDxbcOpMovC, {TempDestination(second, o[1].select), Words(o[2]), Words(o[3]), Words(o[4])});
    if (o[0].type != kNull) Emit(kDxbcOpMov, {Words(o[0]), TempSource(first, o[0].select)});
    if (o[1].type != kNull) Emit(kDxbcOpMov, {Words(o[1]), TempSource(second, o[1].select)});
}

bool StreamReader::Instruction(uint32_t end, uint32_t operandsAt) {
    std::vector<Operand> operands;
    for (uint32_t at = operandsAt; at < end;) {
        Operand o;
        if (!ReadOperand(&at, end, 0, &o)) return false;
        operands.push_back(o);
    }
    const size_t count = static_cast<size_t>(m_row->destinations) + m_row->sources;
    if (operands.size() != count)
        return Fail("has " + std::to_string(operands.size()) + " operands, not " + std::to_string(count));
    for (size_t i = 0; i < operands.size(); ++i) {
        const Operand& o = operands[i];
        const char role = RoleOf(m_row, i);
        if (!HasRole(role, o.type))
            return Fail("has operand " + std::to_string(i) + " of type " + std::to_string(o.type) + ", which it cannot take there");
        // Registers and buffers are read and written as four components, immediates one or four;
        // samplers, resources and labels may have none.
        const bool registers = o.type <= kIndexableTemp || o.type == kConstantBuffer || o.type == kImmediateConstantBuffer;
        const bool resources = o.type == kResource || o.type == kSampler || o.type == kUnorderedAccessView;
        // The depth, coverage and primitive are one component, null none.
        const bool single = o.type == kPrimitiveId || o.type == kOutputDepth || o.type == kOutputCoverage ||
                            o.type == kInputCoverage || o.type == kOutputDepthGreater || o.type == kOutputDepthLess;
        if ((registers && o.components != 4) || (resources && o.components == 1) || (single && o.components != 1) ||
            (o.type == kNull && o.components != 0) ||
            ((role == 'v' || role == 'i' || (role == 'd' && o.type != kNull)) && o.components == 0))
            return Fail("has operand " + std::to_string(i) + " of " + std::to_string(o.components) + " components");
        if (role == 'd' && o.components == 4 && (o.mode != 0 || o.select == 0))
            return Fail("writes no component of its destination");
        if (role == 'd' && o.modifier != 0) return Fail("negates or takes the size of its destination");
    }
    if (!ControlFlow(operands)) return false;
    const uint32_t opcode = m_row->opcode;
    // bufinfo and sampleinfo give one value, which vkd3d-shader 1.2 swizzles as if it had four.
    if ((opcode == kDxbcOpBufInfo || opcode == kDxbcOpSampleInfo) && operands[0].components == 4 &&
        operands[1].components == 4 && operands[1].mode != 0) {
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t picked = operands[1].mode == 2 ? operands[1].select : operands[1].select >> (2 * k) & 3;
            if ((operands[0].select >> k & 1) != 0 && picked != 0)
                return Refuse("it reads a component of its one result other than the first, which vkd3d-shader 1.2 "
                              "cannot");
        }
    }
    const uint32_t next = end < m_words.size() ? m_words[end] & kOpcodeMask : 0;
    const bool inSwitch = !m_blocks.empty() && m_blocks.back().opcode == kDxbcOpSwitch;
    // After an unconditional jump vkd3d-shader 1.2 goes on writing into the block the jump ended,
    // unless an if's or a switch's own instruction (or a subroutine) follows: the same jump on a
    // condition that always holds leaves it a block to write into. A continue that ends a switch is
    // one on a condition too: the library's first pass wants that switch's case ended by a break,
    // which the switch's end then adds.
    const bool closes = (end == m_words.size() || next == kDxbcOpEndIf || next == kDxbcOpElse || next == kDxbcOpCase ||
                         next == kDxbcOpDefault || next == kDxbcOpEndSwitch || next == kDxbcOpLabel) &&
                        !(opcode == kDxbcOpContinue && inSwitch && next == kDxbcOpEndSwitch);
    // The condition that always holds: an immediate of all bits.
    const auto always = [] { return std::vector<uint32_t>{1u | kImmediate32 << 12, kAllBits}; };
    const Block* breakable = nullptr;
    if (opcode == kDxbcOpBreak || opcode == kDxbcOpBreakC)
        for (const Block& b : m_blocks)
            if (b.opcode == kDxbcOpLoop || b.opcode == kDxbcOpSwitch) breakable = &b;
    // vkd3d-shader 1.2 takes breakc to the innermost loop, even out of a switch inside it: a break
    // out of a switch on a condition is an if around a plain break.
    if (breakable != nullptr && breakable->opcode == kDxbcOpSwitch &&
        (opcode == kDxbcOpBreakC || (opcode == kDxbcOpBreak && !closes))) {
        Emit(kDxbcOpIf | (opcode == kDxbcOpBreakC ? m_token & kTestNonZero : kTestNonZero),
             {opcode == kDxbcOpBreakC ? Words(operands[0]) : always()});
        Emit(kDxbcOpBreak, {});
        Emit(kDxbcOpEndIf, {});
        return true;
    }
    if ((opcode == kDxbcOpBreak || opcode == kDxbcOpContinue || opcode == kDxbcOpRet) && !closes) {
        const uint32_t conditional = opcode == kDxbcOpBreak      ? kDxbcOpBreakC
                                     : opcode == kDxbcOpContinue ? kDxbcOpContinueC
                                                                 : kDxbcOpRetC;
        Emit(conditional | kTestNonZero, {always()});
        return true;
    }
    // A jump of the switch's own ends its case for the library.
    if (inSwitch && (opcode == kDxbcOpBreak || opcode == kDxbcOpContinue || opcode == kDxbcOpRet))
        m_blocks.back().open = false;
    // umad is not read, and umul's product is left out; their low halves are imad's and imul's.
    if (opcode == kDxbcOpUMad) {
        m_out.push_back((m_token & ~kOpcodeMask) | kDxbcOpIMad);
        Copy(m_at + 1, end - m_at - 1);
        m_changed = true;
        return true;
    }
    if (opcode == kDxbcOpUMul) {
        if (operands[0].type != kNull) return Refuse("vkd3d-shader 1.2 leaves out umul, and imul gives only its low half");
        m_out.push_back((m_token & ~kOpcodeMask) | kDxbcOpIMul);
        Copy(m_at + 1, end - m_at - 1);
        m_changed = true;
        return true;
    }
    if (opcode == kDxbcOpFirstBitHi || opcode == kDxbcOpFirstBitLo || opcode == kDxbcOpFirstBitShi)
        return RewriteFirstBit(operands);
    if (opcode == kDxbcOpResInfo && (m_token & kResInfoReturnType) == kResInfoReciprocal) return RewriteResInfo(operands);
    if (opcode == kDxbcOpSampleInfo && (m_token & kSampleInfoInteger) != 0) {
        RewriteSampleInfo(operands);
        return true;
    }
    if (opcode == kDxbcOpSwapC &&
        (operands[0].type == kNull || operands[1].type == kNull || operands[0].select != operands[1].select)) {
        RewriteSwapC(operands);
        return true;
    }
    Copy(m_at, end - m_at);
    // mov's source swizzle, where it is xyzw under a narrower mask, as a compiler writes it.
    if (opcode == kDxbcOpMov && operands[0].components == 4 && operands[1].components == 4 && operands[1].mode == 1 &&
        Canonical(operands[1].select, operands[0].select) != operands[1].select) {
        uint32_t& token = m_out[m_out.size() - (end - operands[1].at)];
        token = (token & ~(0xFFu << 4)) | Canonical(operands[1].select, operands[0].select) << 4;
        m_changed = true;
    }
    return true;
}

bool StreamReader::Run(DxbcStreamNeeds* needs, std::string* message) {
    m_needs = needs;
    const uint32_t words = static_cast<uint32_t>(m_words.size());
    for (m_at = 2; m_at < words;) {
        m_token = m_words[m_at];
        const uint32_t opcode = m_token & kOpcodeMask;
        m_row = DxbcInstruction_Of(opcode);
        const uint32_t length = opcode == kDxbcOpCustomData ? (m_at + 1 < words ? m_words[m_at + 1] : 0) : (m_token >> 24) & 0x7F;
        // Custom data gives its length in its second word, which vkd3d-shader 1.2 reads only where
        // the token's own length bits are clear: they are its class's high bits, clear in every
        // class there is.
        if (opcode == kDxbcOpCustomData && (((m_token >> 24) & 0x7F) != 0 || length < 2)) {
            *message = "the program's custom data at word " + std::to_string(m_at) + " is of a class or length no program has";
            return false;
        }
        if (length == 0 || length > words - m_at) {
            m_row = nullptr;
            *message = "the token stream's instruction at word " + std::to_string(m_at) + " runs past the stream's end";
            return false;
        }
        const uint32_t end = m_at + length;
        if (m_row == nullptr) {
            // vkd3d-shader 1.2 reads only an opcode's low byte, so an opcode the format has not may
            // reach it as one it has.
            m_message = "the program's opcode " + std::to_string(opcode) + " (word " + std::to_string(m_at) +
                        ") is no instruction of the format";
            break;
        } else {
            if (m_row->refusal != nullptr) {
                Refuse(m_row->refusal);
                break;
            }
            Need(m_row);
            if (IsDeclaration(m_row)) {
                if (!Declaration(end)) break;
                Copy(m_at, length);
            } else {
                uint32_t operandsAt = m_at + 1;
                // Extended opcode tokens: a sample's offsets, a resource's kind, its return type, each
                // at most once.
                uint32_t kinds = 0;
                for (bool extended = (m_token & kExtended) != 0; extended && operandsAt < end;) {
                    const uint32_t word = m_words[operandsAt++];
                    const uint32_t kind = word & 0x3F;
                    if (kind < 1 || kind > 3 || (kinds >> kind & 1) != 0) {
                        Fail("has an extended opcode token of a kind it has not, or twice");
                        break;
                    }
                    kinds |= 1u << kind;
                    extended = (word & kExtended) != 0;
                }
                if (!m_message.empty()) break;
                m_operandsAt = operandsAt;
                if (!Instruction(end, operandsAt)) break;
            }
        }
        m_at = end;
    }
    if (m_at >= words && !m_blocks.empty()) m_message = "the program ends inside an if, a loop or a switch";
    if (m_at < words || !m_blocks.empty()) {
        *message = m_message;
        return false;
    }
    if (m_extraTemps) {
        // The rewritten forms' temporaries, after the program's own.
        if (m_tempsAt >= 0) {
            m_out[static_cast<size_t>(m_tempsAt)] = m_temps + 2;
        } else {
            m_out.insert(m_out.begin(), {kDxbcOpDclTemps | 2u << 24, 2});
        }
    }
    return true;
}

std::vector<uint32_t> StreamReader::Rewritten() const {
    std::vector<uint32_t> stream = {m_words[0], static_cast<uint32_t>(m_out.size() + 2)};
    stream.insert(stream.end(), m_out.begin(), m_out.end());
    return stream;
}

// The signatures' elements as vkd3d-shader 1.2 takes them on trust: a known component type, a mask
// of four components, a register of the 32 a stage has (none: the depth and coverage), a system
// value a vertex or pixel program has, and no component of a register in two elements (it writes
// a register through the element its declaration finds, and then stores every element of the
// register from it, one it never set up among them).
bool CheckSignature(const std::vector<DxbcSignatureElement>& elements, const char* which, std::string* message) {
    for (size_t i = 0; i < elements.size(); ++i) {
        const DxbcSignatureElement& e = elements[i];
        const bool type = e.componentType >= 1 && e.componentType <= 3;
        if (!type || e.mask > 0xF || (e.reg >= 32 && e.reg != 0xFFFFFFFFu) || e.sysvalue > kSampleIndex) {
            *message = std::string("the program's ") + which + " signature's element " + std::to_string(i) + " (" +
                       e.semantic + ") has a component type, mask, register or system value no program has";
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            const DxbcSignatureElement& before = elements[j];
            if (e.reg == 0xFFFFFFFFu || before.reg != e.reg || (before.mask & e.mask) == 0) continue;
            *message = std::string("the program's ") + which + " signature's elements " + std::to_string(j) + " (" +
                       before.semantic + ") and " + std::to_string(i) + " (" + e.semantic +
                       ") share a component of register " + std::to_string(e.reg);
            return false;
        }
    }
    return true;
}

} // namespace

bool DxbcStream_Prepare(const uint8_t* bytes, const DxbcProgram& program, std::vector<uint8_t>* rewritten,
                        DxbcStreamNeeds* needs, std::string* message) {
    rewritten->clear();
    *needs = DxbcStreamNeeds{};
    // The checks read the first of each part of the container and vkd3d-shader compiles the last
    // token stream, so one of each is all a container may hold.
    if (!program.repeated.empty()) {
        *message = "the program's container holds " + program.repeated + ", where a program has one of each";
        return false;
    }
    if (program.streamWords > kDxbcStreamWordsMost) {
        *message = "the program's token stream of " + std::to_string(program.streamWords) + " words is longer than the " +
                   std::to_string(kDxbcStreamWordsMost) + " a program may have";
        return false;
    }
    if (!CheckSignature(program.inputs, "input", message) || !CheckSignature(program.outputs, "output", message))
        return false;
    // The stream's encoding is that of shader models 4.0 to 5.0; vkd3d-shader 1.2 leaks what it
    // allocated when it refuses another version.
    const uint32_t version = Package_ReadU32(bytes + program.streamAt);
    const uint32_t major = (version >> 4) & 0xF, minor = version & 0xF;
    if (!((major == 4 && minor <= 1) || (major == 5 && minor == 0))) {
        *message = "the program's shader model " + std::to_string(major) + "." + std::to_string(minor) +
                   " is none of 4.0, 4.1 and 5.0";
        return false;
    }
    StreamReader reader(bytes + program.streamAt, program.streamWords, program);
    if (!reader.Run(needs, message)) return false;
    if (!reader.Changed()) return true;
    // The container again, the stream's chunk grown by the words added: the chunks after it move,
    // and the checksum is written anew.
    const std::vector<uint32_t> stream = reader.Rewritten();
    const uint32_t added = 4 * (static_cast<uint32_t>(stream.size()) - program.streamWords);
    const uint32_t streamEnd = program.streamAt + 4 * program.streamWords;
    rewritten->assign(bytes, bytes + program.streamAt);
    rewritten->resize(program.streamAt + 4 * stream.size());
    for (size_t i = 0; i < stream.size(); ++i) Dxbc_PutWord(rewritten->data() + program.streamAt + 4 * i, stream[i]);
    rewritten->insert(rewritten->end(), bytes + streamEnd, bytes + program.size);
    uint8_t* c = rewritten->data();
    Dxbc_PutWord(c + program.streamAt - 4, Package_ReadU32(c + program.streamAt - 4) + added);
    Dxbc_PutWord(c + 24, program.size + added);
    const uint32_t chunks = Package_ReadU32(c + 28);
    for (uint32_t i = 0; i < chunks; ++i) {
        const uint32_t offset = Package_ReadU32(c + 32 + 4 * i);
        if (offset > program.streamAt) Dxbc_PutWord(c + 32 + 4 * i, offset + added);
    }
    Dxbc_Seal(c, rewritten->size());
    return true;
}
