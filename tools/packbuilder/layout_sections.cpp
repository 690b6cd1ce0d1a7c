// Sections that arrange the file rather than fill a chunk: the chunk order, chunks left out,
// and damage done on purpose.
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// Collects all the tags before touching the package, so a malformed tag leaves the chunk order as
// it was.
bool ParseOrder(const SourceSection& section, SourceContext& c) {
    if (section.hasBlock || section.args.empty()) return c.Fail(section.line, "order takes tags: order GEN8 STRG ...");
    std::vector<uint32_t> tags;
    for (const Token& t : section.args) {
        uint32_t tag;
        if (!c.Tag(t, &tag)) return false;
        tags.push_back(tag);
    }
    // The order applies to the chunks that the sections above it added.
    if (!c.package.SetChunkOrder(tags)) return c.Fail(section.line, "order names a chunk the package does not have");
    return true;
}

// Hands each tag to the package as soon as it is read, so the tags before a malformed one have
// already been processed when this fails. The result of RemoveChunk is not looked at here.
bool ParseOmit(const SourceSection& section, SourceContext& c) {
    if (section.hasBlock || section.args.empty()) return c.Fail(section.line, "omit takes tags: omit STRG");
    for (const Token& t : section.args) {
        uint32_t tag;
        if (!c.Tag(t, &tag)) return false;
        c.package.RemoveChunk(tag);
    }
    return true;
}

// Only records edits, one per line, and leaves the package's chunks alone here. The list keeps the
// order of the lines, and a further damage section adds to it.
bool ParseDamage(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty()) return c.Fail(section.line, "damage takes a block");
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        // The braces zero every field without a default of its own, so an edit does not carry over
        // values from the line before.
        DamageEdit e{};
        bool ok = true;
        if (key == "form_length") {
            e.kind = DamageEdit::FORM_LENGTH;
            ok = c.Count(line, 1, 1) && c.U64(line[1], key.c_str(), &e.value);
        } else if (key == "chunk_length") {
            e.kind = DamageEdit::CHUNK_LENGTH;
            ok = c.Count(line, 2, 2) && c.Tag(line[1], &e.tag) && c.U64(line[2], key.c_str(), &e.value);
        } else if (key == "truncate") {
            e.kind = DamageEdit::TRUNCATE;
            ok = c.Count(line, 1, 1) && c.U64(line[1], key.c_str(), &e.value);
        } else if (key == "set_u32" || key == "set_u8") {
            e.kind = key == "set_u32" ? DamageEdit::SET_U32 : DamageEdit::SET_U8;
            ok = c.Count(line, 2, 3);
            size_t i = 1;
            // The tag is optional, and i steps past it. For `set_u8 STRG 8 1` there are 4 tokens,
            // so the offset is line[2] and the value line[3]; for `set_u8 8 1` i stays 1 and they
            // are line[1] and line[2].
            if (ok && line.size() == 4) ok = c.Tag(line[i++], &e.tag);
            ok = ok && c.U64(line[i], "the offset", &e.offset) && c.U64(line[i + 1], "the value", &e.value);
        } else if (key == "append") {
            e.kind = DamageEdit::APPEND;
            // There is no limit on the number of bytes. The loop ends at the first bad one, and
            // the test of ok below then drops the whole edit.
            for (size_t i = 1; ok && i < line.size(); ++i) {
                int64_t v;
                ok = c.Integer(line[i], 0, 255, "a byte", &v);
                e.bytes.push_back(static_cast<uint8_t>(v));
            }
        } else {
            return c.Fail(line[0].line, "unknown damage " + key +
                                            " (form_length, chunk_length, truncate, set_u32, set_u8, append)");
        }
        if (!ok) return false;
        c.package.Damage().push_back(e);
    }
    return true;
}

// The three parsers are hidden in the unnamed namespace and are reached through these objects, one
// for each section word.
const SectionRegistration orderRegistration("order", ParseOrder);
const SectionRegistration omitRegistration("omit", ParseOmit);
const SectionRegistration damageRegistration("damage", ParseDamage);

} // namespace

} // namespace packbuilder
