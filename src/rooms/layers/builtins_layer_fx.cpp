// A missing layer leaves the default result and prints nothing.
#include "rooms/layers/builtins_layer_fx.h"

#include "rooms/layers/builtins_layer_support.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"

BUILTIN(F_LayerClearFx, 1) {
    if (!LayerBuiltin_Begin(result, -1, argc, 1)) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = LayerBuiltin_Layer(room, args, 0);
    if (layer == nullptr) return;
    RValue none;
    RValue_InitUndefined(&none);
    // An undefined value takes the place of the effect before the layer's id leaves the room's
    // effect list.
    Layer_SetFxValue(layer, &none);
    // The room needs no test of its own: the lookup gives no layer for a null room.
    room->RemoveFxLayer(layer->m_id);
}

BUILTIN(F_LayerEnableFx, 2) {
    if (!LayerBuiltin_Begin(result, -1, argc, 2)) return;
    // Only the request flag is stored, as 0 or 1; the effect value is left alone.
    if (CLayer* layer = LayerBuiltin_Layer(Layer_GetTargetRoom(), args, 0)) layer->m_fxRequested = ArgGetBool(args, 1) ? 1 : 0;
}

BUILTIN(F_LayerFxIsEnabled, 1) {
    // The default is 1, so a missing layer reads as enabled, and only a layer whose request flag
    // is 0 gives 0.
    if (!LayerBuiltin_Begin(result, 1, argc, 1)) return;
    const CLayer* layer = LayerBuiltin_Layer(Layer_GetTargetRoom(), args, 0);
    if (layer != nullptr && layer->m_fxRequested == 0) RValue_SetReal(result, 0);
}
