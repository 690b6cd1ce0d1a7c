#pragma once

#include <cstdint>

#include "rooms/layers/layer.h"
#include "script/values/value.h"

class CRoom;

// What the layer, element, tile and tilemap built-ins share. They act on the target room
// (`Layer_GetTargetRoom`); a missing room, layer or element leaves their default result.

// The usual wrong-count message: the built-in's name followed by "() - wrong number of arguments".
constexpr const char* kLayerWrongCount = "%s() - wrong number of arguments";

// The result becomes `fallback` and the count must be exactly `count`: otherwise `message` (with
// the built-in's name for its %s) is reported and the answer is false.
bool LayerBuiltin_Begin(RValue* result, double fallback, int32_t argc, int32_t count,
                        const char* message = kLayerWrongCount);

// A layer argument: a string names a layer (without regard to case, the first from the lowest
// depth), anything else is read as a layer id.
CLayer* LayerBuiltin_Layer(CRoom* room, const RValue* args, int32_t i);

// An element argument: its id, looked up through the room's element cache; null unless it is of
// `kind` (any kind for LAYER_ELEMENT_UNDEFINED).
CLayerElementBase* LayerBuiltin_Element(CRoom* room, const RValue* args, int32_t i, LayerElementType kind);
template <typename T>
T* LayerBuiltin_ElementOf(CRoom* room, const RValue* args, int32_t i, LayerElementType kind) {
    return static_cast<T*>(LayerBuiltin_Element(room, args, i, kind));
}

// The element of that id on the layer, when it is of `kind`.
bool LayerBuiltin_LayerHolds(CLayer* layer, int32_t elementId, LayerElementType kind);

// Gives a new element its id and links it into the layer (not at the tail); in the current room
// it is initialised at once, elsewhere when that room starts.
int32_t LayerBuiltin_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element);

// The result becomes a new array of these numbers.
void LayerBuiltin_RealsArray(RValue* result, const double* values, int32_t count);
