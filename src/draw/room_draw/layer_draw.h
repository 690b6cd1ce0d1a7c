#pragma once

// The per-layer passes of the room draw. Every pass takes the world rectangle it culls against
// (left, top, right, bottom) and leaves it in the room draw's state.

// The Draw pass: every visible layer of the current room from the highest depth down, each
// element by its kind, between the layer's begin and end scripts.
void Room_DrawLayers(const float cull[4]);

// The other draw subtypes: only the instances' events, still layer by layer with the layers'
// scripts, effects and shaders.
void Room_DrawLayerEvent(const float cull[4], int eventType, int subtype);

// As Room_DrawLayerEvent, clearing first when `clear` is set; true when it cleared.
bool Room_DrawLayerEventWithClear(const float cull[4], int eventType, int subtype, bool clear);

// Rooms without layers: instances, legacy tiles and particle systems merged by depth.
void Room_DrawInstancesByDepth(const float cull[4]);
void Room_DrawInstancesAndParticles(const float cull[4]);
