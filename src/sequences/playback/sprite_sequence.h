#pragma once

#include <cstdint>

class CSprite;

// A sprite's own sequence: the block at image offset `block` of the SPRT chunk whose body is `body`
// (`length` bytes) is one word and then a sequence record, which becomes a sequence outside the
// table. The sprite holds it and takes its origin (truncated towards zero); the sequences' record
// keeps it alive until the package goes. False (reported as a damaged package, naming the sprite's
// entry) when the block or the record leaves the chunk or is damaged. Installed into the asset
// floor's sprite reader.
bool Sequence_LoadSpriteSequence(CSprite* sprite, const uint8_t* body, uint32_t length, uint32_t block, int32_t index);
