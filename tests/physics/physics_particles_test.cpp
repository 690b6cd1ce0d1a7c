/*
 * Tests the particle built-ins the way a script calls them, by name with real arguments, and then
 * checks the particle system's own arrays and groups for the effect. Call, Do and ErrorOf each
 * register the built-in families first and differ in what they bring back: a number, nothing, or
 * the first line of the runtime error. Scripts work in pixels while the system and the library
 * world work in metres, at 0.1 metres a pixel, so expected values change units between the two.
 * Deletes only mark particles until a solve, so the order of calls and Frame matters in each test
 * that removes something. The last test needs no world and checks what the built-ins report
 * without one.
 */
#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/register_ds_functions.h"
#include "physics/particles/particle_system.h"
#include "physics/physics_registrars.h"
#include "physics/physics_room_test.h"
#include "physics/physics_test_bodies.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "support/call_builtin.h"

namespace {

// The families these tests call by name, registered once when a table does not have them yet.
void RegisterParticleFamilies() {
    // The lookup fills index, but only its result matters here: one name stands for its whole
    // family, so a second registration is skipped once that name is found.
    int32_t index = -1;
    if (!Function_Find("physics_particle_create", &index)) RegisterPhysicsFunctions();
    if (!Function_Find("ds_list_create", &index)) RegisterDataStructureFunctions();
}

// Sizes the vector first and then sets each slot in place, so the arguments keep the order of the
// braces; an empty list gives a call with no arguments.
std::vector<RValue> Reals(std::initializer_list<double> numbers) {
    std::vector<RValue> values(numbers.size());
    size_t i = 0;
    for (double number : numbers) RValue_SetReal(&values[i++], number);
    return values;
}

// For built-ins that answer a number. Registering on each call means a test may begin with any of
// the three helpers.
double Call(const char* name, std::initializer_list<double> numbers = {}) {
    RegisterParticleFamilies();
    return CallBuiltinReal(name, Reals(numbers));
}
// For calls whose answer does not matter; the result is still an owned RValue and has to be freed.
void Do(const char* name, std::initializer_list<double> numbers = {}) {
    RegisterParticleFamilies();
    RValue result = CallBuiltin(name, Reals(numbers));
    RValue_Free(&result);
}
// Keeps the text before the first newline. When there is no newline, find gives npos and substr
// returns the whole text, so a one-line error comes back intact.
std::string ErrorOf(const char* name, std::initializer_list<double> numbers = {}) {
    RegisterParticleFamilies();
    const std::string error = CallBuiltinError(name, Reals(numbers));
    return error.substr(0, error.find('\n'));
}

// A water box group of half extents (hw, hh) pixels centred at (x, y), with a colour and category.
double WaterBox(double x, double y, double hw, double hh, double category = 0, double flags = 0) {
    // Begin sets the template (particle flags, group flags, position, angle and so on, with the
    // category last), box gives it a shape, and only end makes the particles and returns the
    // group's index. The three have to run in this order.
    Do("physics_particle_group_begin", {flags, 0, x, y, 0, 0, 0, 0, 0xFFFFFF, 1, 1, category});
    Do("physics_particle_group_box", {hw, hh});
    return Call("physics_particle_group_end");
}

// A buffer that grows, freed when the test ends.
class ScopedBuffer {
public:
    // Starts at 16 bytes and relies on growing: two particles with all their fields take 56. The
    // object owns the index and frees it when it goes, so it is used in place and not copied.
    ScopedBuffer() : m_index(Buffer_Create(16, BUFFER_GROW, 1)) {}
    ~ScopedBuffer() { Buffer_Free(m_index); }
    int32_t Index() const { return m_index; }
    IBuffer* Get() const { return Buffer_Get(m_index); }

private:
    int32_t m_index;
};

// Copies the bytes out, so the offset need not be aligned for T. Nothing checks the range: offset
// plus the size of T must lie within the buffer's data.
template <typename T>
T ReadAt(const IBuffer* buffer, int32_t offset) {
    T value;
    std::memcpy(&value, buffer->data + offset, sizeof value);
    return value;
}

// Reads the room's world afresh on each call instead of keeping a pointer, so that the helpers
// follow the room when a test tears the fixture down and sets it up again.
class PhysicsParticlesTest : public PhysicsRoomTest {
protected:
    CPhysicsWorld* World() { return m_world.Room().m_physicsWorld; }
    ParticleSystem& System() { return World()->m_particles.m_system; }
    // One frame at 60 frames a second: one library step and one solve.
    void Frame() { World()->Step(60, false); }
};

// The group table, the template and the per-particle setters, case by case from a fresh world.
TEST_F(PhysicsParticlesTest, GroupTableTemplateAndSettersBehaveAsScriptsSeeThem) {
    // Metres per pixel, as in the fixture's world: 10 pixels are 1 metre.
    const float scale = 0.1f;
    const struct {
        const char* name;
        std::function<void()> check;
    } cases[] = {
        {"indexes 0, 1 and 3 as the table grows to 1, 3 and 6 slots",
         [&] {
             EXPECT_EQ(WaterBox(50, 50, 5, 5), 0);
             EXPECT_EQ(World()->m_particles.TableLength(), 1);
             EXPECT_EQ(WaterBox(100, 50, 5, 5), 1);
             EXPECT_EQ(World()->m_particles.TableLength(), 3);
             // Index 2 fills the last of the three slots, so only index 3 makes the table grow
             // again.
             EXPECT_EQ(WaterBox(150, 50, 5, 5), 2);
             EXPECT_EQ(WaterBox(200, 50, 5, 5), 3);
             EXPECT_EQ(World()->m_particles.TableLength(), 6);
         }},
        {"a deleted group's slot is the next group's",
         [&] {
             // Groups 0, 1 and 2. No frame runs in this case, so the count of 0 and the reuse of
             // slot 1 show that the table lets a group go at once, before the next solve takes its
             // particles.
             for (int i = 0; i < 3; ++i) WaterBox(50 + 50 * i, 50, 5, 5);
             Do("physics_particle_group_delete", {1});
             EXPECT_EQ(Call("physics_particle_group_count", {1}), 0);
             EXPECT_EQ(WaterBox(300, 50, 5, 5), 1);
         }},
        {"a join leaves the second slot free and the first holding both",
         [&] {
             // Half widths of 5, 10 and 15 pixels. Group 1 lies between the two that are joined,
             // so their particles do not start out side by side and the join has to reorder the
             // buffer to make one run of them.
             for (int i = 0; i < 3; ++i) WaterBox(50 + 50 * i, 50, 5 + 5 * i, 5);
             const double a = Call("physics_particle_group_count", {0});
             const double c = Call("physics_particle_group_count", {2});
             Do("physics_particle_group_join", {0, 2});
             EXPECT_EQ(Call("physics_particle_group_count", {0}), a + c);
             EXPECT_EQ(Call("physics_particle_group_count", {2}), 0);
             EXPECT_EQ(World()->m_particles.GroupAt(2), nullptr);
             EXPECT_EQ(WaterBox(300, 50, 5, 5), 2);
             // Groups stay contiguous runs and together hold every particle once.
             std::vector<int> owners(System().Count(), 0);
             for (const ParticleGroup* group : System().AllGroups())
                 for (int32_t i = group->BufferIndex(); i < group->BufferIndex() + group->Count(); ++i) {
                     // Counts how many groups claim each particle: 0 would be a gap between runs
                     // and 2 an overlap. An exact 1 can be asked for because each particle here
                     // was made as part of a group.
                     ++owners[i];
                     EXPECT_EQ(System().Groups()[i], group);
                 }
             for (int owner : owners) EXPECT_EQ(owner, 1);
         }},
        {"a box of half extents (0, 10) is (1, 10) pixels",
         [&] {
             // The zero half width is raised to 1 pixel, 0.1 m, while 10 pixels become 1 m. The
             // corners lie about the origin, so the absolute value of each coordinate is the half
             // extent.
             Do("physics_particle_group_box", {0, 10});
             const auto* box = static_cast<const b2PolygonShape*>(World()->m_particles.m_templateShape.get());
             ASSERT_EQ(box->m_count, 4);
             for (int i = 0; i < 4; ++i) {
                 EXPECT_FLOAT_EQ(std::fabs(box->m_vertices[i].x), 1 * scale);
                 EXPECT_FLOAT_EQ(std::fabs(box->m_vertices[i].y), 10 * scale);
             }
         }},
        {"a ninth point is ignored",
         [&] {
             Do("physics_particle_group_polygon");
             // The points (i, i * i) lie on a parabola, so no three are in line and they stay
             // distinct. The eighth is (7, 49), which is 4.9 m in y; the ninth, (8, 64), would
             // show up as a count of 9 or as 6.4 m.
             for (int i = 0; i < 9; ++i) Do("physics_particle_group_add_point", {double(i), double(i * i)});
             const auto* polygon = static_cast<const b2PolygonShape*>(World()->m_particles.m_templateShape.get());
             ASSERT_EQ(polygon->m_count, 8);
             EXPECT_FLOAT_EQ(polygon->m_vertices[7].y, 49 * scale);
         }},
        {"set_category_flags with category 0 reaches every particle, another only its own",
         [&] {
             WaterBox(50, 50, 5, 5, 3);
             WaterBox(100, 50, 5, 5, 4);
             // The category comes first and the flags second. Group 1 was made with category 4, so
             // the particles now reading 32 must number exactly what that group holds.
             Do("physics_particle_set_category_flags", {4, 32});
             int32_t viscous = 0;
             for (int32_t i = 0; i < System().Count(); ++i) viscous += System().Flags()[i] == 32 ? 1 : 0;
             EXPECT_EQ(viscous, Call("physics_particle_group_count", {1}));
             // The call replaces flags and does not add to them: particles that held 32 read 64
             // afterwards, not 96.
             Do("physics_particle_set_category_flags", {0, 64});
             for (int32_t i = 0; i < System().Count(); ++i) EXPECT_EQ(System().Flags()[i], 64u);
         }},
        {"a group begun at 30 degrees reads -30, its position in pixels",
         [&] {
             Do("physics_particle_group_begin", {0, 0, 120, 80, 30, 0, 0, 0, 0, 1, 1, 0});
             Do("physics_particle_group_circle", {20});
             const double group = Call("physics_particle_group_end");
             // The angle comes back with its sign turned, so a script that passes it on to another
             // begin has to negate it first.
             EXPECT_NEAR(Call("physics_particle_group_get_angle", {group}), -30, 1e-4);
             EXPECT_NEAR(Call("physics_particle_group_get_x", {group}), 120, 1e-3);
             EXPECT_NEAR(Call("physics_particle_group_get_y", {group}), 80, 1e-3);
             // The centre is allowed 5 pixels, the default particle radius, where the position has
             // to match within 1e-3.
             EXPECT_NEAR(Call("physics_particle_group_get_centre_x", {group}), 120, 5);
             EXPECT_GT(Call("physics_particle_group_get_mass", {group}), 0);
         }},
        {"set_flags only within 0 to count - 1; delete and get_data_particle past the end do nothing",
         [&] {
             // The first particle of a fresh world gets index 0. Its flag 2 marks it for removal,
             // but no solve runs in this case, so it stays and the next call overwrites the flag.
             const double index = Call("physics_particle_create", {2, 10, 10, 0, 0, 0, 1, 0});
             Do("physics_particle_set_flags", {index, 32});
             // With one particle, index + 1 is 1, equal to the count and so the first index out of
             // range; -1 is the first one below it.
             Do("physics_particle_set_flags", {index + 1, 64});
             Do("physics_particle_set_flags", {-1, 64});
             EXPECT_EQ(System().Flags()[0], 32u);
             Do("physics_particle_delete", {5});
             Do("physics_particle_delete", {-1});
             EXPECT_EQ(System().Flags()[0], 32u);
             ScopedBuffer buffer;
             Do("physics_particle_get_data_particle", {1, double(buffer.Index()), 31});
             // The largest 32-bit integer, for which a range check written as index + 1 would
             // overflow.
             Do("physics_particle_get_data_particle", {2147483647, double(buffer.Index()), 31});
             EXPECT_EQ(buffer.Get()->usedSize, 0);
         }},
        {"the settings start at their defaults and are kept; a full system makes no particle",
         [&] {
             // The system's 0.5 m reads as 0.5 / 0.1 = 5 pixels.
             EXPECT_FLOAT_EQ(Call("physics_particle_get_radius"), 0.5f / scale);
             EXPECT_EQ(Call("physics_particle_get_density"), 1);
             EXPECT_EQ(Call("physics_particle_get_damping"), 1);
             EXPECT_EQ(Call("physics_particle_get_gravity_scale"), 1);
             EXPECT_EQ(Call("physics_particle_get_max_count"), 0);
             Do("physics_particle_set_radius", {2});
             EXPECT_FLOAT_EQ(Call("physics_particle_get_radius"), 2);
             // The two particles get indexes 0 and 1, and the third gets -1. It is called without
             // an ErrorCaptureScope, unlike the refusal at the default bound in the next test.
             Do("physics_particle_set_max_count", {2});
             EXPECT_EQ(Call("physics_particle_create", {0, 10, 10, 0, 0, 0, 1, 0}), 0);
             EXPECT_EQ(Call("physics_particle_create", {0, 20, 10, 0, 0, 0, 1, 0}), 1);
             EXPECT_EQ(Call("physics_particle_create", {0, 30, 10, 0, 0, 0, 1, 0}), -1);
             EXPECT_EQ(Call("physics_particle_get_max_count"), 2);
             EXPECT_EQ(Call("physics_particle_count"), 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp once and will call TearDown once at the end, so
        // this order keeps the calls paired while giving each case a fresh world.
        TearDown();
        SetUp();
        // An ASSERT that fails inside a case returns from its lambda only, so the remaining cases
        // still run.
        c.check();
    }
}

// Without a maximum of the game's a world holds a hundred thousand particles: a group that would
// take it past them is refused whole, with the bound, and so is a particle once it holds them; a
// maximum the game sets raises it, up to a million.
TEST_F(PhysicsParticlesTest, ADefaultCapRefusesParticlesPastItUnlessTheGameSetsAMaximum) {
    World()->SetGravity(0, 0);
    // Half the side, in pixels, of a square for about 105000 particles, 5% past the bound. In
    // metres the full side is kStride * sqrt(105000), about 324 strides; particles are 1 m across
    // by default, so about 324 fit along each side.
    const double side = 0.5 * ParticleSystem::kStride * std::sqrt(double(ParticleSystem::kDefaultMaxCount) * 1.05) / 0.1;
    const auto bigGroup = [&] {
        Do("physics_particle_group_begin", {0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
        Do("physics_particle_group_box", {side, side});
    };
    // Leaves out the end call, which the test makes twice on this one template: first to be
    // refused, then to succeed.
    bigGroup();
    const std::string error = ErrorOf("physics_particle_group_end");
    // rfind with position 0 looks only at the start of the text, so the result is 0 exactly when
    // the message begins with these words.
    EXPECT_EQ(error.rfind("physics_particle_group_end() The world holds 0 particles and takes at most 100000", 0), 0u)
        << error;
    EXPECT_EQ(System().Count(), 0);
    const std::string badMaximum = "physics_particle_set_max_count() The maximum must be from 0";
    // The first values outside the accepted range of 0 to 1000000, one at each side.
    for (double refused : {-1.0, 1000001.0})
        EXPECT_EQ(ErrorOf("physics_particle_set_max_count", {refused}).rfind(badMaximum, 0), 0u) << refused;
    Do("physics_particle_set_max_count", {200000});
    // No new begin or shape is needed, because the refused end left the template as it was. The
    // answer 0 shows that the refusal took no slot in the group table either.
    EXPECT_EQ(Call("physics_particle_group_end"), 0);
    EXPECT_GT(System().Count(), ParticleSystem::kDefaultMaxCount);
    EXPECT_GE(Call("physics_particle_create", {0, 10, 10, 0, 0, 0, 1, 0}), 0);
    // 0 means no maximum of the game's, so the default bound applies again. The world now holds
    // more than that bound, and the next particle is refused.
    Do("physics_particle_set_max_count", {0});
    const std::string full = ErrorOf("physics_particle_create", {0, 10, 10, 0, 0, 0, 1, 0});
    EXPECT_EQ(full.rfind("physics_particle_create() The world holds", 0), 0u) << full;
    // The same refusal raises its error again, so the scope captures it while the answer of -1 is
    // read.
    ErrorCaptureScope captured;
    EXPECT_EQ(Call("physics_particle_create", {0, 10, 10, 0, 0, 0, 1, 0}), -1);
}

// get_data writes the fields of the flags in order, f32 pixels and u32 colours with alpha on top,
// and leaves the buffer's position where it was.
TEST_F(PhysicsParticlesTest, GetDataWritesTheFieldsInOrderAndPutsThePositionBack) {
    EXPECT_EQ(Call("physics_particle_create", {0x20, 12.5, -40, 60, 30, 0x0000FF, 0.5, 7}), 0);
    EXPECT_EQ(Call("physics_particle_create", {0, 100, 200, 0, 0, 0x336699, 1, -3}), 1);
    ScopedBuffer buffer;
    // Starts away from 0 to show that writing begins at the current position and that the call
    // then returns to 4, not to the start.
    buffer.Get()->Seek(BUFFER_SEEK_START, 4);
    // 2 selects the position, two floats, and 8 the colour, one 32-bit value, which makes 12 bytes
    // a particle.
    Do("physics_particle_get_data", {double(buffer.Index()), 2 | 8});
    EXPECT_EQ(buffer.Get()->position, 4);
    EXPECT_EQ(buffer.Get()->usedSize, 4 + 2 * 12);
    EXPECT_FLOAT_EQ(ReadAt<float>(buffer.Get(), 4), 12.5f);
    EXPECT_FLOAT_EQ(ReadAt<float>(buffer.Get(), 8), -40.0f);
    // 0x0000FF is red 255; alpha 0.5 is 127.
    EXPECT_EQ(ReadAt<uint32_t>(buffer.Get(), 12), 0x7FFF0000u);
    // The second particle starts at 4 + 12 = 16, with its colour 8 bytes further on at 24.
    EXPECT_FLOAT_EQ(ReadAt<float>(buffer.Get(), 16), 100.0f);
    // The script's colour has red in its low byte and the written one has blue there: 0x336699 is
    // red 0x99, green 0x66 and blue 0x33, and alpha 1 puts 0xFF on top.
    EXPECT_EQ(ReadAt<uint32_t>(buffer.Get(), 24), 0xFF996633u);

    ScopedBuffer all;
    // 31 selects all five fields: flags at 0, position at 4, velocity at 12, colour at 20 and
    // category at 24, 28 bytes a particle.
    Do("physics_particle_get_data", {double(all.Index()), 31});
    EXPECT_EQ(all.Get()->position, 0);
    ASSERT_EQ(all.Get()->usedSize, 2 * 28);
    EXPECT_EQ(ReadAt<uint32_t>(all.Get(), 0), 0x20u);
    EXPECT_FLOAT_EQ(ReadAt<float>(all.Get(), 4), 12.5f);
    EXPECT_FLOAT_EQ(ReadAt<float>(all.Get(), 8), -40.0f);
    EXPECT_FLOAT_EQ(ReadAt<float>(all.Get(), 12), 60.0f);
    EXPECT_FLOAT_EQ(ReadAt<float>(all.Get(), 16), 30.0f);
    EXPECT_EQ(ReadAt<uint32_t>(all.Get(), 20), 0x7FFF0000u);
    EXPECT_EQ(ReadAt<int32_t>(all.Get(), 24), 7);
    // The category is signed, so -3 comes back as it was given.
    EXPECT_EQ(ReadAt<int32_t>(all.Get(), 28 + 24), -3);

    ScopedBuffer one;
    Do("physics_particle_get_data_particle", {1, double(one.Index()), 16});
    EXPECT_EQ(one.Get()->usedSize, 4);
    EXPECT_EQ(ReadAt<int32_t>(one.Get(), 0), -3);

    ScopedBuffer group;
    const double g = WaterBox(50, 50, 5, 5, 9);
    Do("physics_particle_group_get_data", {g, double(group.Index()), 16});
    EXPECT_EQ(group.Get()->usedSize, 4 * Call("physics_particle_group_count", {g}));
    // The group's particles follow the two made singly, but its data starts at offset 0 of the
    // buffer: the first value is the group's 9, not the first particle's 7.
    EXPECT_EQ(ReadAt<int32_t>(group.Get(), 0), 9);
}

// Deletes take effect at the next solve: the rest move down in order and the groups follow.
TEST_F(PhysicsParticlesTest, DeletedParticlesGoAtTheNextSolveAndTheRestMoveDownInOrder) {
    World()->SetGravity(0, 0);
    const double left = WaterBox(60, 60, 20, 20);
    const double right = WaterBox(200, 60, 20, 20);
    const int32_t count = System().Count();
    const int32_t leftCount = int32_t(Call("physics_particle_group_count", {left}));
    // Which particles lie inside a circle about the left block's centre, and where all the others are.
    std::vector<b2Vec2> kept;
    int32_t inside = 0;
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2 p = System().Positions()[i];
        // The same circle as the delete below, in metres: centre (60, 60) pixels is (6, 6) and
        // radius 10 is 1. The kept positions are gathered in buffer order, which the later
        // comparison by index relies on.
        if (b2Distance(p, b2Vec2(6.0f, 6.0f)) < 1.0f)
            ++inside;
        else
            kept.push_back(p);
    }
    // Without a particle inside the circle, the checks below would hold even if the delete did
    // nothing.
    ASSERT_GT(inside, 0);
    Do("physics_particle_delete_region_circle", {60, 60, 10});
    EXPECT_EQ(Call("physics_particle_count"), count) << "nothing goes before the solve";
    // No motion in the frame: gravity 0, and the blocks are laid out at the stride, apart.
    System().SetDamping(0);
    // The same rate that Frame passes to Step.
    World()->m_updateSpeed = 60;
    Frame();
    ASSERT_EQ(Call("physics_particle_count"), count - inside);
    // The tolerance is in metres, 0.05 being half a pixel. An order changed by the removal would
    // pair different particles and show as a larger gap.
    for (int32_t i = 0; i < System().Count(); ++i) EXPECT_NEAR(System().Positions()[i].x, kept[i].x, 0.05) << i;
    EXPECT_EQ(Call("physics_particle_group_count", {left}), leftCount - inside);
    // The right group loses no particles but still moves down, to start where the shortened left
    // one ends.
    EXPECT_EQ(System().AllGroups()[1]->BufferIndex(), leftCount - inside);

    // A whole group, and a particle flagged a zombie by script.
    Do("physics_particle_group_delete", {right});
    // Particle 0 belongs to the left group, so that group loses one more. One solve takes both
    // this particle and the whole right group, whose entry leaves the list with it.
    Do("physics_particle_set_flags", {0, 2});
    Frame();
    EXPECT_EQ(Call("physics_particle_count"), leftCount - inside - 1);
    EXPECT_EQ(System().AllGroups().size(), 1u);
    EXPECT_EQ(Call("physics_particle_group_count", {left}), leftCount - inside - 1);
}

// Polygons the library would not take are runtime errors with its check's text, and make nothing.
TEST_F(PhysicsParticlesTest, DegeneratePolygonsAreRefusedWithTheCheckText) {
    // A sound group in slot 0, so that a refused polygon that still made a group would raise the
    // count above 1, and the accepted one gets index 1.
    WaterBox(60, 60, 20, 20);
    Do("physics_particle_group_polygon");
    Do("physics_particle_group_add_point", {0, 0});
    Do("physics_particle_group_add_point", {10, 0});
    EXPECT_EQ(ErrorOf("physics_particle_group_end").rfind("count >= 3", 0), 0u);
    // The points are kept after the refusal, so this one makes three. All lie on y = 0, which
    // passes the count and fails on an area of 0.
    Do("physics_particle_group_add_point", {20, 0});
    EXPECT_EQ(ErrorOf("physics_particle_group_end").rfind("area > b2_epsilon", 0), 0u);
    EXPECT_EQ(System().AllGroups().size(), 1u);
    // With (20, 30) the outline is a triangle of 20 * 30 / 2 = 300 square pixels, 3 square metres,
    // and it is taken even though (10, 0) lies on one of its edges.
    Do("physics_particle_group_add_point", {20, 30});
    EXPECT_EQ(Call("physics_particle_group_end"), 1);

    RValue list = CallBuiltin("ds_list_create", {});
    // Five values are two whole points and a lone 7, which does not count as a third point.
    for (double v : {40.0, 40.0, 80.0, 80.0, 7.0}) {
        RValue result = CallBuiltin("ds_list_add", {list, Reals({v})[0]});
        RValue_Free(&result);
    }
    const int32_t before = System().Count();
    EXPECT_EQ(ErrorOf("physics_particle_delete_region_poly", {list.real}).rfind("count >= 3", 0), 0u);
    // Deletes show only after a solve, so the count proves nothing until a frame has run.
    Frame();
    EXPECT_EQ(System().Count(), before);
    EXPECT_EQ(ErrorOf("physics_particle_delete_region_poly", {list.real + 100}), "Data structure with index does not exist.");
    RValue gone = CallBuiltin("ds_list_destroy", {list});
    RValue_Free(&gone);

    EXPECT_EQ(ErrorOf("physics_particle_get_data", {-1, 2}), "Illegal Buffer Index");
    EXPECT_EQ(ErrorOf("physics_particle_set_radius", {0}).rfind("physics_particle_set_radius() ", 0), 0u);
    EXPECT_EQ(ErrorOf("physics_particle_set_density", {-1}).rfind("physics_particle_set_density() ", 0), 0u);
    // Still the default, so the refused radius of 0 was not stored.
    EXPECT_FLOAT_EQ(Call("physics_particle_get_radius"), 5);
}

// A static open box (floor at y 20 m, walls at x 0 and 20 m) made straight in the library world.
void OpenBox(b2World* world) {
    // The definition's default type is static. One shape object serves all three sides because
    // CreateFixture clones it. Y grows downwards: the floor's centre at 20.5 less its half height
    // of 0.5 puts its top at 20, and the walls reach from y 4 to 20.
    b2BodyDef definition;
    b2Body* box = world->CreateBody(&definition);
    b2PolygonShape side;
    side.SetAsBox(10.0f, 0.5f, b2Vec2(10.0f, 20.5f), 0.0f);
    box->CreateFixture(&side, 0.0f)->GetUserData().pointer = ~uintptr_t{0};
    side.SetAsBox(0.5f, 8.0f, b2Vec2(-0.5f, 12.0f), 0.0f);
    box->CreateFixture(&side, 0.0f)->GetUserData().pointer = ~uintptr_t{0};
    side.SetAsBox(0.5f, 8.0f, b2Vec2(20.5f, 12.0f), 0.0f);
    box->CreateFixture(&side, 0.0f)->GetUserData().pointer = ~uintptr_t{0};
}

// Positions in metres with y growing downwards, so lowest is the smallest y, the top of the water,
// and highest is the particle nearest the floor.
struct Spread {
    float lowest, highest, meanSpeed;
    bool inside;
};

// Goes over the particles once. With none it returns the starting values: the two extremes crossed
// over, speed 0 and inside true.
Spread Measure(ParticleSystem& system) {
    Spread s{b2_maxFloat, -b2_maxFloat, 0.0f, true};
    for (int32_t i = 0; i < system.Count(); ++i) {
        const b2Vec2 p = system.Positions()[i];
        s.lowest = std::min(s.lowest, p.y);
        s.highest = std::max(s.highest, p.y);
        // Each speed is divided by the count before it is added, so the sum is already the mean.
        s.meanSpeed += system.Velocities()[i].Length() / float(system.Count());
        // There is no limit at the open top: a particle thrown above the walls still counts as
        // inside while its x lies between them.
        s.inside = s.inside && p.x > 0.0f && p.x < 20.0f && p.y < 20.0f;
    }
    return s;
}

// Water dropped 2 m into an open box settles into a layer on its floor, none lost and none through the
// walls; a box dropped on it rests higher than on the bare floor, held up by the water's pressure.
TEST_F(PhysicsParticlesTest, WaterSettlesInAnOpenBoxAndHoldsUpABody) {
    OpenBox(World()->m_world);
    // In metres the block reaches from x 2 to 18 and from y 14 to 18, clear of both walls and 2 m
    // above the floor.
    const double group = WaterBox(100, 160, 80, 20);
    const int32_t count = System().Count();
    ASSERT_GT(count, 100);
    const Spread start = Measure(System());
    // 300 frames are five seconds.
    for (int frame = 0; frame < 300; ++frame) Frame();
    const Spread settled = Measure(System());
    EXPECT_EQ(System().Count(), count);
    EXPECT_TRUE(settled.inside);
    EXPECT_LT(settled.highest - settled.lowest, start.highest - start.lowest);
    // A block 16 m by 4 m spread over the 20 m floor would be about 3.2 m deep, with its surface
    // near y 16.8, well below the limit of 15.
    EXPECT_GT(settled.lowest, 15.0f) << "on the floor, not in the air";
    EXPECT_LT(settled.meanSpeed, 1.0f);
    EXPECT_EQ(Call("physics_particle_group_count", {group}), count);

    // The same body on the water and on a bare floor of the same box.
    auto drop = [&](b2World* world) {
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        definition.position.Set(10.0f, 8.0f);
        b2Body* body = world->CreateBody(&definition);
        b2PolygonShape shape;
        shape.SetAsBox(1.0f, 1.0f);
        body->CreateFixture(&shape, 0.5f)->GetUserData().pointer = ~uintptr_t{0};
        return body;
    };
    const b2Body* floating = drop(World()->m_world);
    for (int frame = 0; frame < 300; ++frame) Frame();
    // A second world at the same scale, without particles, so that the water is the only
    // difference between the two drops. Frame would step the fixture's world, so this one is
    // stepped directly.
    CPhysicsWorld bare(0.1f, 60);
    OpenBox(bare.m_world);
    const b2Body* resting = drop(bare.m_world);
    for (int frame = 0; frame < 300; ++frame) bare.Step(60, false);
    // On the bare floor the body's centre rests near y 19, its half height above 20. A smaller y
    // is higher, so the water has to hold it up by more than 1 m.
    EXPECT_LT(floating->GetPosition().y, resting->GetPosition().y - 1.0f);
    EXPECT_TRUE(Measure(System()).inside);
}

// Bodies destroyed and groups joined, deleted and made between solves, with every flag's pass
// running: nothing freed is read (the sanitizer builds check) and every group stays one run.
TEST_F(PhysicsParticlesTest, SolvesStayCleanAsBodiesGoAndGroupsJoinBetweenThem) {
    OpenBox(World()->m_world);
    // No flag, seven flags one at a time, and then a mix of five, giving groups 0 to 8 in that
    // order.
    const double flagSets[] = {0, 4, 8, 16, 32, 64, 128, 256, 8 | 16 | 32 | 128 | 256};
    for (int i = 0; i < 9; ++i) {
        // Group flags run through 0, 1 and 2. Centres are 20 pixels apart and radii are 8, so
        // neighbouring circles start with 4 pixels between them, and their starting velocity and
        // spin set them moving.
        Do("physics_particle_group_begin", {flagSets[i], double(i % 3), 20.0 + 20 * i, 60, 10, 5, 0, 30, 0x00FF00, 1, 1, 0});
        Do("physics_particle_group_circle", {8});
        Call("physics_particle_group_end");
    }
    std::vector<b2Body*> bodies;
    for (int i = 0; i < 6; ++i) {
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        // The bodies start at y 4 m, above the groups at y 6 m, and fall onto them.
        definition.position.Set(2.0f + 3.0f * i, 4.0f);
        b2Body* body = World()->m_world->CreateBody(&definition);
        b2PolygonShape shape;
        shape.SetAsBox(0.6f, 0.6f);
        body->CreateFixture(&shape, 1.0f)->GetUserData().pointer = ~uintptr_t{0};
        bodies.push_back(body);
    }
    for (int frame = 0; frame < 120; ++frame) {
        Frame();
        // True at frames 5, 25, 45, 65, 85 and 105, once for each of the six bodies. Each goes
        // right after a solve, so whatever that solve noted about the body is out of date when the
        // next begins.
        if (frame % 20 == 5 && !bodies.empty()) {
            World()->m_world->DestroyBody(bodies.back());
            bodies.pop_back();
        }
        if (frame == 30) Do("physics_particle_group_join", {0, 4});
        // Here the group that stays was made after the one it takes in, the reverse of the join at
        // frame 30.
        if (frame == 40) Do("physics_particle_group_join", {8, 1});
        if (frame == 50) Do("physics_particle_group_delete", {3});
        if (frame == 60) Do("physics_particle_delete_region_box", {100, 150, 40, 40});
        // A particle outside any group, flagged for removal from the start; it has to be gone by
        // the checks at the end.
        if (frame == 70) Call("physics_particle_create", {2, 50, 50, 0, 0, 0, 1, 0});
    }
    const int32_t count = System().Count();
    int32_t grouped = 0;
    for (const ParticleGroup* group : System().AllGroups()) {
        grouped += group->Count();
        for (int32_t i = group->BufferIndex(); i < group->BufferIndex() + group->Count(); ++i)
            EXPECT_EQ(System().Groups()[i], group);
    }
    // Particles may exist outside groups, so the groups' total is only bounded by the count.
    EXPECT_LE(grouped, count);
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_TRUE(std::isfinite(System().Positions()[i].x) && std::isfinite(System().Positions()[i].y)) << i;
        // The last removal is asked for at frame 70 and many solves follow, so no particle may
        // still carry the mark.
        EXPECT_EQ(System().Flags()[i] & kParticleZombie, 0u);
    }
    // Slot 4 was emptied by the join and slot 3 by the delete. No group is made afterwards, so
    // nothing can have taken them again.
    EXPECT_EQ(World()->m_particles.GroupAt(4), nullptr);
    EXPECT_EQ(World()->m_particles.GroupAt(3), nullptr);
}

// Without a world every particle built-in says so in its own words, and the numbered ones answer -1.
TEST(PhysicsParticlesNoWorld, EveryBuiltinReportsItsOwnNoWorldText) {
    // A plain instance room instead of the physics fixture, so the built-ins find no world.
    InstanceFixture room;
    RegisterParticleFamilies();
    // The text is the name the message opens with. It differs from the built-in's own name in six
    // rows: physics_particle_get_data reports physics_particle_data, and the five getters of
    // settings drop their get_ as well. The last field marks those that answer -1.
    const struct {
        const char* name;
        const char* text;
        int arguments;
        bool answers;
    } cases[] = {
        {"physics_particle_create", "physics_particle_create", 8, true},
        {"physics_particle_delete", "physics_particle_delete", 1, false},
        {"physics_particle_delete_region_circle", "physics_particle_delete_region_circle", 3, false},
        {"physics_particle_delete_region_box", "physics_particle_delete_region_box", 4, false},
        {"physics_particle_delete_region_poly", "physics_particle_delete_region_poly", 1, false},
        {"physics_particle_set_flags", "physics_particle_set_flags", 2, false},
        {"physics_particle_set_category_flags", "physics_particle_set_category_flags", 2, false},
        {"physics_particle_count", "physics_particle_count", 0, true},
        {"physics_particle_get_data", "physics_particle_data", 2, false},
        {"physics_particle_get_data_particle", "physics_particle_get_data_particle", 3, false},
        {"physics_particle_group_begin", "physics_particle_group_begin", 12, false},
        {"physics_particle_group_circle", "physics_particle_group_circle", 2, false},
        {"physics_particle_group_box", "physics_particle_group_box", 3, false},
        {"physics_particle_group_polygon", "physics_particle_group_polygon", 1, false},
        {"physics_particle_group_add_point", "physics_particle_group_add_point", 3, false},
        {"physics_particle_group_end", "physics_particle_group_end", 0, true},
        {"physics_particle_group_join", "physics_particle_group_join", 2, false},
        {"physics_particle_group_delete", "physics_particle_group_delete", 1, false},
        {"physics_particle_group_count", "physics_particle_group_count", 1, true},
        {"physics_particle_group_get_data", "physics_particle_group_get_data", 3, false},
        {"physics_particle_group_get_mass", "physics_particle_group_get_mass", 1, true},
        {"physics_particle_group_get_inertia", "physics_particle_group_get_inertia", 1, true},
        {"physics_particle_group_get_centre_x", "physics_particle_group_get_centre_x", 1, true},
        {"physics_particle_group_get_centre_y", "physics_particle_group_get_centre_y", 1, true},
        {"physics_particle_group_get_vel_x", "physics_particle_group_get_vel_x", 1, true},
        {"physics_particle_group_get_vel_y", "physics_particle_group_get_vel_y", 1, true},
        {"physics_particle_group_get_ang_vel", "physics_particle_group_get_ang_vel", 1, true},
        {"physics_particle_group_get_x", "physics_particle_group_get_x", 1, true},
        {"physics_particle_group_get_y", "physics_particle_group_get_y", 1, true},
        {"physics_particle_group_get_angle", "physics_particle_group_get_angle", 1, true},
        {"physics_particle_set_group_flags", "physics_particle_set_group_flags", 2, false},
        {"physics_particle_get_group_flags", "physics_particle_get_group_flags", 1, true},
        {"physics_particle_get_max_count", "physics_particle_max_count", 0, true},
        {"physics_particle_get_radius", "physics_particle_radius", 0, true},
        {"physics_particle_get_density", "physics_particle_density", 0, true},
        {"physics_particle_get_damping", "physics_particle_damping", 0, true},
        {"physics_particle_get_gravity_scale", "physics_particle_gravity_scale", 0, true},
        {"physics_particle_set_max_count", "physics_particle_set_max_count", 1, false},
        {"physics_particle_set_radius", "physics_particle_set_radius", 1, false},
        {"physics_particle_set_density", "physics_particle_set_density", 1, false},
        {"physics_particle_set_damping", "physics_particle_set_damping", 1, false},
        {"physics_particle_set_gravity_scale", "physics_particle_set_gravity_scale", 1, false},
    };
    // The array takes its size from its rows, so a row lost or added by mistake is caught here.
    ASSERT_EQ(std::size(cases), 42u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RValue> args(c.arguments);
        // Zeros are enough, because the missing world is expected to be reported whatever the
        // arguments hold.
        for (RValue& arg : args) RValue_SetReal(&arg, 0);
        const std::string error = CallBuiltinError(c.name, args);
        EXPECT_EQ(error.substr(0, error.find('\n')),
                  std::string(c.text) + "() The current room does not have a physics world representation");
        if (c.answers) {
            // The first call gave the error text and this second one gives the answer; it raises
            // the error again, so the scope captures it.
            ErrorCaptureScope captured;
            EXPECT_EQ(CallBuiltinReal(c.name, args), -1);
        }
    }
}

} // namespace
