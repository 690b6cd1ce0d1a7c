/*
 * Turns the package's code entries into the CODE chunk. Entries with their own assembly are
 * assembled first, then those that share bytecode are tied to their owner, and the checks run
 * before anything is put into the body. The newer layout writes all records and then all bytecode,
 * while the older one puts each entry's bytecode right behind its record. Along the way it
 * publishes an anchor per entry name and records each variable and function reference for the
 * writers that chain them later.
 */
#include "packbuilder/code_writer.h"

#include "game/package/gen8_header.h"
#include "packbuilder/assembler.h"
#include "packbuilder/asset_names.h"
#include "packbuilder/code_checks.h"
#include "packbuilder/package.h"

namespace packbuilder {

// One per code entry, at the same index as in the entries list. An entry that shares bytecode
// leaves its own code empty and reads it through its owner.
struct CodeWriter::Placed {
    AssembledCode code;
    int owner = -1; // the entry whose bytecode this one uses (itself when it has its own)
    uint32_t start = 0;
    uint32_t length = 0;
    AnchorId entryAnchor = 0;
    AnchorId bytecodeAnchor = 0;
};

// Calls are checked only for an entry with bytecode of its own, so that sharing entries do not
// repeat its warnings. The stack is checked for each checked entry, because each may start at a
// different place in the same bytecode.
bool CodeWriter::Check(BuildContext& context, const std::vector<Placed>& placed, const AssemblerOptions& options) const {
    const bool olderNumbering = context.Pkg().Header().version < GEN8_FIRST_NEW_CODE;
    // The stack check reads the current numbering, so older code is assembled once more for it.
    std::vector<AssembledCode> current(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const CodeEntry& e = entries[i];
        if (!e.checked) continue;
        const Placed& p = placed[i];
        const AssembledCode* code = &placed[p.owner].code;
        if (olderNumbering) {
            AssembledCode& again = current[p.owner];
            std::string ignored;
            // Empty lines mean this owner has not been assembled again yet, so the work is done at
            // most once for it.
            if (again.lines.empty() && !placed[p.owner].code.lines.empty()) {
                AssemblerOptions current = options;
                current.olderNumbering = false;
                current.internString = [](std::string_view) { return 0u; }; // the check reads no text
                Assemble(entries[p.owner].assembly, entries[p.owner].firstLine, current, &again, &ignored);
            }
            code = &again;
        }
        std::string error;
        if ((e.shares.empty() && !CheckCodeCalls(context.Pkg(), e, *code, &error, &context.warnings)) ||
            !CheckCodeStack(e, *code, p.start, &error)) {
            context.Fail(error);
            return false;
        }
    }
    return true;
}

std::string CodeEntryAnchorKey(const std::string& name) { return "code:" + name; }

CodeEntry& CodeWriter::Add(std::string name, std::string assembly) {
    entries.push_back(CodeEntry{});
    entries.back().name = std::move(name);
    entries.back().assembly = std::move(assembly);
    return entries.back();
}

uint32_t CodeWriter::Tag() const { return TagFromText("CODE"); }

void CodeWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    bool newLayout = context.Pkg().Header().version >= GEN8_FIRST_NEW_CODE;
    AssemblerOptions options;
    options.olderNumbering = !newLayout;
    // Texts are interned while assembling, so they get their string table indices in the order of
    // the code, before this chunk refers to any entry name.
    options.internString = [&context](std::string_view text) { return context.Intern(text); };
    // Assets are tried before key codes, so an asset that has the name of a key wins.
    options.resolveName = [&context](const std::string& name, int64_t* value) {
        int32_t found = 0;
        if (!FindAssetIndex(context.Pkg(), name, &found) && !FindKeyCode(name, &found)) return false;
        *value = found;
        return true;
    };
    options.explainName = UnknownKeyName;

    std::vector<Placed> placed(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const CodeEntry& e = entries[i];
        Placed& p = placed[i];
        p.entryAnchor = context.NewAnchor();
        p.bytecodeAnchor = context.NewAnchor();
        context.published[CodeEntryAnchorKey(e.name)] = p.entryAnchor;
        // A sharing entry must wait for the next loop, since its owner may stand later in the
        // list.
        if (!e.shares.empty()) continue;
        std::string error;
        if (!Assemble(e.assembly, e.firstLine, options, &p.code, &error)) {
            context.Fail("code " + e.name + ": " + error);
            return;
        }
        entries[i].positions = p.code.positions;
        p.owner = static_cast<int>(i);
        p.start = e.startOffset;
        p.length = static_cast<uint32_t>(p.code.bytes.size());
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const CodeEntry& e = entries[i];
        if (e.shares.empty()) continue;
        if (!newLayout) {
            context.Fail("code " + e.name + ": nested functions need header version 15 or later");
            return;
        }
        int owner = -1;
        for (size_t j = 0; j < entries.size(); ++j) {
            // An entry that itself shares is not accepted as owner, so ownership is one step deep.
            // If several entries with bytecode have the name, the last one is taken.
            if (entries[j].name == e.shares && entries[j].shares.empty()) owner = static_cast<int>(j);
        }
        if (owner < 0) {
            context.Fail("code " + e.name + ": no code " + e.shares + " with bytecode of its own to share");
            return;
        }
        Placed& p = placed[i];
        p.owner = owner;
        // The length is that of the owner's whole bytecode, not what remains after the start.
        p.length = placed[owner].length;
        p.start = e.startOffset;
        if (!e.startLabel.empty()) {
            auto label = placed[owner].code.labels.find(e.startLabel);
            if (label == placed[owner].code.labels.end()) {
                context.Fail("code " + e.name + ": " + e.shares + " has no label " + e.startLabel);
                return;
            }
            // A label takes the place of any numeric start.
            p.start = label->second;
        }
    }
    if (!Check(context, placed, options)) return;

    out.body.U32(static_cast<uint32_t>(entries.size()));
    // The anchors in this table are defined only further down, where each record is written.
    for (const Placed& p : placed) out.Offset(p.entryAnchor);
    auto lengthOf = [&](size_t i) { return entries[i].lengthOverride.value_or(placed[i].length); };
    auto bytecode = [&](size_t i) {
        const Placed& p = placed[i];
        out.body.AlignTo(4);
        // The base is taken after the alignment, so padding is not counted and a reference's
        // offset within the code can be added to it: base 64 and offset 8 anchor the instruction
        // at 72.
        auto base = static_cast<uint32_t>(out.body.Size());
        out.Anchor(p.bytecodeAnchor);
        out.body.Bytes(p.code.bytes.data(), p.code.bytes.size());
        for (const CodeReference& ref : p.code.references) {
            AnchorId at = context.NewAnchor();
            out.AnchorAt(at, base + ref.at);
            // Occurrences are added in the order the bytecode is written, which the name chains
            // depend on to run in code order.
            context.occurrences.push_back(
                CodeOccurrence{ref.kind, ref.name, ref.selector, ref.opcode, entries[i].name, at});
        }
    };
    if (newLayout) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const CodeEntry& e = entries[i];
            out.Anchor(placed[i].entryAnchor);
            out.Text(e.name);
            out.body.U32(lengthOf(i));
            out.body.U16(e.locals);
            // The argument count fills the low 13 bits and the flags the top three: 2 arguments
            // with flags 4 give 2 + 32768 = 32770.
            out.body.U16(static_cast<uint16_t>((e.arguments & 0x1FFF) | ((e.flags & 7) << 13)));
            // A sharing entry points to its owner's bytecode here, and the start in the next field
            // says where in it to begin.
            out.RelativeOffset(placed[placed[i].owner].bytecodeAnchor);
            out.body.U32(placed[i].start);
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].shares.empty()) bytecode(i);
        }
    } else {
        // No field here says where the bytecode is, so it must follow the record directly. The
        // record is two words from an aligned position, so the alignment before the bytecode adds
        // no gap.
        for (size_t i = 0; i < entries.size(); ++i) {
            out.body.AlignTo(4);
            out.Anchor(placed[i].entryAnchor);
            out.Text(entries[i].name);
            out.body.U32(lengthOf(i));
            bytecode(i);
        }
    }
}

} // namespace packbuilder
