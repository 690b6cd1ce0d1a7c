/*
 * Lets scripts set and read a sprite's playback speed and speed type. The setter writes to the
 * sprite and to its own sequence when it has one; the getters prefer the sequence's values.
 */
#include "sequences/playback/builtins_sprite_speed.h"

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "sequences/sequence.h"

namespace {

CSprite* SpriteOrSay(const RValue* args) { return Sprite_DataOrSay(ArgGetInt32(args, 0)); }

} // namespace

BUILTIN(F_SpriteSetSpeed, 3) {
    CSprite* sprite = SpriteOrSay(args);
    // With no such sprite nothing is written.
    if (sprite == nullptr) return;
    const float speed = ArgGetFloat(args, 1);
    const int32_t type = ArgGetInt32(args, 2);
    sprite->m_playbackSpeed = speed;
    sprite->m_playbackSpeedType = type;
    if (sprite->m_sequence != nullptr) {
        sprite->m_sequence->m_playbackSpeed = speed;
        sprite->m_sequence->m_playbackSpeedType = type;
        // Speed and type are both in place before the sequence is stamped as changed.
        sprite->m_sequence->SetChanged();
    }
}

BUILTIN(F_SpriteGetSpeed, 1) {
    // Set before the lookup, so a sprite that isn't found reads as -1.
    RValue_SetReal(result, -1.0);
    const CSprite* sprite = SpriteOrSay(args);
    if (sprite == nullptr) return;
    RValue_SetReal(result, sprite->m_sequence != nullptr ? sprite->m_sequence->m_playbackSpeed : sprite->m_playbackSpeed);
}

BUILTIN(F_SpriteGetSpeedType, 1) {
    RValue_SetReal(result, -1.0);
    const CSprite* sprite = SpriteOrSay(args);
    if (sprite == nullptr) return;
    RValue_SetReal(result,
                   sprite->m_sequence != nullptr ? sprite->m_sequence->m_playbackSpeedType : sprite->m_playbackSpeedType);
}
