#pragma once

// The process-wide run-time checks flag: on at start; a game that asks for release mode turns it
// off, and then the checks and warnings that cost time in hot built-ins are skipped.
extern bool RuntimeChecks;

// Sets the flag and swaps the built-ins that have a checked and an unchecked form (ds_grid_set
// and ds_grid_get; the vertex writers join with the graphics subsystem).
void SetRuntimeChecks(bool on);
