#include "draw/room_draw/instance_draw.h"

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "draw/sprites/sprite_draw.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/instances/draw_instance.h"
#include "objects/object_type.h"

namespace {

// The instance's draw event: its object's kept answer while the instance's record is the object of
// its index (the dispatch's lookup otherwise).
CEvent* DrawEventOf(const CInstance* instance) {
    CObject* object = instance->m_objectRecord;
    if (object != nullptr && object->m_objectIndex == instance->i_objindex) return object->DrawEvent();
    return Instance_FindEvent(instance, EVENT_DRAW, 0);
}

} // namespace

void Room_DrawInstance(CInstance* instance) {
    if (CEvent* event = DrawEventOf(instance)) {
        // draw_self, the sprites and the skeletons' animation events read the draw instance only
        // while its event runs, also when the event raises an error.
        const DrawInstanceScope drawing(instance, Draw_CurrentInstance());
        PerformResolvedEvent(instance, event, EVENT_DRAW, 0);
        return;
    }
    if (!Sprite_Exists(instance->i_spriteindex)) return;
    CSprite* sprite = Sprite_Data(instance->i_spriteindex);
    if ((instance->m_instanceFlags & INSTANCE_SIMPLE_DRAW) != 0)
        Sprite_DrawInstanceSimple(sprite, instance);
    else
        Sprite_DrawInstance(sprite, instance);
}
