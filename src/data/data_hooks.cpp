/*
 * Keeps one set of hook table pointers for the whole program: each setter replaces one entry,
 * readers get a const reference, and the reset makes all null.
 */
#include "data/data_hooks.h"

namespace {

DataHooks g_hooks;

} // namespace

const DataHooks& DataHooks_Get() { return g_hooks; }
void DataHooks_SetMapJson(const MapJsonForms* forms) { g_hooks.mapJson = forms; }
void DataHooks_SetBufferAsync(const BufferAsyncGroups* groups) { g_hooks.bufferAsync = groups; }
void DataHooks_SetSurfacePixels(const SurfacePixelAccess* access) { g_hooks.surfacePixels = access; }
void DataHooks_SetVertexBuffers(const VertexBufferAccess* access) { g_hooks.vertexBuffers = access; }
void DataHooks_Reset() { g_hooks = DataHooks{}; }
