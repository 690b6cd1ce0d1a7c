// What a room does every step and every frame without being asked: its layers move by their
// speeds and their animated elements advance, and its legacy backgrounds scroll.
#include <cmath>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "objects/instances/instance.h"
#include "objects/objects_hooks.h"
#include "rooms/layers/layer.h"
#include "rooms/room.h"
#include "rooms/tiles/background.h"
#include "rooms/tiles/background_table.h"
#include "rooms/tiles/sprite_frames.h"

namespace {

// An image index one step on: frames per step (speed type 1), or frames per second at the game's
// rate (nothing moves at a rate of 0); past either end of the sprite's frames it comes round once.
float AdvanceImage(float index, float speed, int32_t speedType, int32_t sprite, double fps) {
    if (speedType == 1) {
        index += speed;
    } else if (fps != 0.0) {
        index += static_cast<float>(speed / fps);
    }
    const auto frames = static_cast<float>(Layer_GetSpriteFrameCount(sprite));
    if (index >= frames) return index - frames;
    if (index < 0.0f) return index + frames;
    return index;
}

// The clock the animated tiles read runs at the tile set's frame rate and stays within
// [0, frames per tile); a tile set without a frame length or without frames holds it at 0.
void AdvanceTileClock(CLayerTilemapElement* tilemap, double fps) {
    const CBackground* tileSet = Background_Find(tilemap->m_tileSetIndex);
    if (tileSet == nullptr) return;
    if (tileSet->m_frameLength <= 0 || tileSet->m_framesPerTile < 1) {
        tilemap->m_animationClock = 0.0f;
        return;
    }
    if (fps == 0.0) return;
    const double step = 1000000.0 / static_cast<double>(tileSet->m_frameLength) / fps;
    double clock = std::fmod(tilemap->m_animationClock + step, static_cast<double>(tileSet->m_framesPerTile));
    if (!(clock >= 0.0)) clock = 0.0;
    tilemap->m_animationClock = static_cast<float>(clock);
}

// A sprite element whose sprite its own sequence plays moves that sequence's head (in the
// element's direction, scaled by its image speed) and shows the frame there; the message keys it
// crosses are collected for the step to post. False, leaving the element to its own speed, for
// any other sprite or before the sequences are installed.
bool AdvanceSequenceSprite(CLayerSpriteElement* element, double fps) {
    const CSprite* sprite = Sprite_Data(element->m_spriteIndex);
    const SpriteSequenceAnimation* animation = ObjectsHooks_Get().spriteSequences;
    if (sprite == nullptr || sprite->m_sequence == nullptr || animation == nullptr) return false;
    CSequence* sequence = sprite->m_sequence;
    const float previous = element->m_sequencePosition;
    float head = previous + animation->stepSpeed(sequence, fps) * element->m_sequenceDirection * element->m_imageSpeed;
    bool finished = false, wrapped = false;
    animation->wrapHead(sequence, &head, &element->m_sequenceDirection, &finished, &wrapped);
    element->m_sequencePosition = head;
    float frame = 0.0f;
    if (animation->frameAt(sequence, head, &frame)) element->m_imageIndex = frame;
    animation->collectMessages(sequence, element->m_id, fps, element->m_imageSpeed, element->m_sequenceDirection,
                               previous, head);
    return true;
}

} // namespace

void CRoom::UpdateLayers() {
    if (!RunSettings_NewPackageFormat()) return;
    const double fps = FrameTimer_GetFPS(&GameSpeedTimer);
    for (CLayer* layer = m_layersFirst; layer != nullptr; layer = layer->m_next) {
        layer->m_x += layer->m_hspeed;
        layer->m_y += layer->m_vspeed;
        // Nothing but instances (and sequences, particles, tiles) has nothing to advance.
        if (layer->m_elements.animated == 0) continue;
        for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next) {
            if (e->m_type == LAYER_ELEMENT_BACKGROUND) {
                LayerBackgroundSettings* s = static_cast<CLayerBackgroundElement*>(e)->m_settings;
                if (s != nullptr) s->imageIndex = AdvanceImage(s->imageIndex, s->imageSpeed, s->speedType, s->spriteIndex, fps);
            } else if (e->m_type == LAYER_ELEMENT_SPRITE) {
                auto* sprite = static_cast<CLayerSpriteElement*>(e);
                if (AdvanceSequenceSprite(sprite, fps)) continue;
                sprite->m_imageIndex = AdvanceImage(sprite->m_imageIndex, sprite->m_imageSpeed, sprite->m_speedType,
                                                    sprite->m_spriteIndex, fps);
            } else if (e->m_type == LAYER_ELEMENT_TILEMAP) {
                AdvanceTileClock(static_cast<CLayerTilemapElement*>(e), fps);
            } else if (e->m_type == LAYER_ELEMENT_INSTANCE) {
                // Deactivated instances stand at the layer's tail: nothing after the first moves.
                const CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_instance;
                if (instance != nullptr && (instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0) break;
            }
        }
    }
}

void CRoom::ScrollBackgrounds() {
    for (CRoomBackground& slot : m_backgrounds) {
        slot.x += slot.hspeed;
        slot.y += slot.vspeed;
    }
}
