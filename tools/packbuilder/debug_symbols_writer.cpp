/*
 * Builds the debug-symbol file in memory as three chunks inside one FORM container. Records and
 * sources, given by entry name, are first resolved to code entry indices. The chunks are then
 * filled strictly in file order, because each one's start is computed from the finished size of
 * the one before. Offset tables are reserved as zeros and patched as the data behind them is
 * written.
 */
#include "packbuilder/debug_symbols_writer.h"

#include "packbuilder/byte_buffer.h"
#include "packbuilder/chunk_writer.h"
#include "packbuilder/code_writer.h"

namespace packbuilder {

namespace {

// One chunk at a known place in the file, so that its offsets can be written as it grows.
struct DebugChunk {
    uint32_t tag;
    uint32_t bodyStart; // file offset of the body
    ByteBuffer body;
    // File offset of the next byte to be appended to the body.
    uint32_t Here() const { return bodyStart + static_cast<uint32_t>(body.Size()); }
};

// Linear search in which the first of several equal names wins. Without a code chunk every name is
// unknown, so any record or source then fails the build.
bool IndexOf(const CodeWriter* code, const std::string& name, uint32_t* index, std::string* error) {
    for (size_t i = 0; code != nullptr && i < code->entries.size(); ++i) {
        if (code->entries[i].name == name) {
            *index = static_cast<uint32_t>(i);
            return true;
        }
    }
    *error = "debug: no code entry " + name;
    return false;
}

} // namespace

bool BuildDebugSymbols(const DebugSymbols& symbols, const CodeWriter* code, std::vector<uint8_t>* file,
                       std::string* error) {
    size_t entries = code != nullptr ? code->entries.size() : 0;
    std::vector<int32_t> recordOf(entries, -1);
    std::vector<const std::vector<uint32_t>*> records;
    std::vector<const std::string*> sourceOf(entries, nullptr);
    // A code's `.pos` pairs follow the words of its `record` line, or make its record alone.
    std::vector<std::vector<uint32_t>> joined(entries);
    for (const auto& [name, words] : symbols.records) {
        uint32_t index;
        // Failing here leaves *file untouched, as it is assigned only at the end.
        if (!IndexOf(code, name, &index, error)) return false;
        joined[index] = words;
        recordOf[index] = static_cast<int32_t>(records.size());
        // The pointer stays valid because `joined` is sized once and never grows; only its inner
        // vectors change.
        records.push_back(&joined[index]);
    }
    for (size_t i = 0; i < entries; ++i) {
        const std::vector<uint32_t>& positions = code->entries[i].positions;
        if (positions.empty()) continue;
        joined[i].insert(joined[i].end(), positions.begin(), positions.end());
        // An entry with a record line is already listed, and its pointer sees the pairs just
        // appended. Listing it again would write the record twice.
        if (recordOf[i] >= 0) continue;
        recordOf[i] = static_cast<int32_t>(records.size());
        records.push_back(&joined[i]);
    }
    for (const auto& [name, text] : symbols.sources) {
        uint32_t index;
        if (!IndexOf(code, name, &index, error)) return false;
        sourceOf[index] = &text;
    }

    // The body starts at 16: 8 bytes of FORM tag and length, then 8 bytes of this chunk's own tag
    // and length.
    DebugChunk dbgi{TagFromText("DBGI"), 16, {}};
    dbgi.body.U32(static_cast<uint32_t>(entries));
    for (int32_t record : recordOf) dbgi.body.I32(record);
    dbgi.body.U32(static_cast<uint32_t>(records.size()));
    size_t offsets = dbgi.body.Size();
    dbgi.body.Zeros(4 * records.size());
    for (size_t r = 0; r < records.size(); ++r) {
        // With 2 entries and 1 record, the body holds 4 + 8 + 4 + 4 = 20 bytes here, so the slot
        // gets 16 + 20 = 36.
        dbgi.body.PatchU32(offsets + 4 * r, dbgi.Here());
        dbgi.body.U32(static_cast<uint32_t>(records[r]->size()));
        for (uint32_t w : *records[r]) dbgi.body.U32(w);
    }

    // The 8 skips this chunk's tag and length. DBGI must be complete by now, since anything added
    // later would shift every offset below.
    DebugChunk scpt{TagFromText("SCPT"), dbgi.Here() + 8, {}};
    scpt.body.U32(static_cast<uint32_t>(entries));
    size_t slots = scpt.body.Size();
    scpt.body.Zeros(4 * entries);
    for (size_t i = 0; i < entries; ++i) {
        // An entry without source text keeps the zero in its slot.
        if (sourceOf[i] == nullptr) continue;
        scpt.body.PatchU32(slots + 4 * i, scpt.Here());
        // The slot leads to this word, and this word to the text right behind it: a word at 100
        // holds 104.
        scpt.body.U32(scpt.Here() + 4);
        scpt.body.Bytes(sourceOf[i]->data(), sourceOf[i]->size());
        scpt.body.U8(0);
        scpt.body.AlignTo(4);
    }

    DebugChunk inst{TagFromText("INST"), scpt.Here() + 8, {}};
    if (symbols.namedInstances) {
        inst.body.U32(static_cast<uint32_t>(symbols.instanceNames.size()));
        const size_t names = inst.body.Size();
        inst.body.Zeros(4 * symbols.instanceNames.size());
        for (size_t i = 0; i < symbols.instanceNames.size(); ++i) {
            if (!symbols.instanceNames[i]) continue;
            inst.body.PatchU32(names + 4 * i, inst.Here());
            inst.body.Bytes(symbols.instanceNames[i]->data(), symbols.instanceNames[i]->size());
            inst.body.U8(0);
        }
        // Names are packed without padding between them; only the end of the chunk is aligned.
        inst.body.AlignTo(4);
    } else {
        inst.body.U32(symbols.instanceCount);
        for (uint32_t w : symbols.instanceWords) inst.body.U32(w);
    }

    ByteBuffer out;
    out.Bytes("FORM", 4);
    out.U32(0);
    // This order must match the one in which the body starts were computed.
    for (const DebugChunk* chunk : {&dbgi, &scpt, &inst}) {
        out.U32(chunk->tag);
        out.U32(static_cast<uint32_t>(chunk->body.Size()));
        out.Bytes(chunk->body.Data().data(), chunk->body.Size());
    }
    // The container length leaves out its own tag and length word, 8 bytes together.
    out.PatchU32(4, static_cast<uint32_t>(out.Size() - 8));
    *file = out.Data();
    return true;
}

} // namespace packbuilder
