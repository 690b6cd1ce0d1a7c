#include "draw/draw_hooks.h"

#include "objects/objects_hooks.h"

namespace {

constexpr SpriteQueries kSprites{};

} // namespace

void Draw_InstallHooks() { ObjectsHooks_SetSprites(&kSprites); }
