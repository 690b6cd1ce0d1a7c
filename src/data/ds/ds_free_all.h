#pragma once

// Shut-down of every data structure: maps and lists destroyed with what their marked values name,
// then every stack, queue, grid and priority queue; every slot ends free (counts and capacities
// stay), the precision goes back to its start value, async_load reads -1 and the run-time checks are
// on again (ds_state.h).
void DS_FreeAll();
