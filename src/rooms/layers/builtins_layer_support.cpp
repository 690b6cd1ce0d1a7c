/*
 * Shared steps of the layer built-ins: set a default result and check the arguments, turn an
 * argument into a layer or element, and add a new element to a room. A built-in calls
 * LayerBuiltin_Begin first, so that an early return leaves a defined result. The lookups give null
 * for a null room, which lets callers pass the target room unchecked.
 */
#include "rooms/layers/builtins_layer_support.h"

#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/values/ref_array.h"

bool LayerBuiltin_Begin(RValue* result, double fallback, int32_t argc, int32_t count, const char* message) {
    RValue_SetReal(result, fallback);
    return Builtin_HasArguments(argc, count, count, message);
}

CLayer* LayerBuiltin_Layer(CRoom* room, const RValue* args, int32_t i) {
    if (room == nullptr) return nullptr;
    // Only a string is taken as a name; any other kind of value is read as an id.
    if (RValue_Kind(&args[i]) == KIND_STRING) return Layer_FindByName(room, ArgGetString(args, i));
    return Layer_FindById(room, ArgGetInt32(args, i));
}

CLayerElementBase* LayerBuiltin_Element(CRoom* room, const RValue* args, int32_t i, LayerElementType kind) {
    if (room == nullptr) return nullptr;
    CLayerElementBase* element = Layer_FindElement(room, ArgGetInt32(args, i), nullptr);
    // LAYER_ELEMENT_UNDEFINED as the wanted kind accepts an element of any kind.
    if (element == nullptr || (kind != LAYER_ELEMENT_UNDEFINED && element->m_type != kind)) return nullptr;
    return element;
}

bool LayerBuiltin_LayerHolds(CLayer* layer, int32_t elementId, LayerElementType kind) {
    const CLayerElementBase* element = Layer_FindElementInLayer(layer, elementId);
    return element != nullptr && element->m_type == kind;
}

int32_t LayerBuiltin_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element) {
    // The id is assigned before linking, so the element is never linked without it.
    element->m_id = Layer_NewElementId();
    Layer_LinkElement(room, layer, element, false);
    // Elements added to a room that is not current are linked but not initialised here.
    if (room == Room_Current()) Layer_InitElement(room, layer, element);
    return element->m_id;
}

void LayerBuiltin_RealsArray(RValue* result, const double* values, int32_t count) {
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    // The result takes the array before it is sized and filled; a count of 0 leaves an empty
    // array.
    RValue_SetArray(result, array);
    RefDynamicArray_Resize(array, count);
    for (int32_t i = 0; i < count; ++i) RValue_SetReal(&array->m_items[i], values[i]);
}
