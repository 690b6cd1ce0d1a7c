/*
 * Keeps one raw instance pointer for its callers; it owns nothing, and a reset only sets it to
 * null.
 */
#include "objects/instances/draw_instance.h"

namespace {

struct DrawInstanceState {
    CInstance* instance = nullptr;
};

constinit DrawInstanceState g_drawInstance{};

} // namespace

CInstance* Draw_CurrentInstance() { return g_drawInstance.instance; }
void Draw_SetCurrentInstance(CInstance* instance) { g_drawInstance.instance = instance; }
void DrawInstance_Reset() { g_drawInstance = DrawInstanceState{}; }
