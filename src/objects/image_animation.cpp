#include <algorithm>

#include "foundation/frame_timer.h"
#include "objects/event_dispatch.h"
#include "objects/event_types.h"
#include "objects/instance.h"
#include "objects/objects_hooks.h"
#include "script/package/game_header.h"

namespace {

// The step in frames: per game frame, per second at the game's rate, or (without the sprite's
// speed) the image speed alone. A frame count of 0 or more means the sprite table answered.
float ImageStep(const CInstance* instance, int32_t frameCount) {
    const SpriteQueries* sprites = ObjectsHooks_Get().sprites;
    const int32_t sprite = instance->i_spriteindex;
    if (!g_GameHeader.newerFormat || frameCount < 0 || sprites->speed == nullptr || sprites->speedType == nullptr)
        return instance->i_imagespeed;
    const float speed = sprites->speed(sprite);
    if (sprites->speedType(sprite) == 1) return instance->i_imagespeed * speed;
    const double rate = FrameTimer_GetFPS(&GameSpeedTimer);
    if (rate == 0.0) return 0.0f;
    return static_cast<float>(speed / rate) * instance->i_imagespeed;
}

} // namespace

void CInstance::AdvanceSpriteImage() {
    // The sprite is asked once: the step does not change it.
    const int32_t frameCount = GetSpriteFrameCount();
    i_imageindex = GetImageIndex() + ImageStep(this, frameCount);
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
