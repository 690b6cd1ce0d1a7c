/*
 * Creates the current room's physics world and adjusts it: gravity, stepping rate, solver
 * iterations, pause and debug drawing. Each setter reads its argument, fetches the current world
 * and stores the value only when a world exists and the value is accepted, so a refused call
 * changes nothing.
 */
#include "physics/builtins/builtins_physics_world.h"

#include "physics/physics_checks.h"
#include "physics/physics_room_world.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

BUILTIN(F_PhysicsWorldCreate, 1) {
    const float scale = ArgGetFloat(args, 0);
    if (Room_Current() == nullptr) return ReportRuntimeError("No room is available to create a physics world for");
    // The script gives only the scale; the starting update speed is worked out from the room.
    PhysicsWorld_CreateForRoom(Room_Current(), scale, PhysicsWorld_RunUpdateSpeed(Room_Current()));
}

BUILTIN(F_PhysicsWorldGravity, 2) {
    const float x = ArgGetFloat(args, 0);
    const float y = ArgGetFloat(args, 1);
    CPhysicsWorld* world = PhysicsWorld_Current(true);
    // Gravity is not multiplied by the world scale, so the check gets the same numbers twice.
    if (world != nullptr && PhysicsCheck_Vector("gravity", x, y, b2Vec2(x, y))) world->SetGravity(x, y);
}

// Sub-steps a second and solver iterations: 0 steps is a world that stands still; past the most a
// frame can run is refused.
BUILTIN(F_PhysicsWorldUpdateSpeed, 1) {
    const int32_t speed = ArgGetInt32(args, 0);
    CPhysicsWorld* world = PhysicsWorld_Current(true);
    if (world == nullptr) return;
    // Both ends are allowed: 0 is stored, while -1 is reported and the old speed stays.
    if (speed < 0 || speed > CPhysicsWorld::kMostUpdateSpeed)
        return ReportRuntimeError("physics_world_update_speed() The update speed must be from 0 to %d steps a second, "
                                  "not %d",
                                  CPhysicsWorld::kMostUpdateSpeed, speed);
    world->m_updateSpeed = speed;
}

BUILTIN(F_PhysicsWorldUpdateIterations, 1) {
    const int32_t iterations = ArgGetInt32(args, 0);
    CPhysicsWorld* world = PhysicsWorld_Current(true);
    if (world == nullptr) return;
    // Unlike the update speed, 0 is refused here: the solver has to run at least once per step.
    if (iterations < 1 || iterations > CPhysicsWorld::kMostIterations)
        return ReportRuntimeError("physics_world_update_iterations() The iterations must be from 1 to %d, not %d",
                                  CPhysicsWorld::kMostIterations, iterations);
    world->m_iterations = iterations;
}

BUILTIN(F_PhysicsPauseEnable, 1) {
    const bool pause = ArgGetBool(args, 0);
    // Uses the plain lookup so that the report can name this built-in.
    CPhysicsWorld* world = PhysicsWorld_OfCurrentRoom();
    if (world == nullptr)
        return ReportRuntimeError("physics_pause_enable() The current room does not have a physics world representation");
    world->m_paused = pause;
}

BUILTIN(F_PhysicsWorldDrawDebug, 1) {
    const uint32_t flags = ArgGetUInt32(args, 0);
    if (CPhysicsWorld* world = PhysicsWorld_Current(false)) world->DebugDraw(flags);
}
