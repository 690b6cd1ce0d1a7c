// The FEDS chunk's reader: the filter and effect descriptions of the package.
#include <cstdio>

#include "foundation/text/console.h"
#include "graphics/effects/effects_manager.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"

namespace {

constexpr const char* kEffectsChunk = "FEDS";

bool ReadEntry(const uint8_t* body, uint32_t length, uint32_t offset, uint32_t index) {
    char what[96];
    std::snprintf(what, sizeof what, "entry of description %u", index);
    const uint8_t* entry = Chunk_CheckRecord(kEffectsChunk, body, length, offset, 8, what);
    if (entry == nullptr) return false;
    const char* name = nullptr;
    const char* text = nullptr;
    std::snprintf(what, sizeof what, "the FEDS chunk's name of description %u", index);
    if (!Package_CheckText(Package_ReadU32(entry), what, &name)) return false;
    if (name == nullptr) {
        Game_ReportLoadError("Damaged game package: the FEDS chunk's description %u has no name\n", index);
        return false;
    }
    std::snprintf(what, sizeof what, "the FEDS chunk's text of description %u", index);
    if (!Package_CheckText(Package_ReadU32(entry + 4), what, &text)) return false;
    auto* info = new EffectInfo();
    // No script runs while the package loads: a description that is not JSON is said on the error
    // console and stays empty, and the load goes on.
    if (!EffectInfo_Parse(info, text)) ErrorConsole->Output("JSON parse error in filter/effect %s\n", name);
    EffectsManager_Register(name, info);
    return true;
}

} // namespace

bool FEDS_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    if (!Chunk_CheckSize(kEffectsChunk, length, 8, "the description count")) return false;
    const uint32_t count = Package_ReadU32(body + 4);
    char what[64];
    std::snprintf(what, sizeof what, "the entry list of %u descriptions", count);
    if (!Chunk_CheckSize(kEffectsChunk, length, 8 + 4ull * count, what)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadEntry(body, length, Package_ReadU32(body + 8 + 4ull * i), i)) return false;
    return true;
}
