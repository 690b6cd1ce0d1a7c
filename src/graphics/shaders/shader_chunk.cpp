// The SHDR chunk's reader.
#include <cstdio>
#include <cstring>

#include "foundation/text/console.h"
#include "graphics/shaders/shaders.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"

namespace {

constexpr const char* kShaderChunk = "SHDR";
// The fixed head of an entry: the name reference at byte 0, the type word at 4, the vertex and
// pixel stage offsets at 32 and 36, and the attribute count at 40. The attribute names follow at
// 44, so this is also where the list begins.
constexpr uint32_t kEntryHead = 44;
// Set in the type word when a version word follows the attribute list. It is masked off before the
// type is stored.
constexpr uint32_t kVersionedBit = 0x80000000u;

// A stage's bytes run from its offset to the end of the chunk: the container, or the build's text.
bool StageBytes(const uint8_t* body, uint32_t length, uint32_t offset, const char* what, const uint8_t** at,
                uint32_t* available) {
    // One byte is asked for because the entry gives a stage's offset but no length. What is left
    // of the chunk becomes the length, and the readers after this must stay within it.
    const uint8_t* stage = Chunk_CheckRecord(kShaderChunk, body, length, offset, 1, what);
    if (stage == nullptr) return false;
    *at = stage;
    *available = static_cast<uint32_t>(body + length - stage);
    return true;
}

// Head, attribute list and version block are all checked before Shader_Add, so an entry refused
// for one of those sizes adds no shader. `index` is used in the messages only.
bool ReadEntry(const uint8_t* body, uint32_t length, uint32_t offset, int32_t index) {
    char what[96];
    std::snprintf(what, sizeof what, "entry of shader %d", index);
    const uint8_t* entry = Chunk_CheckRecord(kShaderChunk, body, length, offset, kEntryHead, what);
    if (entry == nullptr) return false;
    const int32_t attributes = static_cast<int32_t>(Package_ReadU32(entry + 40));
    const uint32_t typeWord = Package_ReadU32(entry + 4);
    const bool versioned = (typeWord & kVersionedBit) != 0;
    std::snprintf(what, sizeof what, "attribute list of %d names of shader %d", attributes, index);
    // A negative count reads as a list far longer than any chunk.
    if (Chunk_CheckRecord(kShaderChunk, body, length, offset + kEntryHead,
                          4ull * static_cast<uint32_t>(attributes) + (versioned ? 4 : 0), what) == nullptr)
        return false;
    // With 3 attributes the tail is at 44 + 12 = byte 56 of the entry. The version word is read
    // there only after the check above has counted its 4 bytes.
    const uint8_t* tail = entry + kEntryHead + 4ull * attributes;
    if (versioned) {
        const int32_t version = static_cast<int32_t>(Package_ReadU32(tail));
        // Version 1 needs 32 bytes after the version word and version 2 or later 48; zero or a
        // negative version needs none. The block is only checked for room here, and its contents
        // are not read.
        const uint32_t block = version >= 2 ? 48 : version >= 1 ? 32 : 0;
        std::snprintf(what, sizeof what, "version block (version %d) of shader %d", version, index);
        if (Chunk_CheckRecord(kShaderChunk, body, length, offset + kEntryHead + 4ull * attributes + 4, block, what) ==
            nullptr)
            return false;
    }
    CShader* shader = Shader_Add();
    shader->type = static_cast<int32_t>(typeWord & ~kVersionedBit);
    std::snprintf(what, sizeof what, "the SHDR chunk's name of shader %d", index);
    if (!Package_CheckText(Package_ReadU32(entry), what, &shader->name)) return false;
    for (int32_t i = 0; i < attributes; ++i) {
        const char* name;
        std::snprintf(what, sizeof what, "the SHDR chunk's attribute %d of shader %d", i, index);
        if (!Package_CheckText(Package_ReadU32(entry + kEntryHead + 4 * i), what, &name)) return false;
        shader->attributes.push_back(name);
    }
    // A stage offset of zero means that the stage is absent, so it is skipped below and its
    // pointer stays null.
    const uint32_t stages[2] = {Package_ReadU32(entry + 32), Package_ReadU32(entry + 36)};
    shader->hasVertex = stages[0] != 0;
    shader->hasPixel = stages[1] != 0;
    const uint8_t* at[2] = {};
    uint32_t available[2] = {};
    for (int32_t s = 0; s < 2; ++s) {
        if (stages[s] == 0) continue;
        std::snprintf(what, sizeof what, "%s program of shader %d", s == 0 ? "vertex" : "pixel", index);
        if (!StageBytes(body, length, stages[s], what, &at[s], &available[s])) return false;
    }
    // Only a pair of stages is parsed as programs; the reflections filled here are what
    // Shader_Compile has to work from.
    if (shader->hasVertex && shader->hasPixel) {
        std::snprintf(what, sizeof what, "vertex program of shader %d", index);
        if (!ShaderReflection_Parse(at[0], available[0], what, &shader->vertex)) return false;
        std::snprintf(what, sizeof what, "pixel program of shader %d", index);
        if (!ShaderReflection_Parse(at[1], available[1], what, &shader->pixel)) return false;
    } else if (shader->hasVertex || shader->hasPixel) {
        // A lone stage is the build's error text, which must end inside the chunk.
        const int32_t s = shader->hasVertex ? 0 : 1;
        const void* end = std::memchr(at[s], 0, available[s]);
        if (end == nullptr) {
            std::snprintf(what, sizeof what, "error text of shader %d (not ended in the chunk)", index);
            // The size asked for is one byte more than the chunk has left, so this call serves to
            // report the overrun; its result is not needed.
            Chunk_CheckRecord(kShaderChunk, body, length, stages[s], available[s] + 1ull, what);
            return false;
        }
        shader->error.assign(reinterpret_cast<const char*>(at[s]), static_cast<const uint8_t*>(end) - at[s]);
        shader->errorStage = s;
    }
    // A shader that does not compile does not stop the load. The message and the general error are
    // given only when the shader carries no error text already, so the build's own text is kept.
    if (!Shader_Compile(shader) && shader->error.empty()) {
        OutputConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                              shader->name != nullptr ? shader->name : "");
        shader->error = "Invalid shader";
    }
    return true;
}

} // namespace

// The shaders held before are freed first, so a chunk refused later does not bring them back. The
// first entry refused ends the load.
bool SHDR_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    Shaders_FreeAll();
    if (!Chunk_CheckSize(kShaderChunk, length, 4, "the shader count")) return false;
    const uint32_t count = Package_ReadU32(body);
    char what[64];
    std::snprintf(what, sizeof what, "the entry list of %u shaders", count);
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass the check with almost no list present.
    if (!Chunk_CheckSize(kShaderChunk, length, 4 + 4ull * count, what)) return false;
    int32_t index = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4ull * i);
        // An empty slot takes no index: the shaders after it move down.
        if (offset == 0) continue;
        // The index grows only for slots in use: offsets A, 0, B are read as shaders 0 and 1.
        if (!ReadEntry(body, length, offset, index++)) return false;
    }
    return true;
}
