/*
 * Holds a package as an ordered list of chunk writers and turns it into the bytes of the file. The
 * list owns the writers and its order is the file's order; raw member pointers lead to the ones
 * needed often, so removing a chunk must also clear its pointer. Build resolves asset names, lets
 * the writers fill their bodies phase by phase, lays the chunks out, patches the offsets and joins
 * everything. Deliberate damage is applied last, to the finished image.
 */
#include "packbuilder/options_writer.h"
#include "packbuilder/package.h"
#include "packbuilder/sounds_writer.h"

#include <algorithm>

namespace packbuilder {

// Every package starts with a header, a string table and default options. The raw pointers stay
// valid when the vector grows or is reordered, since only the owning pointers move.
Package::Package() {
    auto header = std::make_unique<Gen8Writer>();
    auto strings = std::make_unique<StringsWriter>();
    m_header = header.get();
    m_strings = strings.get();
    m_chunks.push_back(std::move(header));
    m_chunks.push_back(std::move(strings));
    auto options = std::make_unique<OptionsWriter>();
    options->options.flags = kPackageOptionFlags;
    m_defaultOptions = options.get();
    m_chunks.push_back(std::move(options));
}

// Once the default chunk is gone the pointer is null and matches no entry, so a repeated call does
// nothing.
void Package::DropDefaultOptions() {
    auto it = std::find_if(m_chunks.begin(), m_chunks.end(), [&](auto& c) { return c.get() == m_defaultOptions; });
    if (it != m_chunks.end()) m_chunks.erase(it);
    m_defaultOptions = nullptr;
}

Gen8Header& Package::Header() { return m_header->header; }
const Gen8Header& Package::Header() const { return m_header->header; }
std::vector<std::string>& Package::Strings() { return m_strings->listed; }

// Creates the code chunk on first use, together with the variable and function chunks; one already
// added under either tag is kept.
CodeWriter& Package::Code() {
    if (m_code == nullptr) {
        auto code = std::make_unique<CodeWriter>();
        m_code = code.get();
        m_chunks.push_back(std::move(code));
        if (FindChunk(TagFromText("VARI")) == nullptr) m_chunks.push_back(std::make_unique<VariablesWriter>());
        if (FindChunk(TagFromText("FUNC")) == nullptr) m_chunks.push_back(std::make_unique<FunctionsWriter>());
    }
    return *m_code;
}

const CodeWriter* Package::CodeChunk() const { return m_code; }

// Null when there is no VARI chunk, and also when the one found is held by another kind of writer.
VariablesWriter* Package::Variables() { return dynamic_cast<VariablesWriter*>(FindChunk(TagFromText("VARI"))); }

ScriptsWriter& Package::Scripts() {
    if (m_scripts == nullptr) {
        auto scripts = std::make_unique<ScriptsWriter>();
        m_scripts = scripts.get();
        // Scripts go directly before the code chunk. Without one the search gives the end of the
        // list, and code created later is appended after them.
        auto code = std::find_if(m_chunks.begin(), m_chunks.end(), [&](auto& c) { return c.get() == m_code; });
        m_chunks.insert(code, std::move(scripts));
    }
    return *m_scripts;
}

GlobalInitWriter& Package::GlobalInit() {
    if (m_globalInit == nullptr) {
        auto glob = std::make_unique<GlobalInitWriter>();
        m_globalInit = glob.get();
        m_chunks.push_back(std::move(glob));
    }
    return *m_globalInit;
}

// Found by tag and type on each call instead of through a member, so RemoveChunk has no pointer to
// clear for it.
GameEndWriter& Package::GameEnd() {
    if (auto* existing = dynamic_cast<GameEndWriter*>(FindChunk(TagFromText("GMEN")))) return *existing;
    auto gmen = std::make_unique<GameEndWriter>();
    GameEndWriter& result = *gmen;
    m_chunks.push_back(std::move(gmen));
    return result;
}

RawChunkWriter& Package::AddRawChunk(std::string_view tag) {
    auto chunk = std::make_unique<RawChunkWriter>(TagFromText(tag));
    RawChunkWriter& result = *chunk;
    m_chunks.push_back(std::move(chunk));
    return result;
}

void Package::AddChunk(std::unique_ptr<ChunkWriter> writer) { m_chunks.push_back(std::move(writer)); }

// Gives the first chunk in file order when several share a tag.
ChunkWriter* Package::FindChunk(uint32_t tag) {
    for (auto& chunk : m_chunks) {
        if (chunk->Tag() == tag) return chunk.get();
    }
    return nullptr;
}

const ChunkWriter* Package::FindChunk(uint32_t tag) const {
    for (const auto& chunk : m_chunks) {
        if (chunk->Tag() == tag) return chunk.get();
    }
    return nullptr;
}

// Removes the first chunk with the tag; an unknown tag is ignored.
void Package::RemoveChunk(uint32_t tag) {
    // The header and the string table keep their writers (the package still describes them),
    // they are only left out of the file.
    auto it = std::find_if(m_chunks.begin(), m_chunks.end(), [&](auto& c) { return c->Tag() == tag; });
    if (it == m_chunks.end()) return;
    if (it->get() == m_header || it->get() == m_strings) {
        // Moving the writer here keeps m_header or m_strings valid after the erase below, which
        // then removes only an empty pointer.
        m_omitted.push_back(std::move(*it));
    } else if (it->get() == m_code) {
        // Clearing the pointer makes the next call to Code() create a new chunk.
        m_code = nullptr;
    } else if (it->get() == m_scripts) {
        m_scripts = nullptr;
    } else if (it->get() == m_globalInit) {
        m_globalInit = nullptr;
    } else if (it->get() == m_defaultOptions) {
        m_defaultOptions = nullptr;
    }
    m_chunks.erase(it);
}

bool Package::SetChunkOrder(const std::vector<uint32_t>& tags) {
    std::vector<std::unique_ptr<ChunkWriter>> ordered;
    for (uint32_t tag : tags) {
        auto it = std::find_if(m_chunks.begin(), m_chunks.end(), [&](auto& c) { return c && c->Tag() == tag; });
        if (it == m_chunks.end()) return false;
        ordered.push_back(std::move(*it));
        m_chunks.erase(it);
    }
    // Chunks not named follow in their former order: A B C D with the tags C, A becomes C A B D.
    for (auto& chunk : m_chunks) ordered.push_back(std::move(chunk));
    m_chunks = std::move(ordered);
    return true;
}

// Stops at the first problem and describes it in result.error. The other fields may already be
// partly filled by then, so the error has to be checked first.
BuildResult Package::Build() {
    BuildResult result;
    for (const PendingAssetName& pending : m_pendingNames) {
        int32_t index;
        if (!FindAssetIndex(*this, pending.name, &index)) {
            result.error = pending.where + ": no asset is named " + pending.name;
            return result;
        }
        // The indices must be in place before any writer runs, because the writers put them into
        // their bodies.
        pending.set(index);
    }
    BuildContext context(*this);
    // Interned ahead of all writers, so the listed texts come before those the writers add.
    for (const std::string& text : m_strings->listed) context.Intern(text);
    std::vector<ChunkOutput> outputs;
    outputs.reserve(m_chunks.size());
    // One output per chunk at the same index, because the phases fill them out of file order.
    for (size_t i = 0; i < m_chunks.size(); ++i) outputs.emplace_back(context);
    // The string phase comes last, when the earlier phases have interned their texts.
    for (int phase = PHASE_CONTENT; phase <= PHASE_STRINGS; ++phase) {
        for (size_t i = 0; i < m_chunks.size(); ++i) {
            if (m_chunks[i]->Phase() != phase) continue;
            m_chunks[i]->Write(outputs[i]);
            // Collected before the failure check, so a failed build still reports its warnings.
            result.warnings.insert(result.warnings.end(), context.warnings.begin(), context.warnings.end());
            context.warnings.clear();
            if (context.Failed()) {
                result.error = context.Error();
                return result;
            }
        }
    }
    std::vector<ChunkWriter*> writers;
    for (auto& chunk : m_chunks) writers.push_back(chunk.get());

    // Lay the chunks out and resolve every anchor to its image offset.
    std::vector<uint32_t> bodyStart(writers.size());
    // Starts after the 8 bytes of FORM and its length. A first chunk with a 20-byte body has its
    // header at 8 and its body at 16, and the next header is at 36.
    uint64_t at = 8;
    for (size_t i = 0; i < writers.size(); ++i) {
        // Padding is added before the size is taken, so the chunk's length includes it: 21 bytes
        // become 24.
        if (writers[i]->Padded()) outputs[i].body.AlignTo(4);
        result.layout.chunks.emplace_back(writers[i]->Tag(), static_cast<uint32_t>(at));
        bodyStart[i] = static_cast<uint32_t>(at + 8);
        for (const auto& [id, position] : outputs[i].anchors) result.layout.anchors[id] = bodyStart[i] + position;
        at += 8 + outputs[i].body.Size();
    }
    // The sum is kept in 64 bits so that this can be seen; the 32-bit offsets stored above may
    // have wrapped, but are not used after this return.
    if (at > 0xFFFFFFFFull) {
        result.error = "the package is larger than 4 GiB";
        return result;
    }

    std::vector<uint8_t>& image = result.bytes;
    image.reserve(at);
    ByteBuffer head;
    head.Bytes("FORM", 4);
    // The length leaves out the FORM header's own 8 bytes.
    head.U32(static_cast<uint32_t>(at - 8));
    image = head.Data();
    for (size_t i = 0; i < writers.size(); ++i) {
        ChunkOutput& out = outputs[i];
        for (const ChunkOutput::Fixup& f : out.fixups) {
            auto target = result.layout.anchors.find(f.target);
            if (target == result.layout.anchors.end()) {
                // Only a text whose string table was left out of the file can get here.
                result.error = TagToText(writers[i]->Tag()) + " refers to a text, but the package has no STRG";
                return result;
            }
            int64_t value = static_cast<int64_t>(target->second) + f.addend;
            // A relative value counts from the patched field itself. With the body at 16, the
            // field at position 4 and the target at 50, it is 50 - 20 = 30; a target further back
            // gives a negative number in two's complement.
            if (f.relative) value -= bodyStart[i] + f.position;
            out.body.PatchU32(f.position, static_cast<uint32_t>(value));
        }
        ByteBuffer header;
        header.U32(writers[i]->Tag());
        header.U32(static_cast<uint32_t>(out.body.Size()));
        image.insert(image.end(), header.Data().begin(), header.Data().end());
        image.insert(image.end(), out.body.Data().begin(), out.body.Data().end());
    }

    // Runs when all final offsets are known and the image is complete, but before damage can
    // change its size or contents.
    for (ChunkWriter* writer : writers) writer->AfterLayout(context, result.layout, image);
    if (context.Failed()) {
        result.error = context.Error();
        return result;
    }
    if (!ApplyDamage(m_damage, &image, &result.error)) return result;
    if (m_debug.present && !BuildDebugSymbols(m_debug, m_code, &result.debugBytes, &result.error)) return result;
    if (auto* sounds = dynamic_cast<SoundsWriter*>(FindChunk(TagFromText("SOND")))) result.audioGroupFiles = sounds->GroupFiles();
    return result;
}

// Applies the edits in order, each to the image left by the one before. The first failure stops
// the run, and earlier edits stay in place.
bool ApplyDamage(const std::vector<DamageEdit>& edits, std::vector<uint8_t>* image, std::string* error) {
    for (const DamageEdit& e : edits) {
        // Zero can stand for "no chunk" because the first chunk header is at 8.
        uint64_t base = 0;
        if (e.tag != 0) {
            // The first chunk with the tag, found by walking the (still intact) chunk headers.
            uint64_t at = 8;
            base = 0;
            while (at + 8 <= image->size()) {
                if (GetU32(image->data() + at) == e.tag) {
                    base = at;
                    break;
                }
                // Steps over the 8-byte header and the body, using the length stored in the image.
                at += 8 + static_cast<uint64_t>(GetU32(image->data() + at + 4));
            }
            if (base == 0) {
                *error = "damage: no chunk " + TagToText(e.tag);
                return false;
            }
        }
        // Takes the end of the range, exclusive: a 4-byte write at 12 needs 16 bytes, and an end
        // equal to the size passes.
        auto need = [&](uint64_t end) {
            if (end <= image->size()) return true;
            *error = "damage: offset " + std::to_string(end) + " lies past the end of the package";
            return false;
        };
        switch (e.kind) {
        case DamageEdit::FORM_LENGTH:
            if (!need(8)) return false;
            PutU32(image->data() + 4, static_cast<uint32_t>(e.value));
            break;
        case DamageEdit::CHUNK_LENGTH:
            PutU32(image->data() + base + 4, static_cast<uint32_t>(e.value));
            break;
        case DamageEdit::TRUNCATE:
            // The check means this can only shorten the image or leave it as it is.
            if (!need(e.value)) return false;
            image->resize(e.value);
            break;
        case DamageEdit::SET_U32:
        case DamageEdit::SET_U8: {
            // With a tag the offset counts from the chunk's body, otherwise from the start of the
            // file. For a header at 36 and offset 4 the write is at 48. Only the end of the image
            // limits it, not the end of the chunk.
            uint64_t at = (e.tag != 0 ? base + 8 : 0) + e.offset;
            if (!need(at + (e.kind == DamageEdit::SET_U32 ? 4 : 1))) return false;
            if (e.kind == DamageEdit::SET_U32) {
                PutU32(image->data() + at, static_cast<uint32_t>(e.value));
            } else {
                (*image)[at] = static_cast<uint8_t>(e.value);
            }
            break;
        }
        case DamageEdit::APPEND:
            // The extra bytes are not counted in any stored length, so FORM still gives the old
            // size.
            image->insert(image->end(), e.bytes.begin(), e.bytes.end());
            break;
        }
    }
    return true;
}

} // namespace packbuilder
