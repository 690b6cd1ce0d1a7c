#pragma once

// Turns the run-time checks (`g_DsState.runtimeChecks`, ds_state.h) on or off and swaps the
// built-ins that have a checked and an unchecked form (ds_grid_set and ds_grid_get; the vertex
// writers join with the graphics subsystem).
void SetRuntimeChecks(bool on);
