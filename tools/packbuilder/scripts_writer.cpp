/*
 * Writes the SCPT, GLOB and GMEN chunks and holds the code lookup they share with the room writer.
 * CodeIdFor turns a name or number into an id, and the Write methods put those ids in script
 * records or plain counted lists.
 */
#include "packbuilder/scripts_writer.h"

#include "packbuilder/package.h"
#include "packbuilder/tokenizer.h"

namespace packbuilder {

bool CodeIdFor(BuildContext& context, const std::string& code, const std::string& who, uint32_t* id) {
    int64_t number;
    // Numbers win over names, so an entry named "12" cannot be reached by name. "-1" is accepted
    // and becomes 0xFFFFFFFF.
    if (ParseInteger(code, INT32_MIN, UINT32_MAX, &number)) {
        *id = static_cast<uint32_t>(number);
        return true;
    }
    if (const CodeWriter* writer = context.Pkg().CodeChunk()) {
        for (size_t i = 0; i < writer->entries.size(); ++i) {
            // The first of several entries with the same name is taken.
            if (writer->entries[i].name == code) {
                *id = static_cast<uint32_t>(i);
                return true;
            }
        }
    }
    context.Fail(who + ": no code entry " + code);
    return false;
}

uint32_t ScriptsWriter::Tag() const { return TagFromText("SCPT"); }

void ScriptsWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    out.body.U32(static_cast<uint32_t>(scripts.size()));
    std::vector<AnchorId> records;
    for (const ScriptEntry& s : scripts) {
        // Empty slots get a placeholder so that records[i] belongs to scripts[i].
        records.push_back(s.empty ? 0 : context.NewAnchor());
        if (s.empty) {
            out.body.U32(0);
        } else {
            out.Offset(records.back());
        }
    }
    for (size_t i = 0; i < scripts.size(); ++i) {
        const ScriptEntry& s = scripts[i];
        if (s.empty) continue;
        out.Anchor(records[i]);
        out.OptionalText(s.name);
        if (s.source) {
            out.Text(*s.source);
            continue;
        }
        uint32_t id;
        if (!CodeIdFor(context, s.code, "script " + s.name.value_or("#" + std::to_string(i)), &id)) return;
        // Code id 5 is stored as 0x80000005 for a constructor.
        out.body.U32(id | (s.constructor ? 0x80000000u : 0));
    }
}

uint32_t GlobalInitWriter::Tag() const { return TagFromText("GLOB"); }

namespace {

// A u32 count, then the code id of each entry.
void WriteCodeList(ChunkOutput& out, const std::vector<std::string>& codes, const char* who) {
    out.body.U32(static_cast<uint32_t>(codes.size()));
    for (const std::string& code : codes) {
        uint32_t id;
        // Stops after the first failure, with the count already written.
        if (!CodeIdFor(out.Context(), code, who, &id)) return;
        out.body.U32(id);
    }
}

} // namespace

void GlobalInitWriter::Write(ChunkOutput& out) { WriteCodeList(out, codes, "glob"); }

uint32_t GameEndWriter::Tag() const { return TagFromText("GMEN"); }

void GameEndWriter::Write(ChunkOutput& out) { WriteCodeList(out, codes, "gmen"); }

} // namespace packbuilder
