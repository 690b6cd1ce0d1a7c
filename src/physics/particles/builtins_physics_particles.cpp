/*
 * Exposes the current room's particle system to scripts: creating and deleting particles, building
 * and querying groups, reading and setting the system's properties, and drawing. A routine first
 * fetches the room's world, which reports a runtime error under the routine's name when there is
 * none, and then forwards its arguments to the world, its particle system or the draw functions.
 * Routines that answer a number set it to -1 before that check, so -1 stays when the world is
 * missing. No state is kept here; a group under construction lives in the world between calls.
 */
#include "physics/particles/builtins_physics_particles.h"

#include "data/buffer/buffer_table.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/ds_builtin_support.h"
#include "physics/draw/physics_particle_draw.h"
#include "physics/physics_checks.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

namespace {

constexpr float kParticleDegreesPerRadian = 180.0f / 3.1415927f;

// The current room's world, or null after "NAME() The current room does not have a physics world
// representation".
CPhysicsWorld* ParticleWorld(const char* name) {
    CPhysicsWorld* world = Room_Current() != nullptr ? Room_Current()->m_physicsWorld : nullptr;
    if (world == nullptr) ReportRuntimeError("%s() The current room does not have a physics world representation", name);
    return world;
}

// As ParticleWorld, for a built-in whose number starts at -1.
CPhysicsWorld* ParticleWorldAnswering(RValue* result, const char* name) {
    // Set before the world is looked up, so a caller can simply return on null and the script
    // still gets -1.
    RValue_SetReal(result, -1);
    return ParticleWorld(name);
}

// The buffer an argument names, or null after "Illegal Buffer Index".
IBuffer* ParticleBuffer(const RValue* args, int32_t i) {
    IBuffer* buffer = Buffer_Get(ArgGetInt32(args, i));
    if (buffer == nullptr) ReportRuntimeError("Illegal Buffer Index");
    return buffer;
}

// A group getter: the value of the group in the slot the first argument names, 0 for an empty
// slot, -1 without a world.
template <typename Read>
void GroupReal(RValue* result, RValue* args, const char* name, Read read) {
    // The reader receives the group and the world's scale in metres per pixel; readers of lengths
    // divide by it, the others leave that parameter unnamed.
    CPhysicsWorld* world = ParticleWorldAnswering(result, name);
    if (world == nullptr) return;
    const ParticleGroup* group = world->m_particles.GroupAt(ArgGetInt32(args, 0));
    // An empty slot is not reported as an error. Its 0 looks the same as a genuine 0, such as the
    // velocity of a group at rest.
    RValue_SetReal(result, group != nullptr ? read(*group, world->m_scale) : 0.0);
}

ParticleSystem& Particles(CPhysicsWorld* world) { return world->m_particles.m_system; }

} // namespace

BUILTIN(F_PhysicsParticleCreate, 8) {
    CPhysicsWorld* world = ParticleWorldAnswering(result, "physics_particle_create");
    if (world == nullptr) return;
    // The arguments are passed on in the script's own units; nothing is scaled here. The number
    // CreateParticle returns replaces the -1.
    RValue_SetReal(result, world->CreateParticle(ArgGetUInt32(args, 0), ArgGetFloat(args, 1), ArgGetFloat(args, 2),
                                                 ArgGetFloat(args, 3), ArgGetFloat(args, 4), ArgGetInt32(args, 5),
                                                 ArgGetFloat(args, 6), ArgGetInt32(args, 7)));
}

BUILTIN(F_PhysicsParticleDelete, 1) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_delete"))
        Particles(world).DestroyParticle(ArgGetInt32(args, 0));
}

BUILTIN(F_PhysicsParticleDeleteRegionCircle, 3) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_delete_region_circle"))
        world->DeleteParticlesInCircle(ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetFloat(args, 2));
}

BUILTIN(F_PhysicsParticleDeleteRegionBox, 4) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_delete_region_box"))
        world->DeleteParticlesInBox(ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetFloat(args, 2),
                                    ArgGetFloat(args, 3));
}

// The list holds the corners flat, as x, y, x, y and so on. A missing or empty list ends the call
// without deleting anything.
BUILTIN(F_PhysicsParticleDeleteRegionPoly, 1) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_delete_region_poly");
    if (world == nullptr) return;
    const CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0));
    if (list == nullptr || list->Empty()) return;
    b2Vec2 points[b2_maxPolygonVertices];
    int32_t count = 0;
    // Testing i + 1 drops an unpaired last value, so 7 entries give 3 points. Points beyond the
    // library's vertex limit are ignored, which keeps the fixed array from being overrun.
    for (int32_t i = 0; i + 1 < list->Size() && count < b2_maxPolygonVertices; i += 2)
        points[count++].Set(ArgGetFloat(list->Get(i), 0), ArgGetFloat(list->Get(i + 1), 0));
    world->DeleteParticlesInPolygon(points, count);
}

BUILTIN(F_PhysicsParticleSetFlags, 2) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_set_flags");
    if (world == nullptr) return;
    const int32_t index = ArgGetInt32(args, 0);
    // The new value replaces the old flags rather than being merged with them. An index outside
    // the live particles is ignored without an error.
    if (index >= 0 && index < Particles(world).Count()) Particles(world).Flags()[index] = ArgGetUInt32(args, 1);
}

BUILTIN(F_PhysicsParticleSetCategoryFlags, 2) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_set_category_flags");
    if (world == nullptr) return;
    const int32_t category = ArgGetInt32(args, 0);
    const uint32_t flags = ArgGetUInt32(args, 1);
    ParticleSystem& system = Particles(world);
    // Category 0 stands for every particle, as it does in the drawing filter. The flags are
    // replaced as a whole, so bits that should survive must be part of the value given.
    for (int32_t i = 0; i < system.Count(); ++i)
        if (category == 0 || system.Categories()[i] == category) system.Flags()[i] = flags;
}

BUILTIN(F_PhysicsParticleCount, 0) {
    if (CPhysicsWorld* world = ParticleWorldAnswering(result, "physics_particle_count"))
        RValue_SetReal(result, Particles(world).Count());
}

BUILTIN(F_PhysicsParticleGetData, 2) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_data");
    if (world == nullptr) return;
    // The range is half open, from 0 up to but not including the count, so it covers every
    // particle.
    if (IBuffer* buffer = ParticleBuffer(args, 0))
        world->WriteParticleData(buffer, ArgGetUInt32(args, 1), 0, Particles(world).Count());
}

BUILTIN(F_PhysicsParticleGetDataParticle, 3) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_get_data_particle");
    if (world == nullptr) return;
    // Read before the buffer, but checked after it: an illegal buffer is reported even when the
    // index is out of range, while a bad index alone writes nothing and reports nothing.
    const int32_t index = ArgGetInt32(args, 0);
    IBuffer* buffer = ParticleBuffer(args, 1);
    // An index past the end would make `index + 1` wrap.
    if (buffer != nullptr && index >= 0 && index < Particles(world).Count())
        world->WriteParticleData(buffer, ArgGetUInt32(args, 2), index, index + 1);
}

// Starts a group that later calls give its shape and finish. Those calls share nothing in this
// code, so the world has to remember the settings given here until the group is ended.
BUILTIN(F_PhysicsParticleGroupBegin, 0) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_group_begin");
    // The macro is given 0 although twelve arguments are read, so their number has to be checked
    // here before args is touched. A missing world is found first.
    if (world == nullptr || !Builtin_HasArguments(argc, 12)) return;
    world->ParticleGroupBegin(ArgGetUInt32(args, 0), ArgGetUInt32(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3),
                              ArgGetFloat(args, 4), ArgGetFloat(args, 5), ArgGetFloat(args, 6), ArgGetFloat(args, 7),
                              ArgGetInt32(args, 8), ArgGetFloat(args, 9), ArgGetFloat(args, 10), ArgGetInt32(args, 11));
}

BUILTIN(F_PhysicsParticleGroupCircle, 1) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_circle"))
        world->ParticleGroupCircle(ArgGetFloat(args, 0));
}

BUILTIN(F_PhysicsParticleGroupBox, 2) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_box"))
        world->ParticleGroupBox(ArgGetFloat(args, 0), ArgGetFloat(args, 1));
}

BUILTIN(F_PhysicsParticleGroupPolygon, 0) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_polygon")) world->ParticleGroupPolygon();
}

// Hands one point to the world per call; the corners of a polygon group therefore arrive one by
// one, in the order in which the script calls this.
BUILTIN(F_PhysicsParticleGroupAddPoint, 2) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_add_point"))
        world->ParticleGroupAddPoint(ArgGetFloat(args, 0), ArgGetFloat(args, 1));
}

BUILTIN(F_PhysicsParticleGroupEnd, 0) {
    // The number ParticleGroupEnd returns replaces the -1. The group getters take a slot number,
    // which GroupAt resolves.
    if (CPhysicsWorld* world = ParticleWorldAnswering(result, "physics_particle_group_end"))
        RValue_SetReal(result, world->ParticleGroupEnd());
}

BUILTIN(F_PhysicsParticleGroupJoin, 2) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_join"))
        world->JoinParticleGroups(ArgGetInt32(args, 0), ArgGetInt32(args, 1));
}

BUILTIN(F_PhysicsParticleGroupDelete, 1) {
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_delete"))
        world->DeleteParticleGroup(ArgGetInt32(args, 0));
}

// An empty slot and a group without particles both answer 0.
BUILTIN(F_PhysicsParticleGroupCount, 1) {
    GroupReal(result, args, "physics_particle_group_count", [](const ParticleGroup& g, float) { return double(g.Count()); });
}

BUILTIN(F_PhysicsParticleGroupGetData, 3) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_group_get_data");
    if (world == nullptr) return;
    // The group may be null here. The buffer is still looked up, so a bad buffer is reported
    // either way, and an empty slot then writes nothing.
    const ParticleGroup* group = world->m_particles.GroupAt(ArgGetInt32(args, 0));
    IBuffer* buffer = ParticleBuffer(args, 1);
    // A group's particles lie side by side in the system's arrays: a first index of 40 with 25
    // particles gives the range 40 to 65, the end not included.
    if (buffer != nullptr && group != nullptr)
        world->WriteParticleData(buffer, ArgGetUInt32(args, 2), group->BufferIndex(), group->BufferIndex() + group->Count());
}

// The mass is handed over in the physics side's unit, without any use of the pixel scale.
BUILTIN(F_PhysicsParticleGroupGetMass, 1) {
    GroupReal(result, args, "physics_particle_group_get_mass", [](const ParticleGroup& g, float) { return double(g.Mass()); });
}

// Also left unscaled: the script gets the inertia in terms of metres, not pixels.
BUILTIN(F_PhysicsParticleGroupGetInertia, 1) {
    GroupReal(result, args, "physics_particle_group_get_inertia",
              [](const ParticleGroup& g, float) { return double(g.Inertia()); });
}

// Dividing metres by metres per pixel gives room pixels: 3.2 at a scale of 0.1 is 32.
BUILTIN(F_PhysicsParticleGroupGetCentreX, 1) {
    GroupReal(result, args, "physics_particle_group_get_centre_x",
              [](const ParticleGroup& g, float scale) { return double(g.Center().x / scale); });
}

BUILTIN(F_PhysicsParticleGroupGetCentreY, 1) {
    GroupReal(result, args, "physics_particle_group_get_centre_y",
              [](const ParticleGroup& g, float scale) { return double(g.Center().y / scale); });
}

// The same division makes the velocity pixels a second instead of metres a second.
BUILTIN(F_PhysicsParticleGroupGetVelX, 1) {
    GroupReal(result, args, "physics_particle_group_get_vel_x",
              [](const ParticleGroup& g, float scale) { return double(g.LinearVelocity().x / scale); });
}

BUILTIN(F_PhysicsParticleGroupGetVelY, 1) {
    GroupReal(result, args, "physics_particle_group_get_vel_y",
              [](const ParticleGroup& g, float scale) { return double(g.LinearVelocity().y / scale); });
}

// The result is in degrees a second; the pixel scale plays no part in an angle.
BUILTIN(F_PhysicsParticleGroupGetAngVel, 1) {
    GroupReal(result, args, "physics_particle_group_get_ang_vel",
              [](const ParticleGroup& g, float) { return double(g.AngularVelocity() * kParticleDegreesPerRadian); });
}

// Reads the group's Position, a value of its own and not the Center behind the centre getters, so
// the two may differ.
BUILTIN(F_PhysicsParticleGroupGetX, 1) {
    GroupReal(result, args, "physics_particle_group_get_x",
              [](const ParticleGroup& g, float scale) { return double(g.Position().x / scale); });
}

BUILTIN(F_PhysicsParticleGroupGetY, 1) {
    GroupReal(result, args, "physics_particle_group_get_y",
              [](const ParticleGroup& g, float scale) { return double(g.Position().y / scale); });
}

// The angle is converted but not wrapped here: 7 radians would come out as about 401 degrees.
BUILTIN(F_PhysicsParticleGroupGetAngle, 1) {
    GroupReal(result, args, "physics_particle_group_get_angle",
              [](const ParticleGroup& g, float) { return double(g.Angle() * kParticleDegreesPerRadian); });
}

BUILTIN(F_PhysicsParticleSetGroupFlags, 2) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_set_group_flags");
    if (world == nullptr) return;
    // An empty slot is skipped without an error, so a script gets no sign that nothing was
    // changed.
    if (ParticleGroup* group = world->m_particles.GroupAt(ArgGetInt32(args, 0)))
        group->SetGroupFlags(ArgGetUInt32(args, 1));
}

BUILTIN(F_PhysicsParticleGetGroupFlags, 1) {
    // A double holds 32 flag bits exactly, so a script can read the flags, change a bit and write
    // them back.
    GroupReal(result, args, "physics_particle_get_group_flags",
              [](const ParticleGroup& g, float) { return double(g.GroupFlags()); });
}

BUILTIN(F_PhysicsParticleGetMaxCount, 0) {
    if (CPhysicsWorld* world = ParticleWorldAnswering(result, "physics_particle_max_count"))
        RValue_SetReal(result, Particles(world).MaxCount());
}

BUILTIN(F_PhysicsParticleGetRadius, 0) {
    // Divides by the scale where the setter multiplies, so a radius set as 5 pixels reads back as
    // 5, apart from float rounding.
    if (CPhysicsWorld* world = ParticleWorldAnswering(result, "physics_particle_radius"))
        RValue_SetReal(result, Particles(world).Radius() / world->m_scale);
}

// Density goes out and comes in unscaled, unlike the radius.
BUILTIN(F_PhysicsParticleGetDensity, 0) {
    if (CPhysicsWorld* world = ParticleWorldAnswering(result, "physics_particle_density"))
        RValue_SetReal(result, Particles(world).Density());
}

BUILTIN(F_PhysicsParticleGetDamping, 0) {
    if (CPhysicsWorld* world = ParticleWorldAnswering(result, "physics_particle_damping"))
        RValue_SetReal(result, Particles(world).Damping());
}

BUILTIN(F_PhysicsParticleGetGravityScale, 0) {
    if (CPhysicsWorld* world = ParticleWorldAnswering(result, "physics_particle_gravity_scale"))
        RValue_SetReal(result, Particles(world).GravityScale());
}

BUILTIN(F_PhysicsParticleSetMaxCount, 1) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_set_max_count");
    if (world == nullptr) return;
    const int32_t count = ArgGetInt32(args, 0);
    // Both ends are allowed, and 0 is passed on as it is. A refused number leaves the old maximum
    // in force.
    if (count < 0 || count > ParticleSystem::kMostMaxCount)
        return ReportRuntimeError("physics_particle_set_max_count() The maximum must be from 0 (the default, %d) to %d "
                                  "particles, not %d",
                                  ParticleSystem::kDefaultMaxCount, ParticleSystem::kMostMaxCount, count);
    Particles(world).SetMaxCount(count);
}

BUILTIN(F_PhysicsParticleSetRadius, 1) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_set_radius");
    if (world == nullptr) return;
    const float given = ArgGetFloat(args, 0);
    // Scripts give pixels and the system keeps metres: 5 pixels at 0.1 metres per pixel is stored
    // as 0.5.
    const float radius = given * world->m_scale;
    // The check is made on the scaled radius, the value that will be stored, so a tiny radius that
    // underflows to 0 is refused too. The negation catches NaN. The message shows the number the
    // script gave, not the scaled one.
    if (!(radius > 0.0f && radius <= kPhysicsLargest))
        return ReportRuntimeError("physics_particle_set_radius() The radius must be a finite number above 0, not %g",
                                  static_cast<double>(given));
    Particles(world).SetRadius(radius);
}

BUILTIN(F_PhysicsParticleSetDensity, 1) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_set_density");
    if (world == nullptr) return;
    const float density = ArgGetFloat(args, 0);
    // The same negated form as for the radius, so NaN is refused together with 0 and negative
    // numbers; no scale is applied.
    if (!(density > 0.0f && density <= kPhysicsLargest))
        return ReportRuntimeError("physics_particle_set_density() The density must be a finite number above 0, not %g",
                                  static_cast<double>(density));
    Particles(world).SetDensity(density);
}

BUILTIN(F_PhysicsParticleSetDamping, 1) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_set_damping");
    if (world == nullptr) return;
    const float damping = ArgGetFloat(args, 0);
    // The damping is set only when the check accepts the number; otherwise the old one stays.
    // Unlike the radius and density, no sign test is made here.
    if (PhysicsCheck_Number("damping", damping, damping)) Particles(world).SetDamping(damping);
}

BUILTIN(F_PhysicsParticleSetGravityScale, 1) {
    CPhysicsWorld* world = ParticleWorld("physics_particle_set_gravity_scale");
    if (world == nullptr) return;
    const float scale = ArgGetFloat(args, 0);
    // A plain factor, so it needs no conversion by the world's scale; a number the check turns
    // down leaves the old factor in place.
    if (PhysicsCheck_Number("gravity scale", scale, scale)) Particles(world).SetGravityScale(scale);
}

// Draws straight away with the draw depth in force at the call; a script has to call it again for
// each frame in which the particles should show.
BUILTIN(F_PhysicsParticleDraw, 4) {
    const uint32_t typeMask = ArgGetUInt32(args, 0);
    const int32_t category = ArgGetInt32(args, 1);
    const int32_t sprite = ArgGetInt32(args, 2);
    const int32_t subImage = ArgGetInt32(args, 3);
    if (CPhysicsWorld* world = ParticleWorld("physics_particles_draw"))
        PhysicsParticles_Draw(world, typeMask, category, sprite, subImage);
}

BUILTIN(F_PhysicsParticleDrawExt, 0) {
    // As with the group's start, the macro is given 0, so the nine arguments are checked before
    // the first is read.
    if (!Builtin_HasArguments(argc, 9)) return;
    const uint32_t typeMask = ArgGetUInt32(args, 0);
    const int32_t category = ArgGetInt32(args, 1);
    const int32_t sprite = ArgGetInt32(args, 2);
    const int32_t subImage = ArgGetInt32(args, 3);
    const float xScale = ArgGetFloat(args, 4);
    const float yScale = ArgGetFloat(args, 5);
    const float angle = ArgGetFloat(args, 6);
    // The colour is a 0xBBGGRR value and carries no alpha; that comes separately as the next
    // argument, from 0 to 1.
    const int32_t colour = ArgGetInt32(args, 7);
    const float alpha = ArgGetFloat(args, 8);
    if (CPhysicsWorld* world = ParticleWorld("physics_particles_draw"))
        PhysicsParticles_DrawExt(world, typeMask, category, sprite, subImage, xScale, yScale, angle, colour, alpha);
}
