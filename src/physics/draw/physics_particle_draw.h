#pragma once

#include <cstdint>

class CPhysicsWorld;

// The world's particles drawn as a sprite frame each, in room pixels at the current draw depth:
// the frame is the sub-image modulo the frame count (-1 the last), the quad stands where the
// frame's crop lies about the sprite's origin, six vertices of the 24-byte format a particle in a
// triangle list. A particle is drawn when its flags are 0 or share a bit with the type mask, and
// the category is 0 or its own. Nothing for a missing sprite, a sprite without frames or a frame
// whose texture page does not exist.

// Each particle in its own colour and alpha, in runs of at most the batch's limit.
void PhysicsParticles_Draw(CPhysicsWorld* world, uint32_t typeMask, int32_t category, int32_t sprite,
                           int32_t subImage);
// Every particle in one colour (0xBBGGRR) and alpha (0 to 1), the quad scaled and then turned by
// the angle in degrees (not below 0.001 radians); one reservation for all of them.
void PhysicsParticles_DrawExt(CPhysicsWorld* world, uint32_t typeMask, int32_t category, int32_t sprite,
                              int32_t subImage, float xScale, float yScale, float angle, int32_t colour,
                              float alpha);
