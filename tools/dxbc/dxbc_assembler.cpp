#include "dxbc/dxbc_assembler.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "dxbc/dxbc_md5.h"

namespace dxbc {

namespace {

// Opcodes of the tokenized program format.
enum Opcode : uint32_t {
    kAdd = 0,
    kDp4 = 17,
    kMad = 50,
    kMov = 54,
    kMul = 56,
    kRet = 62,
    kSample = 69,
    kDclResource = 88,
    kDclConstantBuffer = 89,
    kDclSampler = 90,
    kDclInput = 95,
    kDclInputPs = 98,
    kDclInputPsSiv = 100,
    kDclOutput = 101,
    kDclOutputSiv = 103,
    kDclTemps = 104,
    kDclGlobalFlags = 106,
};

// Operand types.
enum OperandType : uint32_t {
    kTemp = 0,
    kInput = 1,
    kOutput = 2,
    kImmediate32 = 4,
    kSampler = 6,
    kResource = 7,
    kConstantBuffer = 8,
};

constexpr uint32_t kSaturateBit = 1u << 13;
constexpr uint32_t kFloatComponent = 3;
// The extended operand token of a modifier (type 1), the modifier being negation (1).
constexpr uint32_t kNegateModifier = 1u | 1u << 6;

struct SignatureElement {
    std::string name;
    uint32_t index;
    uint32_t sysvalue;
    uint32_t reg;
    uint8_t mask;
};

class Assembler {
public:
    bool Run(const std::string& text, std::vector<uint8_t>* container, std::string* error);

private:
    bool Fail(const std::string& what) {
        m_error = "line " + std::to_string(m_line) + ": " + what;
        return false;
    }
    bool Statement(const std::string& word, std::vector<std::string> args);
    bool Operand(const std::string& text, bool destination, std::vector<uint32_t>* out);
    bool Register(const std::string& text, char prefix, uint32_t* reg, std::string* suffix);
    bool Mask(const std::string& suffix, uint8_t* mask);
    bool Sysvalue(const std::string& name, uint32_t* value);
    bool Signature(const std::vector<std::string>& args, char prefix, std::vector<SignatureElement>* list);
    void Emit(uint32_t opcode, uint32_t controls, const std::vector<uint32_t>& operands) {
        m_tokens.push_back(opcode | controls | static_cast<uint32_t>(operands.size() + 1) << 24);
        m_tokens.insert(m_tokens.end(), operands.begin(), operands.end());
    }

    int m_line = 0;
    std::string m_error;
    bool m_haveVersion = false;
    uint32_t m_versionToken = 0;
    bool m_model5 = false;
    std::vector<uint32_t> m_tokens;
    std::vector<SignatureElement> m_inputs;
    std::vector<SignatureElement> m_outputs;
};

// Splits a statement into its word and operands: commas separate operands, except inside
// parentheses and brackets; spaces separate them too.
std::vector<std::string> SplitOperands(const std::string& rest) {
    std::vector<std::string> out;
    std::string current;
    int depth = 0;
    for (char c : rest) {
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if (depth == 0 && (c == ',' || std::isspace(static_cast<unsigned char>(c)))) {
            if (!current.empty()) out.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

bool ParseWord(const std::string& text, uint32_t* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    if (text.find('.') != std::string::npos || text.find('e') != std::string::npos) {
        const float f = std::strtof(text.c_str(), &end);
        if (*end != 0) return false;
        std::memcpy(value, &f, 4);
        return true;
    }
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (*end != 0 || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) return false;
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        *value = static_cast<uint32_t>(v);
    } else {
        // A plain integer in an immediate is a float too: l(0, 0, 0, 1).
        const float f = static_cast<float>(v);
        std::memcpy(value, &f, 4);
    }
    return true;
}

int ComponentOf(char c) {
    switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
    }
}

bool Assembler::Mask(const std::string& suffix, uint8_t* mask) {
    if (suffix.empty()) {
        *mask = 0xF;
        return true;
    }
    *mask = 0;
    int last = -1;
    for (char c : suffix) {
        const int k = ComponentOf(c);
        if (k <= last) return Fail("mask ." + suffix + " is not in xyzw order");
        last = k;
        *mask |= static_cast<uint8_t>(1u << k);
    }
    return true;
}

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

bool Assembler::Sysvalue(const std::string& name, uint32_t* value) {
    struct Row {
        const char* name;
        uint32_t value;
    };
    static const Row kRows[] = {{"none", 0},      {"position", 1},    {"vertex_id", 6},
                                {"instance_id", 8}, {"is_front_face", 9}};
    for (const Row& row : kRows)
        if (name == row.name) {
            *value = row.value;
            return true;
        }
    return Fail("unknown system value " + name);
}

bool Assembler::Operand(const std::string& textIn, bool destination, std::vector<uint32_t>* out) {
    std::string text = textIn;
    bool negate = false;
    if (!text.empty() && text[0] == '-') {
        if (destination) return Fail("a destination cannot be negated");
        negate = true;
        text.erase(0, 1);
    }
    if (text.rfind("l(", 0) == 0) {
        if (destination || text.back() != ')') return Fail("bad immediate " + text);
        const std::vector<std::string> parts = SplitOperands(text.substr(2, text.size() - 3));
        if (parts.size() != 1 && parts.size() != 4) return Fail("an immediate has one or four components: " + text);
        out->push_back((parts.size() == 1 ? 1u : 2u) | kImmediate32 << 12 | (negate ? 1u << 31 : 0u));
        if (negate) out->push_back(kNegateModifier);
        for (const std::string& p : parts) {
            uint32_t word;
            if (!ParseWord(p, &word)) return Fail("bad number " + p);
            out->push_back(word);
        }
        return true;
    }
    uint32_t type;
    switch (text.empty() ? 0 : text[0]) {
    case 'r': type = kTemp; break;
    case 'v': type = kInput; break;
    case 'o': type = kOutput; break;
    case 't': type = kResource; break;
    case 's': type = kSampler; break;
    case 'c': type = kConstantBuffer; break;
    default: return Fail("unknown operand " + textIn);
    }
    uint32_t reg = 0;
    uint32_t element = 0;
    std::string suffix;
    if (type == kConstantBuffer) {
        const size_t open = text.find('[');
        const size_t close = text.find(']');
        if (text.rfind("cb", 0) != 0 || open == std::string::npos || close == std::string::npos || close < open)
            return Fail("expected cbN[M], found " + text);
        std::string inner;
        if (!Register("c" + text.substr(2, open - 2), 'c', &reg, &inner) || !inner.empty()) return false;
        char* end = nullptr;
        element = static_cast<uint32_t>(std::strtoul(text.c_str() + open + 1, &end, 10));
        if (end != text.c_str() + close) return Fail("bad constant index in " + text);
        if (close + 1 < text.size()) {
            if (text[close + 1] != '.') return Fail("unexpected text after " + text.substr(0, close + 1));
            suffix = text.substr(close + 2);
        }
    } else if (!Register(text, text[0], &reg, &suffix)) {
        return false;
    }
    uint32_t token = type << 12;
    if (type == kSampler) {
        if (!suffix.empty()) return Fail("a sampler takes no components: " + text);
        token |= 0; // no components
    } else if (destination) {
        uint8_t mask;
        if (!Mask(suffix, &mask)) return false;
        token |= 2u | static_cast<uint32_t>(mask) << 4;
    } else if (suffix.size() == 1) {
        const int k = ComponentOf(suffix[0]);
        if (k < 0) return Fail("bad component in " + text);
        token |= 2u | 2u << 2 | static_cast<uint32_t>(k) << 4;
    } else {
        if (suffix.empty()) suffix = "xyzw";
        if (suffix.size() != 4) return Fail("a swizzle has one or four components: " + text);
        uint32_t swizzle = 0;
        for (int i = 0; i < 4; ++i) {
            const int k = ComponentOf(suffix[i]);
            if (k < 0) return Fail("bad component in " + text);
            swizzle |= static_cast<uint32_t>(k) << (2 * i);
        }
        token |= 2u | 1u << 2 | swizzle << 4;
    }
    token |= (type == kConstantBuffer ? 2u : 1u) << 20;
    if (negate) token |= 1u << 31;
    out->push_back(token);
    if (negate) out->push_back(kNegateModifier);
    out->push_back(reg);
    if (type == kConstantBuffer) out->push_back(element);
    return true;
}

bool Assembler::Signature(const std::vector<std::string>& args, char prefix, std::vector<SignatureElement>* list) {
    if (args.size() != 3 && args.size() != 4) return Fail("a signature element is NAME INDEX REGISTER [SYSVALUE]");
    SignatureElement element{args[0], 0, 0, 0, 0};
    char* end = nullptr;
    element.index = static_cast<uint32_t>(std::strtoul(args[1].c_str(), &end, 10));
    if (*end != 0) return Fail("bad semantic index " + args[1]);
    std::string suffix;
    if (!Register(args[2], prefix, &element.reg, &suffix) || !Mask(suffix, &element.mask)) return false;
    if (args.size() == 4 && !Sysvalue(args[3], &element.sysvalue)) return false;
    list->push_back(element);
    return true;
}

bool Assembler::Statement(const std::string& word, std::vector<std::string> args) {
    std::vector<uint32_t> operands;
    auto all = [&](size_t count, size_t destinations) {
        if (args.size() != count) return Fail(word + " takes " + std::to_string(count) + " operands");
        for (size_t i = 0; i < args.size(); ++i)
            if (!Operand(args[i], i < destinations, &operands)) return false;
        return true;
    };
    if (!m_haveVersion) {
        const bool vertex = word.rfind("vs_", 0) == 0;
        if ((!vertex && word.rfind("ps_", 0) != 0) || word.size() != 6 || word[4] != '_' ||
            (word[3] != '4' && word[3] != '5') || (word[5] != '0' && word[5] != '1'))
            return Fail("the first statement names the program: vs_4_0, ps_4_0, vs_5_0 or ps_5_0");
        m_haveVersion = true;
        m_model5 = word[3] == '5';
        m_versionToken = (vertex ? 1u : 0u) << 16 | static_cast<uint32_t>(word[3] - '0') << 4 |
                         static_cast<uint32_t>(word[5] - '0');
        return args.empty() || Fail("the program's name takes no operands");
    }
    if (word == "isgn") return Signature(args, 'v', &m_inputs);
    if (word == "osgn") return Signature(args, 'o', &m_outputs);
    if (word == "raw") {
        for (const std::string& a : args) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(a.c_str(), &end, 0);
            if (*end != 0 || v > UINT32_MAX) return Fail("bad word " + a);
            m_tokens.push_back(static_cast<uint32_t>(v));
        }
        return true;
    }
    uint32_t controls = 0;
    std::string base = word;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, "_sat") == 0) {
        base.resize(base.size() - 4);
        controls |= kSaturateBit;
    }
    struct Arithmetic {
        const char* name;
        uint32_t opcode;
        size_t operands;
    };
    static const Arithmetic kArithmetic[] = {{"mov", kMov, 2}, {"add", kAdd, 3}, {"mul", kMul, 3},
                                             {"mad", kMad, 4}, {"dp4", kDp4, 3}};
    for (const Arithmetic& a : kArithmetic) {
        if (base == a.name) {
            if (!all(a.operands, 1)) return false;
            Emit(a.opcode, controls, operands);
            return true;
        }
    }
    if (controls != 0) return Fail(word + ": only arithmetic saturates");
    if (word == "sample") {
        if (!all(4, 1)) return false;
        Emit(kSample, 0, operands);
        return true;
    }
    if (word == "ret") {
        if (!all(0, 0)) return false;
        Emit(kRet, 0, operands);
        return true;
    }
    if (word == "dcl_globalFlags") {
        if (args.size() != 1 || args[0] != "refactoringAllowed") return Fail("dcl_globalFlags takes refactoringAllowed");
        Emit(kDclGlobalFlags, 1u << 11, operands);
        return true;
    }
    if (word == "dcl_temps") {
        char* end = nullptr;
        const unsigned long n = args.size() == 1 ? std::strtoul(args[0].c_str(), &end, 10) : 0;
        if (args.size() != 1 || *end != 0) return Fail("dcl_temps takes a count");
        Emit(kDclTemps, 0, {static_cast<uint32_t>(n)});
        return true;
    }
    if (word == "dcl_constantbuffer") {
        if (args.empty() || args.size() > 2) return Fail("dcl_constantbuffer takes cbN[SIZE] and an access pattern");
        uint32_t access = 0;
        if (args.size() == 2) {
            if (args[1] == "dynamicIndexed")
                access = 1u << 11;
            else if (args[1] != "immediateIndexed")
                return Fail("unknown access pattern " + args[1]);
        }
        if (!Operand(args[0], false, &operands)) return false;
        Emit(kDclConstantBuffer, access, operands);
        return true;
    }
    if (word == "dcl_sampler") {
        if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "mode_default"))
            return Fail("dcl_sampler takes sN and mode_default");
        if (!Operand(args[0], false, &operands)) return false;
        Emit(kDclSampler, 0, operands);
        return true;
    }
    if (word == "dcl_resource_texture2d") {
        if (args.size() != 2 || args[0] != "(float,float,float,float)")
            return Fail("dcl_resource_texture2d takes (float,float,float,float) tN");
        if (!Operand(args[1], false, &operands)) return false;
        operands.push_back(0x5555); // four float components
        Emit(kDclResource, 3u << 11, operands);
        return true;
    }
    if (word == "dcl_input" || word == "dcl_output") {
        if (!all(1, 1)) return false;
        Emit(word == "dcl_input" ? kDclInput : kDclOutput, 0, operands);
        return true;
    }
    if (word == "dcl_input_ps") {
        static const std::pair<const char*, uint32_t> kModes[] = {
            {"constant", 1}, {"linear", 2}, {"linear_centroid", 3}, {"linear_noperspective", 4}};
        uint32_t mode = 0;
        for (const auto& [name, value] : kModes)
            if (!args.empty() && args[0] == name) mode = value;
        if (mode == 0) return Fail("dcl_input_ps takes an interpolation mode first");
        args.erase(args.begin());
        if (!all(1, 1)) return false;
        Emit(kDclInputPs, mode << 11, operands);
        return true;
    }
    if (word == "dcl_input_ps_siv" || word == "dcl_output_siv") {
        uint32_t name = 0;
        if (args.size() != 2 || !Sysvalue(args[1], &name)) return Fail(word + " takes a register and a system value");
        if (word == "dcl_input_ps_siv") {
            // The position reaches the pixel stage without perspective.
            if (!Operand(args[0], true, &operands)) return false;
            operands.push_back(name);
            Emit(kDclInputPsSiv, 4u << 11, operands);
        } else {
            if (!Operand(args[0], true, &operands)) return false;
            operands.push_back(name);
            Emit(kDclOutputSiv, 0, operands);
        }
        return true;
    }
    return Fail("unknown statement " + word);
}

void PutU32(std::vector<uint8_t>* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> SignatureChunk(const std::vector<SignatureElement>& elements, bool output) {
    std::vector<uint8_t> body;
    PutU32(&body, static_cast<uint32_t>(elements.size()));
    PutU32(&body, 8);
    uint32_t names = 8 + 24 * static_cast<uint32_t>(elements.size());
    std::string text;
    for (const SignatureElement& e : elements) {
        PutU32(&body, names + static_cast<uint32_t>(text.size()));
        text += e.name;
        text += '\0';
        PutU32(&body, e.index);
        PutU32(&body, e.sysvalue);
        PutU32(&body, kFloatComponent);
        PutU32(&body, e.reg);
        body.push_back(e.mask);
        // Inputs say which components are read; outputs, inverted, which are never written.
        body.push_back(output ? 0 : e.mask);
        body.push_back(0);
        body.push_back(0);
    }
    body.insert(body.end(), text.begin(), text.end());
    while (body.size() % 4 != 0) body.push_back(0xAB);
    return body;
}

bool Assembler::Run(const std::string& text, std::vector<uint8_t>* container, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        ++m_line;
        for (const char* comment : {"#", "//"}) {
            const size_t at = line.find(comment);
            if (at != std::string::npos) line.resize(at);
        }
        std::vector<std::string> words = SplitOperands(line);
        if (words.empty()) continue;
        const std::string word = words.front();
        words.erase(words.begin());
        if (!Statement(word, words)) {
            *error = m_error;
            return false;
        }
    }
    if (!m_haveVersion) {
        *error = "no program: the first statement names it (vs_4_0, ps_4_0, vs_5_0 or ps_5_0)";
        return false;
    }
    std::vector<uint8_t> program;
    PutU32(&program, m_versionToken);
    PutU32(&program, static_cast<uint32_t>(m_tokens.size() + 2));
    for (uint32_t t : m_tokens) PutU32(&program, t);
    const std::vector<uint8_t> chunks[] = {SignatureChunk(m_inputs, false), SignatureChunk(m_outputs, true), program};
    const char* tags[] = {"ISGN", "OSGN", m_model5 ? "SHEX" : "SHDR"};
    std::vector<uint8_t> out = {'D', 'X', 'B', 'C'};
    out.resize(20, 0);
    PutU32(&out, 1);
    const size_t sizeAt = out.size();
    PutU32(&out, 0);
    PutU32(&out, 3);
    uint32_t at = 32 + 4 * 3;
    for (const std::vector<uint8_t>& chunk : chunks) {
        PutU32(&out, at);
        at += 8 + static_cast<uint32_t>(chunk.size());
    }
    for (int i = 0; i < 3; ++i) {
        out.insert(out.end(), tags[i], tags[i] + 4);
        PutU32(&out, static_cast<uint32_t>(chunks[i].size()));
        out.insert(out.end(), chunks[i].begin(), chunks[i].end());
    }
    const uint32_t total = static_cast<uint32_t>(out.size());
    std::memcpy(out.data() + sizeAt, &total, 4);
    Reseal(&out);
    *container = std::move(out);
    return true;
}

} // namespace

bool Assemble(const std::string& text, std::vector<uint8_t>* container, std::string* error) {
    return Assembler().Run(text, container, error);
}

void Reseal(std::vector<uint8_t>* container) {
    if (container->size() <= 20) return;
    const std::array<uint32_t, 4> sum = ContainerChecksum(container->data(), container->size());
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) (*container)[4 + 4 * i + b] = static_cast<uint8_t>(sum[i] >> (8 * b));
}

} // namespace dxbc
