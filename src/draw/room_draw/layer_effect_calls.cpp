#include "draw/room_draw/layer_hooks.h"

// Layer effects have no hosts yet: until the filters and effects exist there is no member to call,
// and a layer with an effect draws as one without.
void Layer_CallEffectMethod(CLayer*, const char*, int32_t, int32_t) {}
