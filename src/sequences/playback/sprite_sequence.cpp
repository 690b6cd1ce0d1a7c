#include "sequences/playback/sprite_sequence.h"

#include <string>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "script/gc/object_container.h"
#include "script/package/package_bounds.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"

namespace {
constexpr const char* kSpriteChunk = "SPRT";
constexpr uint32_t kBlockWord = 4; // the word before the record, which nothing reads
} // namespace

bool Sequence_LoadSpriteSequence(CSprite* sprite, const uint8_t* body, uint32_t length, uint32_t block, int32_t index) {
    const std::string entry = "SPRT entry " + std::to_string(index);
    if (Chunk_CheckRecord(kSpriteChunk, body, length, block, kBlockWord, ("sequence block of " + entry).c_str()) ==
        nullptr)
        return false;
    const std::string owner = "the sequence of " + entry;
    auto* sequence = new CSequence();
    sequence->m_fromPackage = true;
    // Listed before it is read, so that a damaged record goes with the package like the rest.
    GC_AddGlobalRoot(sequence);
    g_Sequences.spriteSequences.push_back(sequence);
    if (!sequence->LoadFromChunk(kSpriteChunk, body, length, uint64_t{block} + kBlockWord, owner)) return false;
    sprite->m_sequence = sequence;
    Sprite_NoteChanged();
    sprite->m_originX = static_cast<int32_t>(sequence->m_xorigin);
    sprite->m_originY = static_cast<int32_t>(sequence->m_yorigin);
    return true;
}
