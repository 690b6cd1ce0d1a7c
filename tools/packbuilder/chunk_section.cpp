// The chunk section: a chunk written byte for byte, for tags without a writer of their own.
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// A character that is not a hexadecimal digit gives -1, which no digit can give, so the caller can
// test for a negative value before it combines two digits.
int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// The first word picks the encoding and each later token is one value of it, appended in order, so
// "u16 1 2" adds four bytes. A failing token stops the line, and the bytes before it stay in the
// chunk.
bool ParseDataLine(const std::vector<Token>& line, SourceContext& c, RawChunkWriter& chunk) {
    const std::string& kind = line[0].text;
    ByteBuffer& out = chunk.bytes;
    int64_t v;
    for (size_t i = 1; i < line.size(); ++i) {
        const Token& t = line[i];
        bool ok = true;
        if (kind == "u8") {
            // The range spans the signed and the unsigned reading of the width, so -1 and 255 both
            // pass and both become the byte FF.
            ok = c.Integer(t, INT8_MIN, UINT8_MAX, "a u8", &v);
            out.U8(static_cast<uint8_t>(v));
        } else if (kind == "u16") {
            ok = c.Integer(t, INT16_MIN, UINT16_MAX, "a u16", &v);
            out.U16(static_cast<uint16_t>(v));
        } else if (kind == "u32") {
            uint32_t value;
            ok = c.U32(t, "a u32", &value);
            out.U32(value);
        } else if (kind == "u64") {
            uint64_t value;
            ok = c.U64(t, "a u64", &value);
            out.U64(value);
        } else if (kind == "f32" || kind == "f64") {
            double value;
            ok = c.Real(t, "a number", &value);
            if (kind == "f32") {
                out.F32(static_cast<float>(value));
            } else {
                out.F64(value);
            }
        } else if (kind == "bytes") {
            // A token may hold many pairs, but its digits must be even in number, because a pair
            // never continues in the next token.
            if (t.kind != Token::WORD || t.text.size() % 2 != 0) return c.Fail(t.line, "bytes are hexadecimal pairs");
            for (size_t k = 0; k < t.text.size(); k += 2) {
                int hi = HexValue(t.text[k]), lo = HexValue(t.text[k + 1]);
                if (hi < 0 || lo < 0) return c.Fail(t.line, "bytes are hexadecimal pairs, not " + t.text);
                // The first digit is the high half: "3c" gives 3 * 16 + 12 = 60.
                out.U8(static_cast<uint8_t>(hi * 16 + lo));
            }
        } else if (kind == "zeros" || kind == "align") {
            ok = c.Integer(t, 1, 1 << 20, kind.c_str(), &v);
            if (kind == "zeros") {
                out.Zeros(static_cast<size_t>(v));
            } else {
                out.AlignTo(static_cast<size_t>(v));
            }
        } else if (kind == "text" || kind == "cstring") {
            if (t.kind != Token::STRING) return c.Fail(t.line, kind + " takes quoted texts");
            if (kind == "text") {
                // The position is taken before the placeholder is written, so it names the field
                // itself: with 8 bytes already in the chunk, the pair holds 8 and the zeros fill
                // bytes 8 to 11.
                chunk.texts.emplace_back(static_cast<uint32_t>(out.Size()), t.text);
                out.U32(0);
            } else {
                // Unlike text, the characters go into this chunk itself, followed by a terminating
                // zero.
                out.Bytes(t.text.data(), t.text.size());
                out.U8(0);
            }
        } else {
            return c.Fail(line[0].line,
                          "unknown chunk data " + kind + " (u8, u16, u32, u64, f32, f64, bytes, zeros, align, text, "
                                                         "cstring)");
        }
        if (!ok) return false;
    }
    return true;
}

// The chunk joins the package before its lines are read, so a line that fails leaves it there
// partly filled, and the false result is what tells the caller to stop.
bool ParseChunk(const SourceSection& section, SourceContext& c) {
    uint32_t tag;
    if (section.args.size() != 1 || !section.hasBlock) {
        return c.Fail(section.line, "chunk takes a tag and a block: chunk TAG { ... }");
    }
    if (!c.Tag(section.args[0], &tag)) return false;
    RawChunkWriter& chunk = c.package.AddRawChunk(section.args[0].text);
    for (const std::vector<Token>& line : section.lines) {
        if (!ParseDataLine(line, c, chunk)) return false;
    }
    return true;
}

const SectionRegistration chunkSection("chunk", ParseChunk);

} // namespace

} // namespace packbuilder
