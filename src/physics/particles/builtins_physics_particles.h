#pragma once

#include "script/builtins/builtin_functions.h"

// The particle built-ins over the current room's world: particles made, deleted (by index, group
// or region) and flagged, their data read into buffers, groups made from the template and queried,
// and the system's settings. Each first needs a world: without one it raises "NAME() The current
// room does not have a physics world representation" (NAME as each spells it) and does nothing
// else; a number it answers is then -1. Positions are room pixels, velocities pixels a second,
// angles degrees. Out-of-range particle indexes and empty group slots do nothing (getters answer 0).
BuiltinRoutine F_PhysicsParticleCreate;
BuiltinRoutine F_PhysicsParticleDelete;
BuiltinRoutine F_PhysicsParticleDeleteRegionCircle;
BuiltinRoutine F_PhysicsParticleDeleteRegionBox;
BuiltinRoutine F_PhysicsParticleDeleteRegionPoly;
BuiltinRoutine F_PhysicsParticleSetFlags;
BuiltinRoutine F_PhysicsParticleSetCategoryFlags;
BuiltinRoutine F_PhysicsParticleCount;
BuiltinRoutine F_PhysicsParticleGetData;
BuiltinRoutine F_PhysicsParticleGetDataParticle;
BuiltinRoutine F_PhysicsParticleGroupBegin;
BuiltinRoutine F_PhysicsParticleGroupCircle;
BuiltinRoutine F_PhysicsParticleGroupBox;
BuiltinRoutine F_PhysicsParticleGroupPolygon;
BuiltinRoutine F_PhysicsParticleGroupAddPoint;
BuiltinRoutine F_PhysicsParticleGroupEnd;
BuiltinRoutine F_PhysicsParticleGroupJoin;
BuiltinRoutine F_PhysicsParticleGroupDelete;
BuiltinRoutine F_PhysicsParticleGroupCount;
BuiltinRoutine F_PhysicsParticleGroupGetData;
BuiltinRoutine F_PhysicsParticleGroupGetMass;
BuiltinRoutine F_PhysicsParticleGroupGetInertia;
BuiltinRoutine F_PhysicsParticleGroupGetCentreX;
BuiltinRoutine F_PhysicsParticleGroupGetCentreY;
BuiltinRoutine F_PhysicsParticleGroupGetVelX;
BuiltinRoutine F_PhysicsParticleGroupGetVelY;
BuiltinRoutine F_PhysicsParticleGroupGetAngVel;
BuiltinRoutine F_PhysicsParticleGroupGetX;
BuiltinRoutine F_PhysicsParticleGroupGetY;
BuiltinRoutine F_PhysicsParticleGroupGetAngle;
BuiltinRoutine F_PhysicsParticleSetGroupFlags;
BuiltinRoutine F_PhysicsParticleGetGroupFlags;
BuiltinRoutine F_PhysicsParticleGetMaxCount;
BuiltinRoutine F_PhysicsParticleGetRadius;
BuiltinRoutine F_PhysicsParticleGetDensity;
BuiltinRoutine F_PhysicsParticleGetDamping;
BuiltinRoutine F_PhysicsParticleGetGravityScale;
// The maximum count: 0 (the default) holds at most ParticleSystem::kDefaultMaxCount particles, a
// particle or group past it refused with a runtime error; a maximum the game sets (at most
// kMostMaxCount) makes physics_particle_create answer -1 and cuts groups short past it.
BuiltinRoutine F_PhysicsParticleSetMaxCount;
// The radius (pixels) and density must be finite and above 0, the damping and gravity scale
// finite: anything else would turn every later solve's numbers into no numbers, so it is refused
// with a runtime error and nothing changes.
BuiltinRoutine F_PhysicsParticleSetRadius;
BuiltinRoutine F_PhysicsParticleSetDensity;
BuiltinRoutine F_PhysicsParticleSetDamping;
BuiltinRoutine F_PhysicsParticleSetGravityScale;
// The particles drawn as sprite frames (physics_particle_draw.h): type mask, category, sprite,
// sub-image; the _ext form then x scale, y scale, angle, colour and alpha. Without a world:
// "physics_particles_draw() The current room does not have a physics world representation".
BuiltinRoutine F_PhysicsParticleDraw;
BuiltinRoutine F_PhysicsParticleDrawExt;
