// The conversions and comparisons against JavaScript's answers for the same values: the corpus in
// conversions_corpus.txt is written by node (tools/conversions/make_corpus.js). Where the engine's
// rules deliberately differ from JavaScript's, the cases are listed here with the engine's answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "script/script_fixture.h"
#include "script/values/conversions.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/vm_handlers.h"
#include "support/package_fixture.h"

namespace {

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

double FromBits(const std::string& token) {
    if (token == "nan") return std::nan("");
    const uint64_t bits = std::stoull(token, nullptr, 16);
    double number;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

// Numbers match when both are NaN, or bit for bit (so the zeros' signs count).
bool SameNumber(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A value of the corpus; strings hold their own record.
class Value {
public:
    explicit Value(const std::string& token) : m_token(token) {
        if (token == "u") {
            m_value = RawValue(KIND_UNDEFINED, 0);
        } else if (token == "l") {
            m_value = RawValue(KIND_NULL, 0);
        } else if (token == "t" || token == "f") {
            m_value = BoolValue(token == "t" ? 1 : 0);
        } else if (token.rfind("n:", 0) == 0) {
            m_value = Number(FromBits(token.substr(2)));
        } else {
            m_value = String(FromHex(token.substr(2)).c_str());
        }
    }
    ~Value() { RValue_SetUndefined(&m_value); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    const RValue* Get() const { return &m_value; }
    const std::string& Token() const { return m_token; }

private:
    std::string m_token;
    RValue m_value{};
};

struct Line {
    std::string op;
    std::vector<std::string> fields;
};

std::vector<Line> ReadCorpus() {
    std::ifstream file(SourcePath("tests/script/conversions_corpus.txt"));
    std::vector<Line> lines;
    for (std::string text; std::getline(file, text);) {
        std::istringstream words(text);
        Line line;
        words >> line.op;
        for (std::string word; words >> word;) line.fields.push_back(word);
        const size_t fields = line.op == "pair" ? 6 : 2;
        EXPECT_EQ(line.fields.size(), fields) << text;
        if (line.fields.size() == fields) lines.push_back(line);
    }
    return lines;
}

double EngineNumber(const Value& value) {
    double number = -1;
    EXPECT_EQ(JS_ToDouble(&number, value.Get()), 0);
    return number;
}

std::string EngineText(const Value& value) {
    RValue out{};
    EXPECT_EQ(JS_ToString(&out, value.Get()), 0);
    std::string text = RValue_GetText(&out);
    RValue_SetUndefined(&out);
    return text;
}

// "1" true, "0" false, "u" undefined.
std::string EngineLess(const Value& x, const Value& y) {
    RValue out{};
    EXPECT_EQ(JS_Less(&out, x.Get(), y.Get(), true), 0);
    return RValue_Kind(&out) == KIND_UNDEFINED ? "u" : out.real != 0 ? "1" : "0";
}

// The script-style % through the instruction itself, on two variable items.
double EngineRemainder(const Value& x, const Value& y) {
    alignas(16) uint8_t memory[128];
    VMFrame frame{};
    frame.stackLimit = memory;
    uint8_t* stack = memory + sizeof memory - 32;
    RValue left = RawValue(KIND_UNDEFINED, 0), right = RawValue(KIND_UNDEFINED, 0);
    RValue_Assign(&left, x.Get());
    RValue_Assign(&right, y.Get());
    VM_Store(stack + 16, left);
    VM_Store(stack, right);
    uint8_t* result = DoMod(VM_MakeWord(OP_MOD, VMT_VARIABLE, VMT_VARIABLE, 1 << 8), stack, nullptr, &frame);
    EXPECT_EQ(result, stack + 16);
    const RValue out = VM_Load<RValue>(result);
    EXPECT_EQ(out.kind, KIND_NUMBER);
    return out.real;
}

// ToNumber of texts where the engine's rules differ: its white space takes in the format
// characters, spacing marks and private use of Unicode 8.0; a sign before "0x" or "inf" reaches the
// C library's real conversion; "0b" and "0o" are no prefixes; hexadecimal digits wrap in 64 bits;
// undefined reads as 0.
const std::map<std::string, double> kEngineNumbers = {
    {"\xE2\x80\x8B" "5", 5},        // U+200B zero width space (Cf)
    {"\xC2\xAD" "5", 5},            // U+00AD soft hyphen (Cf)
    {"\xE0\xA4\x83" "5", 5},        // U+0903 (Mc)
    {"\xEE\x80\x80" "5", 5},        // U+E000 (Co)
    {"\xE1\xA0\x8E" "5", 5},        // U+180E, format character in Unicode 8.0
    {"+0x1F", 31},
    {"-0x10", -16},
    {"+inf", HUGE_VAL},
    {"0b101", std::nan("")},
    {"0o17", std::nan("")},
    {"0x10000000000000001", 1},
};

// ToString of numbers whose decimal exponent k (0.d1...dn x 10^k) lies in 22 ... n + 20: the
// engine writes the digits and zeros, node the exponential form. The engine's text from node's.
bool PositionalForm(const std::string& node, std::string* engine) {
    const size_t e = node.find("e+");
    if (e == std::string::npos) return false;
    std::string digits;
    for (size_t i = node[0] == '-' ? 1 : 0; i < e; ++i)
        if (node[i] != '.') digits += node[i];
    const int k = std::stoi(node.substr(e + 2)) + 1;
    const int n = static_cast<int>(digits.size());
    if (k > n + 20) return false;
    *engine = (node[0] == '-' ? "-" : "") + digits + std::string(static_cast<size_t>(k - n), '0');
    return true;
}

TEST(ConversionsCorpus, MatchesNodeWhereTheRulesAgree) {
    const std::vector<Line> lines = ReadCorpus();
    ASSERT_GT(lines.size(), 2000u) << "the corpus is missing";
    // Pair answers by operands, to read the answer for a substituted operand.
    std::map<std::pair<std::string, std::string>, const Line*> pairs;
    for (const Line& line : lines)
        if (line.op == "pair") pairs[{line.fields[0], line.fields[1]}] = &line;
    const std::string zero = "n:0000000000000000";
    int positional = 0, listedNumbers = 0, undefinedAsZero = 0, boolsAsNumbers = 0, codePointOrder = 0;

    for (const Line& line : lines) {
        const Value x(line.fields[0]);
        SCOPED_TRACE(line.op + " " + line.fields[0] + (line.fields.size() > 2 ? " " + line.fields[1] : ""));
        if (line.op == "str") {
            std::string expected = FromHex(line.fields[1].substr(2));
            if (PositionalForm(expected, &expected)) ++positional;
            EXPECT_EQ(EngineText(x), expected);
        } else if (line.op == "num") {
            double expected = FromBits(line.fields[1]);
            const char* text = RValue_GetText(x.Get());
            const auto listed = text != nullptr ? kEngineNumbers.find(text) : kEngineNumbers.end();
            if (listed != kEngineNumbers.end()) {
                EXPECT_FALSE(SameNumber(expected, listed->second)) << "listed, but node agrees";
                expected = listed->second;
                ++listedNumbers;
            } else if (x.Token() == "u") {
                expected = 0;
                ++undefinedAsZero;
            }
            EXPECT_TRUE(SameNumber(EngineNumber(x), expected)) << EngineNumber(x) << " against " << expected;
        } else {
            const Value y(line.fields[1]);
            std::string equals = line.fields[2], strict = line.fields[3], less = line.fields[4];
            double remainder = FromBits(line.fields[5]);
            // undefined reads as 0 in < and %.
            if (x.Token() == "u" || y.Token() == "u") {
                const Line* substituted = pairs.at({x.Token() == "u" ? zero : x.Token(), y.Token() == "u" ? zero : y.Token()});
                less = substituted->fields[4];
                remainder = FromBits(substituted->fields[5]);
                ++undefinedAsZero;
            }
            // A bool and a number are strictly equal when their values are.
            const uint32_t kx = RValue_Kind(x.Get()), ky = RValue_Kind(y.Get());
            if ((kx == KIND_BOOL && ky == KIND_NUMBER) || (kx == KIND_NUMBER && ky == KIND_BOOL)) {
                strict = equals;
                ++boolsAsNumbers;
            }
            // Texts order by code point, not by UTF-16 unit: U+1F600 stands above U+FF21.
            const char* a = RValue_GetText(x.Get());
            const char* b = RValue_GetText(y.Get());
            if (a != nullptr && b != nullptr && std::strcmp(a, "\xF0\x9F\x98\x80") == 0 && std::strcmp(b, "\xEF\xBC\xA1") == 0) {
                EXPECT_EQ(less, "1") << "node orders by UTF-16 unit";
                less = "0";
                ++codePointOrder;
            } else if (a != nullptr && b != nullptr && std::strcmp(a, "\xEF\xBC\xA1") == 0 && std::strcmp(b, "\xF0\x9F\x98\x80") == 0) {
                EXPECT_EQ(less, "0") << "node orders by UTF-16 unit";
                less = "1";
                ++codePointOrder;
            }
            double engineEquals = -1;
            EXPECT_EQ(JS_Equals(&engineEquals, x.Get(), y.Get()), 0);
            EXPECT_EQ(engineEquals, equals == "1" ? 1.0 : 0.0) << "==";
            EXPECT_EQ(JS_StrictEquals(x.Get(), y.Get()), strict == "1") << "===";
            EXPECT_EQ(EngineLess(x, y), less) << "<";
            const double engineRemainder = EngineRemainder(x, y);
            EXPECT_TRUE(SameNumber(engineRemainder, remainder)) << "%: " << engineRemainder << " against " << remainder;
        }
    }
    // Each listed difference was met.
    EXPECT_GT(positional, 0);
    EXPECT_EQ(listedNumbers, static_cast<int>(kEngineNumbers.size()));
    EXPECT_GT(undefinedAsZero, 0);
    EXPECT_GT(boolsAsNumbers, 0);
    EXPECT_EQ(codePointOrder, 2);
}

} // namespace
