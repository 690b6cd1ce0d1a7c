/*
 * Builds the VARI and FUNC chunks from the variable and function uses that the code has left in
 * the build context. Write groups the uses into entries and points each entry at its first use.
 * Once the layout has fixed every offset, AfterLayout links the uses by storing in each operand
 * the distance to the next. The occurrences must be complete before Write runs, and Write must run
 * before AfterLayout, which reads the entries it kept. The header's version selects between two
 * layouts.
 */
#include "packbuilder/chain_writers.h"

#include <algorithm>
#include <map>
#include <set>

#include "game/package/gen8_header.h"
#include "packbuilder/package.h"
#include "script/vm/variable_reference.h"

namespace packbuilder {

namespace {

bool NewLayout(const BuildContext& context) { return context.Pkg().Header().version >= GEN8_FIRST_NEW_CODE; }

// Writes the distance from each use to the next into the use's operand word (4 bytes after its
// instruction), in the low `distanceBits` bits; the last use gets 0.
void WriteChain(BuildContext& context, const PackageLayout& layout, std::vector<uint8_t>& image,
                const std::string& what, const std::vector<AnchorId>& uses, int distanceBits) {
    // A shift by the full 32 bits would be undefined, hence the separate case. For 28 bits the
    // mask is 0x0FFFFFFF and the largest distance 134217727, as one bit goes to the sign.
    const uint32_t fieldMask = distanceBits >= 32 ? 0xFFFFFFFFu : (1u << distanceBits) - 1;
    const int64_t limit = distanceBits >= 32 ? INT32_MAX : (int64_t{1} << (distanceBits - 1)) - 1;
    for (size_t i = 0; i < uses.size(); ++i) {
        // Uses at 100, 120 and 180 put 20, 60 and 0 into the words at 104, 124 and 184.
        uint32_t operand = layout.AnchorOffset(uses[i]) + 4;
        int64_t distance = i + 1 < uses.size() ? static_cast<int64_t>(layout.AnchorOffset(uses[i + 1])) -
                                                     layout.AnchorOffset(uses[i])
                                               : 0;
        if (distance > limit || distance < -limit - 1) {
            context.Fail(what + ": two uses are too far apart for the chain");
            return;
        }
        uint32_t word = GetU32(image.data() + operand);
        // Bits above the distance field keep what the code writer put there.
        PutU32(image.data() + operand, (word & ~fieldMask) | (static_cast<uint32_t>(distance) & fieldMask));
    }
}

} // namespace

uint32_t VariablesWriter::Tag() const { return TagFromText("VARI"); }

void VariablesWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    m_newLayout = NewLayout(context);
    m_entries.clear();
    std::map<std::tuple<std::string, int32_t, int32_t>, size_t> byKey;
    std::map<int32_t, int32_t> nextId;                     // per instance type
    std::map<std::string, std::set<std::string>> locals;   // per code entry
    for (const CodeOccurrence& o : context.occurrences) {
        if (o.kind != CodeOccurrence::VARIABLE) continue;
        int32_t type = o.selector;
        int32_t id = 0;
        // Built-in variables are filed under self, with the built-in selector as their id, which
        // keeps them apart from an ordinary self variable of the same name.
        if (o.selector == SELECTOR_BUILTIN) {
            type = SELECTOR_SELF;
            id = SELECTOR_BUILTIN;
        } else if (o.selector >= 0 || o.selector < SELECTOR_STATIC) {
            type = SELECTOR_SELF;
        }
        if (!m_newLayout) type = id = 0; // the older layout keeps the name alone
        if (type == SELECTOR_LOCAL) locals[o.code].insert(o.name);
        // The key is made before a running id is assigned, so later uses of the name find the same
        // entry. Ids count up from 0 for each instance type: self x, self y and global x get 0, 1
        // and 0.
        auto key = std::make_tuple(o.name, type, id);
        auto found = byKey.find(key);
        if (found == byKey.end()) {
            if (id != SELECTOR_BUILTIN) id = nextId[type]++;
            found = byKey.emplace(key, m_entries.size()).first;
            m_entries.push_back(Entry{o.name, type, id, {}});
        }
        m_entries[found->second].uses.push_back(o.anchor);
    }

    if (!m_newLayout) {
        for (const Entry& e : m_entries) {
            out.Text(e.name);
            out.body.U32(static_cast<uint32_t>(e.uses.size()));
            // An entry is created only together with its first use, so front() always exists.
            out.Offset(e.uses.front());
        }
        return;
    }
    std::array<uint32_t, 3> written = {0, 0, 0};
    for (const Entry& e : m_entries) {
        if (e.instanceType == SELECTOR_GLOBAL) {
            ++written[0];
        } else if (e.instanceType != SELECTOR_LOCAL && e.compiledId != SELECTOR_BUILTIN) {
            ++written[1];
        }
    }
    // The third count is the largest number of distinct locals in any one code entry, not their
    // sum: entries with 2 and 5 give 5.
    for (const auto& [code, names] : locals) written[2] = std::max(written[2], static_cast<uint32_t>(names.size()));
    // Given counts replace all three derived ones.
    if (counts) written = *counts;
    for (uint32_t count : written) out.body.U32(count);
    for (const Entry& e : m_entries) {
        out.Text(e.name);
        out.body.I32(e.instanceType);
        out.body.I32(e.compiledId);
        out.body.U32(static_cast<uint32_t>(e.uses.size()));
        out.Offset(e.uses.front());
    }
}

void VariablesWriter::AfterLayout(BuildContext& context, const PackageLayout& layout, std::vector<uint8_t>& image) {
    for (const Entry& e : m_entries) {
        if (!m_newLayout) {
            // Bits 27 and 28 of the older operand hold the distance, so it keeps no write flag.
            for (AnchorId use : e.uses) {
                // The older chain fills the low 29 bits and would overwrite this flag, so the
                // build fails here before the operand is changed.
                if (GetU32(image.data() + layout.AnchorOffset(use) + 4) & VARREF_FOR_WRITE) {
                    context.Fail("variable " + e.name + ": the older layout has no room for write or grow");
                    return;
                }
            }
        }
        WriteChain(context, layout, image, "variable " + e.name, e.uses, m_newLayout ? 28 : 29);
    }
}

uint32_t FunctionsWriter::Tag() const { return TagFromText("FUNC"); }

void FunctionsWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    const bool newLayout = NewLayout(context);
    m_entries.clear();
    std::map<std::string, size_t> byName;
    for (const CodeOccurrence& o : context.occurrences) {
        if (o.kind != CodeOccurrence::FUNCTION) continue;
        // A new name is stored with the index its entry is about to get. Known names hold a
        // smaller index, so equality with the size means the entry has still to be added.
        auto found = byName.emplace(o.name, m_entries.size()).first;
        if (found->second == m_entries.size()) m_entries.push_back(Entry{o.name, 0, 0, {}});
        m_entries[found->second].uses.push_back(o.anchor);
    }
    if (newLayout) out.body.U32(static_cast<uint32_t>(m_entries.size()));
    for (const Entry& e : m_entries) {
        out.Text(e.name);
        out.body.U32(static_cast<uint32_t>(e.uses.size()));
        // The newer chain runs through the operand words, the older one through the calls.
        out.Offset(e.uses.front(), newLayout ? 4 : 0);
    }
    if (!newLayout) return;

    const CodeWriter* code = context.Pkg().CodeChunk();
    size_t entries = code != nullptr ? code->entries.size() : 0;
    // Each code entry's locals in order of first use, gathered in one pass over the uses.
    std::map<std::string, std::vector<std::string>> locals;
    for (const CodeOccurrence& o : context.occurrences) {
        if (o.kind != CodeOccurrence::VARIABLE || o.selector != SELECTOR_LOCAL) continue;
        std::vector<std::string>& names = locals[o.code];
        // The list keeps the order of first use, because a name's position is written below as its
        // number.
        if (std::find(names.begin(), names.end(), o.name) == names.end()) names.push_back(o.name);
    }
    out.body.U32(static_cast<uint32_t>(entries));
    // Every code entry gets a record, even with no locals, in the order of the code chunk. When
    // found is end(), count is 0 and the inner loop never dereferences it.
    for (size_t i = 0; i < entries; ++i) {
        const std::string& name = code->entries[i].name;
        auto found = locals.find(name);
        size_t count = found != locals.end() ? found->second.size() : 0;
        out.body.U32(static_cast<uint32_t>(count));
        out.Text(name);
        for (size_t k = 0; k < count; ++k) {
            out.body.U32(static_cast<uint32_t>(k));
            out.Text(found->second[k]);
        }
    }
}

void FunctionsWriter::AfterLayout(BuildContext& context, const PackageLayout& layout, std::vector<uint8_t>& image) {
    // Function chains take the whole operand word, so nothing of its earlier value remains.
    for (const Entry& e : m_entries) WriteChain(context, layout, image, "function " + e.name, e.uses, 32);
}

} // namespace packbuilder
