#include <algorithm>

#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "foundation/frame_timer.h"
#include "objects/event_dispatch.h"
#include "objects/event_types.h"
#include "objects/instance.h"
#include "objects/object_type.h"
#include "script/package/game_header.h"

namespace {

// The step in frames: per game frame, per second at the game's rate, or (without a sprite, or in
// the older package format) the image speed alone.
float ImageStep(const CInstance* instance, const CSprite* sprite) {
    if (!g_GameHeader.newerFormat || sprite == nullptr) return instance->i_imagespeed;
    const float speed = sprite->m_playbackSpeed;
    if (sprite->m_playbackSpeedType == 1) return instance->i_imagespeed * speed;
    const double rate = FrameTimer_GetFPS(&GameSpeedTimer);
    if (rate == 0.0) return 0.0f;
    return static_cast<float>(speed / rate) * instance->i_imagespeed;
}

} // namespace

void CInstance::AdvanceSpriteImage() {
    // The sprite is looked up once: the step does not change it.
    const CSprite* sprite = Sprite_Data(i_spriteindex);
    const int32_t frameCount = sprite != nullptr ? sprite->m_frameCount : -1;
    i_imageindex = GetImageIndex() + ImageStep(this, sprite);
    // Without frames there is nothing to wrap around: an instance without a sprite never reaches
    // the end of an animation.
    const float frames = static_cast<float>(std::max(0, frameCount));
    if (frames <= 0.0f) return;
    if (i_imageindex >= frames) {
        i_imageindex -= frames;
        PerformInstanceEvent(this, this, EVENT_OTHER, OTHER_ANIMATION_END);
    } else if (i_imageindex < 0.0f) {
        i_imageindex += frames;
        PerformInstanceEvent(this, this, EVENT_OTHER, OTHER_ANIMATION_END);
    }
}
