#pragma once

// Turns the run-time checks (`g_DsState.runtimeChecks`, ds_state.h) on or off and swaps the
// built-ins that have a checked and an unchecked form (ds_grid_set and ds_grid_get). It stands on
// the data floor, which reads the flag, so that vtl_release_mode (the general engine family) can
// reach it; the vertex writers, which live higher up, join through a hook of this floor
// (`VertexBufferAccess`, data_hooks.h).
void SetRuntimeChecks(bool on);
