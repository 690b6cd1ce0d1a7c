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
constexpr uint32_t kIdentitySwizzle = 0xE4;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr uint32_t kOneFloat = 0x3F800000u;
// Indexing nested deeper than this (an index register indexed by another...) is refused.
constexpr int kIndexDepth = 2;

enum OperandType : uint32_t {
    kTemp = 0,
    kInput = 1,
    kIndexableTemp = 3,
    kImmediate32 = 4,
    kImmediate64 = 5,
    kConstantBuffer = 8,
    kImmediateConstantBuffer = 9,
    kNull = 13,
    kOutputCoverage = 15,
    kInputCoverage = 35,
};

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
};

bool IsDeclaration(const DxbcInstruction* row) {
    return row->opcode == kDxbcOpCustomData || std::strncmp(row->name, "dcl_", 4) == 0;
}

// The block an instruction stands in.
struct Block {
    uint32_t opcode; // if, loop or switch
    bool second;     // an if's else, a switch's default
};

class StreamReader {
public:
    StreamReader(const uint8_t* stream, uint32_t words, bool pixel) : m_pixel(pixel) {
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
    for (bool extended = (token & kExtended) != 0; extended;) {
        if (*at >= end) return Fail("runs past its length");
        extended = (m_words[(*at)++] & kExtended) != 0;
    }
    if (out->type == kImmediate32 || out->type == kImmediate64) {
        const uint32_t values = (out->components == 4 ? 4u : 1u) * (out->type == kImmediate64 ? 2u : 1u);
        if (out->components == 0 || end - *at < values) return Fail("has an immediate operand of the wrong size");
        *at += values;
    }
    out->dimensions = (token >> 20) & 3;
    if (out->dimensions == 3) return Fail("has an operand of four indexes");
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

// Temporaries within their declared count, indexable ones declared, and indexing by a register
// only of the constant buffers, the immediate constant buffer and indexable temporaries (the only
// registers vkd3d-shader 1.2 indexes so).
bool StreamReader::CheckRegisters(const Operand& o) {
    if (o.type == kTemp && (o.dimensions != 1 || o.index[0] >= m_temps))
        return Fail("uses r" + std::to_string(o.index[0]) + " beyond its " + std::to_string(m_temps) + " declared temporaries");
    if (o.type == kIndexableTemp && (o.dimensions != 2 || o.index[0] >= m_indexable.size() || m_indexable[o.index[0]] == 0))
        return Fail("uses x" + std::to_string(o.index[0]) + ", which is not declared");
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

bool StreamReader::Declaration(uint32_t end) {
    const uint32_t opcode = m_row->opcode;
    uint32_t at = m_at + 1;
    if (opcode == kDxbcOpDclTemps) {
        if (end - at != 1) return Fail("has the wrong length");
        if (m_haveTemps) return Fail("declares the temporaries a second time");
        m_haveTemps = true;
        m_temps = m_words[at];
        if (m_temps > 4096) return Fail("declares more temporaries than a program may have");
        m_tempsAt = static_cast<int64_t>(m_out.size()) + 1;
        return true;
    }
    if (opcode == kDxbcOpDclIndexableTemp) {
        if (end - at != 3) return Fail("has the wrong length");
        const uint32_t reg = m_words[at], size = m_words[at + 1], components = m_words[at + 2];
        if (reg >= 4096 || size == 0 || size > 4096 || components == 0 || components > 4)
            return Fail("declares an indexable temporary of a size or width no program has");
        if (reg >= m_indexable.size()) m_indexable.resize(reg + 1, 0);
        if (m_indexable[reg] != 0) return Fail("declares x" + std::to_string(reg) + " a second time");
        m_indexable[reg] = size;
        return true;
    }
    const bool input = opcode == kDxbcOpDclInput || opcode == kDxbcOpDclInputPs || opcode == kDxbcOpDclInputPsSgv ||
                       opcode == kDxbcOpDclInputPsSiv || opcode == kDxbcOpDclOutput;
    if (!input) return true;
    if (!m_pixel && (opcode == kDxbcOpDclInputPs || opcode == kDxbcOpDclInputPsSgv || opcode == kDxbcOpDclInputPsSiv))
        return Fail("belongs to pixel programs");
    Operand operand;
    if (!ReadOperand(&at, end, 0, &operand)) return false;
    if (opcode == kDxbcOpDclInputPsSgv || opcode == kDxbcOpDclInputPsSiv) {
        if (at >= end) return Fail("names no system value");
        if (m_words[at] == kSampleIndex) Need(&kDxbcSampleIndexInput);
        return true;
    }
    if (opcode == kDxbcOpDclInput && operand.type == kInputCoverage) Need(&kDxbcCoverageInput);
    if (opcode == kDxbcOpDclOutput && operand.type == kOutputCoverage) Need(&kDxbcCoverageOutput);
    if (opcode == kDxbcOpDclInputPs && operand.type == kInput && operand.dimensions == 1) {
        const uint32_t mode = (m_token >> 11) & 0xF;
        if (mode == 6 || mode == 7) Need(&kDxbcSampleInterpolation);
        if (operand.index[0] < 32) {
            if (m_needs->interpolation.size() <= operand.index[0]) m_needs->interpolation.resize(operand.index[0] + 1, 0);
            m_needs->interpolation[operand.index[0]] = static_cast<uint8_t>(mode);
        }
    }
    return true;
}

// The nesting of ifs, loops and switches, which vkd3d-shader 1.2 takes on trust.
bool StreamReader::ControlFlow(const std::vector<Operand>& operands) {
    const uint32_t opcode = m_row->opcode;
    auto inside = [&](uint32_t kind) {
        for (const Block& b : m_blocks)
            if (b.opcode == kind) return true;
        return false;
    };
    const Block* top = m_blocks.empty() ? nullptr : &m_blocks.back();
    switch (opcode) {
    case kDxbcOpIf:
    case kDxbcOpLoop:
    case kDxbcOpSwitch: m_blocks.push_back({opcode, false}); return true;
    case kDxbcOpElse:
        if (top == nullptr || top->opcode != kDxbcOpIf || top->second) return Fail("has no if to belong to");
        m_blocks.back().second = true;
        return true;
    case kDxbcOpEndIf:
    case kDxbcOpEndLoop:
    case kDxbcOpEndSwitch: {
        const uint32_t opens = opcode == kDxbcOpEndIf ? kDxbcOpIf : opcode == kDxbcOpEndLoop ? kDxbcOpLoop : kDxbcOpSwitch;
        if (top == nullptr || top->opcode != opens) return Fail("ends a block it does not stand at the end of");
        m_blocks.pop_back();
        return true;
    }
    case kDxbcOpCase:
        if (top == nullptr || top->opcode != kDxbcOpSwitch) return Fail("stands outside a switch");
        if (operands.size() != 1 || operands[0].type != kImmediate32 || operands[0].components != 1)
            return Fail("takes no single immediate value");
        return true;
    case kDxbcOpDefault:
        if (top == nullptr || top->opcode != kDxbcOpSwitch || top->second) return Fail("stands outside a switch, or twice in one");
        m_blocks.back().second = true;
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
    for (size_t i = 0; i < m_row->destinations; ++i) {
        const Operand& d = operands[i];
        if (d.type == kImmediate32 || d.type == kImmediate64) return Fail("writes to an immediate value");
        if (d.components == 4 && (d.mode != 0 || d.select == 0)) return Fail("writes no component of its destination");
    }
    if (!ControlFlow(operands)) return false;
    const uint32_t opcode = m_row->opcode;
    const uint32_t next = end < m_words.size() ? m_words[end] & kOpcodeMask : 0;
    // After an unconditional jump vkd3d-shader 1.2 goes on writing into the block the jump ended,
    // unless an if's or a switch's own instruction (or a subroutine) follows: the same jump on a
    // condition that always holds leaves it a block to write into.
    const bool closes = end == m_words.size() || next == kDxbcOpEndIf || next == kDxbcOpElse || next == kDxbcOpCase ||
                        next == kDxbcOpDefault || next == kDxbcOpEndSwitch || next == kDxbcOpLabel;
    if ((opcode == kDxbcOpBreak || opcode == kDxbcOpContinue || opcode == kDxbcOpRet) && !closes) {
        const uint32_t conditional = opcode == kDxbcOpBreak ? kDxbcOpBreakC : opcode == kDxbcOpContinue ? kDxbcOpContinueC : kDxbcOpRetC;
        Emit(conditional | kTestNonZero, {{1u | kImmediate32 << 12, kAllBits}});
        return true;
    }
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
        if (length == 0 || length > words - m_at) {
            m_row = nullptr;
            *message = "the token stream's instruction at word " + std::to_string(m_at) + " runs past the stream's end";
            return false;
        }
        const uint32_t end = m_at + length;
        if (m_row == nullptr) {
            // An opcode the format has not: vkd3d-shader refuses it in its own words.
            Copy(m_at, length);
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
                for (bool extended = (m_token & kExtended) != 0; extended && operandsAt < end;)
                    extended = (m_words[operandsAt++] & kExtended) != 0;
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

} // namespace

bool DxbcStream_Prepare(const uint8_t* bytes, const DxbcProgram& program, std::vector<uint8_t>* rewritten,
                        DxbcStreamNeeds* needs, std::string* message) {
    rewritten->clear();
    *needs = DxbcStreamNeeds{};
    StreamReader reader(bytes + program.streamAt, program.streamWords, program.pixel);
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
