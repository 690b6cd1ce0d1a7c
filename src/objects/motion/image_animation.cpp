#include <algorithm>
#include <cmath>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "foundation/run/frame_timer.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "objects/objects_hooks.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/package/game_header.h"

namespace {

// The step in frames: per game frame, per second at the game's rate, or (without a sprite, or in
// the older package format) the image speed alone.
float ImageStep(const CInstance* instance, const CSprite* sprite) {
    if (!g_GameHeader.newerFormat || sprite == nullptr) return instance->ImageSpeed();
    const float speed = sprite->m_playbackSpeed;
    if (sprite->m_playbackSpeedType == 1) return instance->ImageSpeed() * speed;
    const double rate = FrameTimer_GetFPS(&GameSpeedTimer);
    if (rate == 0.0) return 0.0f;
    return static_cast<float>(speed / rate) * instance->ImageSpeed();
}

// The sprite's own sequence with the hooks that play it; null for a sprite without one, in the
// older package format, or before the sequences are installed.
CSequence* OwnSequence(const CSprite* sprite, const SpriteSequenceAnimation** animation) {
    if (!g_GameHeader.newerFormat || sprite == nullptr || sprite->m_sequence == nullptr) return nullptr;
    *animation = ObjectsHooks_Get().spriteSequences;
    return *animation != nullptr ? sprite->m_sequence : nullptr;
}

// The head position of an image index that the script set: whole passes over the sprite's frames
// become whole passes over the keys, and the fraction lands inside its key. `keys` is above 0.
float HeadOfImage(const SpriteSequenceAnimation& animation, CSequence* sequence, float index, float frames,
                  int32_t keys) {
    float lastPosition = 0.0f, lastLength = 0.0f;
    if (!animation.keyAt(sequence, keys - 1, &lastPosition, &lastLength)) return 0.0f;
    const float passLength = lastPosition + lastLength;
    const float g = index / frames;
    const float whole = std::floor(g);
    float fraction = g - std::trunc(g);
    if (fraction < 0.0f) fraction += 1.0f;
    const float b = static_cast<float>(keys) * fraction;
    int32_t key = static_cast<int32_t>(std::trunc(b));
    float within = b - static_cast<float>(key);
    // An index a hair below the next key's start shows that key, not the last sliver of this one.
    if (within + 0.00001f >= 1.0f) {
        ++key;
        within = 0.0f;
    }
    key = std::clamp(key, 0, keys - 1);
    float position = 0.0f, length = 0.0f;
    animation.keyAt(sequence, key, &position, &length);
    return within * length + position + whole * passLength;
}

} // namespace

void CInstance::SetSpriteSequenceHead(float position, bool silent) {
    const SpriteSequenceAnimation* animation = nullptr;
    CSequence* sequence = OwnSequence(Sprite_Data(i_spriteindex), &animation);
    if (sequence == nullptr) return;
    m_previousSequenceHead = m_sequenceHead;
    m_sequenceHead = position;
    const float delta = ImageSpeed() * m_animationSpeedScale;
    float direction = delta;
    bool finished = false, wrapped = false;
    animation->wrapHead(sequence, &m_sequenceHead, &direction, &finished, &wrapped);
    float frame = 0.0f;
    if (animation->frameAt(sequence, m_sequenceHead, &frame)) ImageIndex() = frame;
    if (!silent && animation->stepSpeed(sequence, 1.0) != 0.0f && animation->hasMessageKeys(sequence) &&
        Room_Current() != nullptr && LayerInstanceMap_Find(Room_Current(), i_id) != nullptr) {
        // The head travels by the delta's size, in the direction it ends up with after a bounce.
        animation->collectMessages(sequence, i_id, FrameTimer_GetFPS(&GameSpeedTimer), std::fabs(delta),
                                   direction < 0.0f ? -1.0f : 1.0f, m_previousSequenceHead, m_sequenceHead);
    }
    if (finished || wrapped) PerformInstanceEvent(this, this, EVENT_OTHER, OTHER_ANIMATION_END);
}

void CInstance::AdvanceSpriteImage() {
    // The sprite is looked up once: the step does not change it.
    const CSprite* sprite = Sprite_Data(i_spriteindex);
    const SpriteSequenceAnimation* animation = nullptr;
    if (CSequence* sequence = OwnSequence(sprite, &animation)) {
        float frame = 0.0f;
        if (animation->frameAt(sequence, m_sequenceHead, &frame)) {
            const float index = GetImageIndex();
            const int32_t keys = animation->keyframeCount(sequence);
            const float frames = std::trunc(GetImageNumber());
            // The script moved the image: the head follows it first, without messages.
            if (std::fabs(index - frame) > 0.00001f && keys > 0 && frames > 0.0f)
                SetSpriteSequenceHead(HeadOfImage(*animation, sequence, index, frames, keys), true);
        }
        const float speed = animation->stepSpeed(sequence, FrameTimer_GetFPS(&GameSpeedTimer));
        SetSpriteSequenceHead(m_sequenceHead + ImageSpeed() * m_animationSpeedScale * speed, false);
        return;
    }
    const int32_t frameCount = sprite != nullptr ? sprite->m_frameCount : -1;
    ImageIndex() = GetImageIndex() + ImageStep(this, sprite);
    // Without frames there is nothing to wrap around: an instance without a sprite never reaches
    // the end of an animation.
    const float frames = static_cast<float>(std::max(0, frameCount));
    if (frames <= 0.0f) return;
    if (ImageIndex() >= frames) {
        ImageIndex() -= frames;
        PerformInstanceEvent(this, this, EVENT_OTHER, OTHER_ANIMATION_END);
    } else if (ImageIndex() < 0.0f) {
        ImageIndex() += frames;
        PerformInstanceEvent(this, this, EVENT_OTHER, OTHER_ANIMATION_END);
    }
}
