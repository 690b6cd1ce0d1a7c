#pragma once

struct SpriteSequenceAnimation;

// What the per-step animation of instances and sprite elements asks of a sprite's own sequence;
// installed into the objects floor's hooks.
const SpriteSequenceAnimation* Sequence_SpriteAnimationHooks();
