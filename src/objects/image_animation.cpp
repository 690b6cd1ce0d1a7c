#include "foundation/frame_timer.h"
#include "objects/event_dispatch.h"
#include "objects/instance.h"
#include "objects/objects_hooks.h"
#include "script/package/game_header.h"

namespace {

constexpr int32_t EVENT_OTHER = 7;
constexpr int32_t OTHER_ANIMATION_END = 7;

// The step in frames: per game frame, per second at the game's rate, or (without the sprite's
// speed) the image speed alone.
float ImageStep(const CInstance* instance) {
    const SpriteQueries* sprites = ObjectsHooks_Get().sprites;
    const int32_t sprite = instance->i_spriteindex;
    if (!g_GameHeader.newerFormat || sprite < 0 || sprites == nullptr || sprites->frameCount == nullptr ||
        sprites->frameCount(sprite) < 0 || sprites->speed == nullptr || sprites->speedType == nullptr)
        return instance->i_imagespeed;
    const float speed = sprites->speed(sprite);
    if (sprites->speedType(sprite) == 1) return instance->i_imagespeed * speed;
    const double rate = FrameTimer_GetFPS(&GameSpeedTimer);
    if (rate == 0.0) return 0.0f;
    return static_cast<float>(speed / rate) * instance->i_imagespeed;
}

} // namespace

void CInstance::AdvanceImage() {
    i_imageindex = GetImageIndex() + ImageStep(this);
    // Without frames there is nothing to wrap around: an instance without a sprite never reaches
    // the end of an animation.
    const float frames = GetImageNumber();
    if (frames <= 0.0f) return;
    if (i_imageindex >= frames) {
        i_imageindex -= frames;
        PerformInstanceEvent(this, this, EVENT_OTHER, OTHER_ANIMATION_END);
    } else if (i_imageindex < 0.0f) {
        i_imageindex += frames;
        PerformInstanceEvent(this, this, EVENT_OTHER, OTHER_ANIMATION_END);
    }
}
