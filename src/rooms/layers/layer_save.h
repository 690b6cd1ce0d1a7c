#pragma once

#include <cstdint>

class CLayer;
class CRoom;
class SaveReader;
class SaveWriter;

// A layer in a game save: id, name, depth, offsets and speeds, visibility, whether it is dynamic,
// the begin and end scripts and the effect value as numbers (-1 for a method; read back through
// the layer's setters), the shader, then
// its background, tilemap, sprite and tile elements, each group counted. Instances are saved with
// the room and placed again; sequences, particle systems, old tile batches, sprite image indexes
// and effect descriptions are not saved.
void Layer_SaveToBuffer(const CLayer* layer, SaveWriter& out);
// Reads one saved layer into the room by depth with its elements, each with a new element id,
// none initialised; the layer ids stay as saved and no layer id counter changes. False when the
// record is damaged (what was read stays in the room, which the caller drops).
bool Layer_LoadFromBuffer(CRoom* room, SaveReader& in);
// The bytes of the smallest saved layer: its settings and four empty groups.
int32_t Layer_SmallestSavedBytes();
// The restored background, tilemap and sprite elements of the room become live, and layers with
// scripts get the instance their scripts run for (the room just became the current one).
void Layer_InitRestoredElements(CRoom* room);
