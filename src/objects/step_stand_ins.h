#pragma once

// Phases of the step whose subsystems are not written yet, in their places: with no time lines,
// collision events there is nothing for them to do.

// The instances' time lines (only called when some instance's time line runs).
void HandleTimeLines();
// The collision events.
void HandleCollision();
