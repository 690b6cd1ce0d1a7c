#pragma once

#include <cstdint>

#include "objects/instances/instance.h"

class CLayer;
struct CLayerBackgroundElement;

// Which instances the passes reach: visible, not destroyed, deactivated or awaiting deferred
// destruction. The Draw pass also passes over instances a sequence draws; the other draw events
// still reach them.
inline bool Instance_DrawnByDrawPass(const CInstance* instance) {
    return (instance->m_instanceFlags & (INSTANCE_VISIBLE | INSTANCE_DESTROYED | INSTANCE_DEACTIVATED |
                                         INSTANCE_MADE_FOR_SEQUENCE | INSTANCE_ROLLBACK_DESTROY_PENDING)) ==
           INSTANCE_VISIBLE;
}
inline bool Instance_ReachedByDrawEvents(const CInstance* instance) {
    return (instance->m_instanceFlags &
            (INSTANCE_VISIBLE | INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_ROLLBACK_DESTROY_PENDING)) ==
           INSTANCE_VISIBLE;
}

// The Draw event of the instance's object, with the instance as the room draw's draw instance;
// without one, its sprite as the instance shows it. Neither: nothing.
void Room_DrawInstance(CInstance* instance);

// A background element over the cull rectangle (left, top, right, bottom): its sprite tiled as
// the settings ask, or without a sprite the whole target filled in its colour.
void Room_DrawBackground(const float cull[4], CLayer* layer, CLayerBackgroundElement* element);
