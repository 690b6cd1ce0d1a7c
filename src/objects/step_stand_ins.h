#pragma once

// The phase of the step whose subsystem is not written yet, in its place: with no collision events
// there is nothing for it to do.

// The collision events.
void HandleCollision();
