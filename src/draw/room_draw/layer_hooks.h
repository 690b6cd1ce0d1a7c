#pragma once

#include <cstdint>

#include "script/values/value.h"

class CLayer;

// What a layer does around its elements in every draw pass: its begin and end scripts, its shader
// and its effect's "layer_begin" and "layer_end" members. Each runs with the running event set to
// (layer id, type, subtype) and put back afterwards.

// A method runs with the camera manager's script instance as self; a script index runs for the
// layer-script instance (made on first need, which from then on sends the event passes through
// every layer), linked to the layer while it runs. -1 runs nothing.
void Layer_RunScript(int32_t layerId, const RValue* script, int32_t eventType, int32_t subtype);

// Selects the layer's shader (nothing for -1 or a shader that does not exist) and puts back no
// shader after the layer.
void Layer_ShaderOn(int32_t shader);
void Layer_ShaderOff(int32_t shader);

// Calls the member of that name of the layer's effect with the layer id; nothing for a null layer
// or name, or a layer without an active effect.
void Layer_CallEffectMethod(CLayer* layer, const char* name, int32_t eventType, int32_t subtype);

// The depth the layer's vertices are written at: the forced depth while forcing is on.
void Layer_SetDrawDepth(const CLayer* layer);
