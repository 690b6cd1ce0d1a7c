/*
 * Maps a chunk's tag to the function that reads it. A lookup tries the fixed table first, then the
 * readers added at run time, and last the lifecycle table's rows, so an added reader takes
 * precedence over a row's, while a built-in one cannot be displaced. Added readers sit in a fixed
 * array in which a tag occurs at most once.
 */
#include "game/package/chunk_readers.h"

#include "foundation/text/console.h"
#include "game/lifecycle.h"
#include "game/package/function_chunk.h"
#include "game/package/gen8_header.h"
#include "game/package/listed_chunks.h"
#include "game/start/game_options.h"
#include "game/start/languages.h"
#include "game/tags/tag_manager.h"
#include "script/calls/scripts.h"
#include "script/package/chunk_tag.h"
#include "script/package/code_table.h"
#include "script/package/package_data.h"

namespace {

// Returning true lets a tag count as known and undamaged without its body being read.
bool SkipChunk(uint8_t*, uint32_t, uint8_t*) { return true; }

bool NineSliceChunk(uint8_t*, uint32_t, uint8_t*) {
    OutputConsole->Output("Nine-slice resource type not handled yet\n");
    return true;
}

bool OlderHeaderChunk(uint8_t* body, uint32_t length, uint8_t* image) {
    // Set before the shared header reader runs, so the marker is already in place during that
    // call.
    g_Package.formatMarker = 700;
    return GEN8_Load(body, length, image);
}

struct ChunkEntry {
    uint32_t tag;
    ChunkReader reader;
};

// STRG and VARI were read by the header scan; the other skipped tags carry nothing the engine
// uses. FUNC needs the scripts, which the walk reads from SCPT before it in every package.
constexpr ChunkEntry kBuiltIn[] = {
    {ChunkTag("GEN8"), GEN8_Load},   {ChunkTag("GEN7"), OlderHeaderChunk}, {ChunkTag("GENL"), OlderHeaderChunk},
    {ChunkTag("STRG"), SkipChunk},   {ChunkTag("VARI"), SkipChunk},        {ChunkTag("CODE"), CODE_Load},
    {ChunkTag("FUNC"), FUNC_Load},   {ChunkTag("SCPT"), SCPT_Load},
    {ChunkTag("GLOB"), GLOB_Load},   {ChunkTag("GMEN"), GMEN_Load},        {ChunkTag("TPAG"), TPAG_Load},
    {ChunkTag("OPTN"), OPTN_ChunkReader}, {ChunkTag("LANG"), Language_Load}, {ChunkTag("TAGS"), Tags_ChunkReader},
    {ChunkTag("NINE"), NineSliceChunk}, {ChunkTag("DAFL"), SkipChunk},     {ChunkTag("HELP"), SkipChunk},
    {ChunkTag("RASP"), SkipChunk},   {ChunkTag("PSPS"), SkipChunk},        {ChunkTag("STAT"), SkipChunk},
};

constexpr int kMaxAdded = 64;
ChunkEntry g_added[kMaxAdded];
int g_addedCount = 0;

ChunkReader FindBuiltIn(uint32_t tag) {
    for (const ChunkEntry& e : kBuiltIn) {
        if (e.tag == tag) return e.reader;
    }
    return nullptr;
}

} // namespace

bool ChunkReader_IsBuiltIn(uint32_t tag) { return FindBuiltIn(tag) != nullptr; }

bool ChunkReader_Add(uint32_t tag, ChunkReader reader) {
    if (reader == nullptr || ChunkReader_IsBuiltIn(tag)) return false;
    // Searching before the capacity check lets a tag already present get a new reader even when
    // all 64 slots are taken.
    for (int i = 0; i < g_addedCount; ++i) {
        if (g_added[i].tag == tag) {
            g_added[i].reader = reader;
            return true;
        }
    }
    if (g_addedCount == kMaxAdded) return false;
    g_added[g_addedCount++] = ChunkEntry{tag, reader};
    return true;
}

void ChunkReader_Remove(uint32_t tag) {
    for (int i = 0; i < g_addedCount; ++i) {
        if (g_added[i].tag == tag) {
            // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves
            // C, B. Lookups do not depend on order because tags are unique here.
            g_added[i] = g_added[--g_addedCount];
            return;
        }
    }
}

ChunkReader ChunkReader_Find(uint32_t tag) {
    if (ChunkReader reader = FindBuiltIn(tag)) return reader;
    for (int i = 0; i < g_addedCount; ++i) {
        if (g_added[i].tag == tag) return g_added[i].reader;
    }
    return Lifecycle_FindChunkReader(tag);
}
