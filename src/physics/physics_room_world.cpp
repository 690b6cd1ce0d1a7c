/*
 * Looks up the physics world that a room owns and gives a room one. PhysicsWorld_OfCurrentRoom is
 * the quiet lookup, PhysicsWorld_Current the one that reports, and PhysicsWorld_CreateForRoom sets
 * the room's pointer, which both lookups then read if that room is current.
 */
#include "physics/physics_room_world.h"

#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/errors/runtime_error.h"

CPhysicsWorld* PhysicsWorld_OfCurrentRoom() { return Room_Current() != nullptr ? Room_Current()->m_physicsWorld : nullptr; }

CPhysicsWorld* PhysicsWorld_Current(bool noRoomText) {
    if (Room_Current() == nullptr && noRoomText) {
        ReportRuntimeError("No room is available to create a physics world for");
        return nullptr;
    }
    // With no room and `noRoomText` false, the lookup gives null too, so the missing-world text is
    // reported.
    CPhysicsWorld* world = PhysicsWorld_OfCurrentRoom();
    if (world == nullptr) ReportRuntimeError("The current room does not have a physics world representation");
    return world;
}

int32_t PhysicsWorld_RunUpdateSpeed(const CRoom* room) {
    if (RunSettings_NewPackageFormat()) return static_cast<int32_t>(FrameTimer_GetFPS(&GameSpeedTimer));
    return room->m_speed;
}

void PhysicsWorld_CreateForRoom(CRoom* room, float scale, int32_t updateSpeed) {
    if (!CPhysicsWorld::ScaleUsable(scale)) {
        ReportRuntimeError("physics_world_create() The scale must be a finite number from 1e-09 to 1e+09 either side "
                           "of 0, not %g",
                           static_cast<double>(scale));
        return;
    }
    // Retuned in place, bodies keep their metres: 10 m reads as pixel 100 at scale 0.1, but 200 at
    // 0.05.
    if (room->m_physicsWorld != nullptr) {
        room->m_physicsWorld->m_scale = scale;
        room->m_physicsWorld->m_updateSpeed = updateSpeed;
        return;
    }
    room->m_physicsWorld = new CPhysicsWorld(scale, updateSpeed);
}
