#pragma once

// The collision-event pass of the step: candidate pairs come from the collision tree, searched
// with the box of every instance enrolled since the last pass; each pair that truly meets runs
// its collision events both ways, and a pair with a solid instance is moved back to where it
// stood before the step's motion.
void HandleCollision();
