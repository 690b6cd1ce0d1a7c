#pragma once

#include <box2d/b2_math.h>

#include <cstdint>
#include <vector>

class b2Body;
class b2Fixture;
class b2Shape;
class b2World;
class ParticleSystem;

// A world's liquid-like particles: per-particle flags, positions and velocities in metres, colours
// and a category, in arrays side by side, addressed by index 0 to count - 1. Indexes move down when
// destroyed particles (zombies) are compacted away at the start of the next solve. Groups own a
// contiguous run of indexes. The solve (particle_solve.cpp) runs after each library step with the
// same step length.

// The flag words scripts pass, bit for bit.
enum ParticleFlag : uint32_t {
    kParticleWater = 0,
    kParticleZombie = 1u << 1,
    kParticleWall = 1u << 2,
    kParticleSpring = 1u << 3,
    kParticleElastic = 1u << 4,
    kParticleViscous = 1u << 5,
    kParticlePowder = 1u << 6,
    kParticleTensile = 1u << 7,
    kParticleColourMixing = 1u << 8,
    kParticleDestructionListener = 1u << 9,
};
enum ParticleGroupFlag : uint32_t {
    kParticleGroupSolid = 1u << 0,
    kParticleGroupRigid = 1u << 1,
};

struct ParticleColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct ParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0.0f, 0.0f};
    b2Vec2 velocity{0.0f, 0.0f};
    ParticleColour colour;
    int32_t category = 0;
};

// A group fills its shape (in the group's own frame) with particles on a grid of the particle
// stride, placed by the position and angle, moving with the linear velocity plus the angular one
// about the position. No shape makes an empty group.
struct ParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    ParticleColour colour;
    float strength = 1.0f;
    const b2Shape* shape = nullptr;
    bool destroyAutomatically = true;
    int32_t category = 0;
};

class ParticleGroup {
public:
    int32_t BufferIndex() const { return m_first; }
    int32_t Count() const { return m_last - m_first; }
    uint32_t GroupFlags() const { return m_groupFlags; }
    // A group made solid later has its depths worked out at the next solve.
    void SetGroupFlags(uint32_t flags) {
        m_groupFlags = flags;
        m_depthStale = true;
    }
    // Over the group's particles as they stand: total mass, rotational inertia about the centre of
    // mass, that centre, the mean velocity and the angular velocity about the centre.
    float Mass() const;
    float Inertia() const;
    b2Vec2 Center() const;
    b2Vec2 LinearVelocity() const;
    float AngularVelocity() const;
    // Where the group was placed; only a rigid group's moves with it.
    b2Vec2 Position() const { return m_transform.p; }
    float Angle() const { return m_transform.q.GetAngle(); }

private:
    friend class ParticleSystem;
    struct Statistics {
        float mass = 0.0f;
        float inertia = 0.0f;
        b2Vec2 center{0.0f, 0.0f};
        b2Vec2 linearVelocity{0.0f, 0.0f};
        float angularVelocity = 0.0f;
    };
    Statistics Compute() const;

    ParticleSystem* m_system = nullptr;
    int32_t m_first = 0;
    int32_t m_last = 0;
    uint32_t m_groupFlags = 0;
    float m_strength = 1.0f;
    b2Transform m_transform;
    bool m_destroyAutomatically = true;
    bool m_depthStale = true;
};

class ParticleSystem {
public:
    // The strengths of the solver's passes: fractions of what would settle a contact in one step.
    static constexpr float kPressureStrength = 0.05f;
    static constexpr float kDampingStrength = 1.0f;
    static constexpr float kElasticStrength = 0.25f;
    static constexpr float kSpringStrength = 0.25f;
    static constexpr float kViscousStrength = 0.25f;
    static constexpr float kSurfaceTensionPressure = 0.1f;
    static constexpr float kSurfaceTensionNormal = 0.2f;
    static constexpr float kPowderStrength = 0.5f;
    static constexpr float kEjectionStrength = 0.5f;
    static constexpr float kColourMixingStrength = 0.5f;
    // Grid spacing of a group's particles, as a fraction of the diameter.
    static constexpr float kStride = 0.75f;
    // At most this many grid points are tried for one group: a shape past it is refused.
    static constexpr int64_t kMostGridPoints = int64_t{1} << 24;
    // How many particles a system holds while no maximum is set, and the most a maximum may be (a
    // hundred thousand water particles settled in a box took 35 MB and 8 ms a frame here; ten times
    // as many, set on purpose, take ten times that).
    static constexpr int32_t kDefaultMaxCount = 100000;
    static constexpr int32_t kMostMaxCount = 1000000;

    explicit ParticleSystem(b2World* world);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Told before a group is freed (it emptied, was joined into another or the system ends), so
    // that nothing outside keeps its address.
    using GroupGone = void (*)(void* context, const ParticleGroup* group);
    void SetGroupGone(GroupGone gone, void* context) {
        m_groupGone = gone;
        m_groupGoneContext = context;
    }
    // Told of each particle carrying the destruction-listener flag as it leaves: at the solve that
    // takes the zombies away, before the rest move down, with the index it has until then (its
    // data is still there to read). The listener must not make or destroy particles.
    using ParticleGone = void (*)(void* context, const ParticleSystem* system, int32_t index);
    void SetParticleGone(ParticleGone gone, void* context) {
        m_particleGone = gone;
        m_particleGoneContext = context;
    }

    // The new particle's index, or -1 when the maximum count is reached.
    int32_t CreateParticle(const ParticleDef& def);
    // The new group (possibly empty; cut short where the system is full), or null when its grid
    // would exceed kMostGridPoints or a number in the definition is not finite.
    ParticleGroup* CreateParticleGroup(const ParticleGroupDef& def);
    // How many particles that group would hold, or -1 when it would be refused.
    int64_t CountGroupParticles(const ParticleGroupDef& def) const;
    // The particle becomes a zombie; an index outside 0 to count - 1 does nothing.
    void DestroyParticle(int32_t index);
    // Every particle inside the shape at the transform becomes a zombie; how many.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform);
    void DestroyParticlesInGroup(ParticleGroup* group);
    // B's particles move right behind A's and join A; B is freed. Where the two meet, springs join
    // spring particles and triangles elastic ones (particle_seam.cpp), at the shape they now have.
    void JoinParticleGroups(ParticleGroup* a, ParticleGroup* b);

    // Where the bodies that can move stand before the library steps, so that the solve after the
    // step moves the particles they touch along with them (particle_contacts.cpp). Nothing without
    // particles. A solve without it takes the bodies as standing still.
    void BeforeStep();
    // One solve of `dt` seconds (particle_solve.cpp).
    void Solve(float dt);

    int32_t Count() const { return m_count; }
    // The maximum a game set, 0 for none; the system then holds at most kDefaultMaxCount.
    int32_t MaxCount() const { return m_maxCount; }
    void SetMaxCount(int32_t count) { m_maxCount = count; }
    int32_t Capacity() const { return m_maxCount > 0 ? m_maxCount : m_maxCount == 0 ? kDefaultMaxCount : 0; }
    float Radius() const { return m_diameter * 0.5f; }
    void SetRadius(float radius);
    float Density() const { return m_density; }
    void SetDensity(float density) { m_density = density; }
    float Damping() const { return m_damping; }
    void SetDamping(float damping) { m_damping = damping; }
    float GravityScale() const { return m_gravityScale; }
    void SetGravityScale(float scale) { m_gravityScale = scale; }
    float ParticleMass() const;
    float ParticleInvMass() const;

    // The arrays, each `Count()` long.
    uint32_t* Flags() { return m_flags.data(); }
    const b2Vec2* Positions() const { return m_positions.data(); }
    b2Vec2* Velocities() { return m_velocities.data(); }
    const b2Vec2* Velocities() const { return m_velocities.data(); }
    const ParticleColour* Colours() const { return m_colours.data(); }
    const int32_t* Categories() const { return m_categories.data(); }
    ParticleGroup* const* Groups() const { return m_groupOf.data(); }
    const std::vector<ParticleGroup*>& AllGroups() const { return m_groups; }

private:
    friend class ParticleGroup;
    struct Contact {
        int32_t a, b;
        float weight;
        b2Vec2 normal; // unit, from a to b
    };
    // Both particles' flags: the passes that need them look them up.
    uint32_t FlagsOf(const Contact& contact) const { return m_flags[contact.a] | m_flags[contact.b]; }
    struct BodyContact {
        int32_t index;
        b2Body* body;
        float weight;
        b2Vec2 normal; // unit, from the particle into the fixture
        float mass;    // the reduced mass of the particle and the body at the point
    };
    struct Pair {
        int32_t a, b;
        uint32_t flags;
        float strength, distance;
    };
    struct Triad {
        int32_t a, b, c;
        uint32_t flags;
        float strength;
        b2Vec2 pa, pb, pc; // rest shape about its centre
    };
    struct Proxy {
        uint64_t tag; // grid row in the high word, column in the low
        int32_t index;
        bool operator<(const Proxy& other) const { return tag < other.tag; }
    };

    void Grow(int32_t count);
    void Resize(int32_t count);
    // Each grid point of a group's shape in the group's own frame, row by row: visit(column, row,
    // point) answers false to stop. False when the group is refused (see CreateParticleGroup).
    template <typename Visit>
    bool ForEachGridPoint(const ParticleGroupDef& def, Visit visit) const;
    // Triangles across the seam of a join: [first, mid) is A, [mid, last) is B (particle_seam.cpp).
    void MakeSeamTriads(int32_t first, int32_t mid, int32_t last, float strength);
    // A triangle of three particles at their present places, about its centre.
    void AddTriad(int32_t a, int32_t b, int32_t c, uint32_t flags, float strength);
    // Where a body stood before the step, when BeforeStep noted it.
    const b2Transform* TransformBefore(const b2Body* body) const;
    // The motion through the step that carries a particle along with a fixture of that shape on
    // that body; false when it stood still (or was not noted).
    bool Carry(const b2Body* body, const b2Shape* shape, b2Transform* carry) const;
    // The particles whose path this step enters the fixture's child meet it there (starting where
    // `carry` takes them, when carried).
    template <bool Carried>
    void CollideWith(b2Fixture* fixture, int32_t child, const b2Transform& carry, float dt);
    // Moves [mid, end) in front of [start, mid) in every array, keeping what refers to indexes.
    void RotateBuffer(int32_t start, int32_t mid, int32_t end);
    void DestroyGroup(ParticleGroup* group);
    // Springs between the particles of [first, last) in contact with those of [from, last), at
    // their present distance (contacts must be current).
    void MakePairs(int32_t first, int32_t from, int32_t last, float strength);
    // Freed when emptied and meant to be; each is told first.
    void DestroyEmptyGroups();
    // How far inside its group each particle of a solid group lies (contacts must be current).
    void ComputeDepth(ParticleGroup* group);

    // particle_contacts.cpp
    uint64_t TagOf(const b2Vec2& p) const;
    void UpdateProxies();
    void UpdateContacts();
    void UpdateBodyContacts();
    void ComputeWeights();
    template <typename Visit>
    void ForEachIn(const b2Vec2& lower, const b2Vec2& upper, Visit visit) const;

    // particle_solve.cpp
    void SolveZombie();
    void SolveCollision(float dt);
    void SolveRigid(float dt);
    void SolveViscous();
    void SolvePowder(float dt);
    void SolveTensile(float dt);
    void SolveElastic(float dt);
    void SolveSpring(float dt);
    void SolveSolid(float dt);
    void SolveColourMixing();
    void SolvePressure(float dt);
    void SolveDamping();

    b2World* m_world;
    int32_t m_count = 0;
    int32_t m_maxCount = 0;
    float m_diameter = 1.0f;
    float m_density = 1.0f;
    float m_damping = 1.0f;
    float m_gravityScale = 1.0f;
    uint32_t m_allFlags = 0;
    uint32_t m_allGroupFlags = 0;

    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_positions;
    std::vector<b2Vec2> m_velocities;
    std::vector<ParticleColour> m_colours;
    std::vector<int32_t> m_categories;
    std::vector<ParticleGroup*> m_groupOf;
    std::vector<float> m_weights;
    std::vector<float> m_accumulation;
    std::vector<b2Vec2> m_accumulation2;
    std::vector<float> m_depth;

    std::vector<Proxy> m_proxies;
    std::vector<Proxy> m_sortedProxies;
    std::vector<uint32_t> m_cellKeys;
    std::vector<int32_t> m_cellStarts;
    // The proxies still sort the particles as they stand: a solve leaves them so (positions do not
    // change after its last sort), and making, removing, moving or resizing particles does not.
    bool m_proxiesValid = false;
    std::vector<Contact> m_contacts;
    std::vector<BodyContact> m_bodyContacts;
    std::vector<Pair> m_pairs;
    std::vector<Triad> m_triads;
    std::vector<ParticleGroup*> m_groups;

    // The moving bodies' transforms before the step, by body address.
    struct BodyBefore {
        const b2Body* body;
        b2Transform transform;
        bool operator<(const BodyBefore& other) const { return body < other.body; }
    };
    std::vector<BodyBefore> m_bodiesBefore;

    GroupGone m_groupGone = nullptr;
    void* m_groupGoneContext = nullptr;
    ParticleGone m_particleGone = nullptr;
    void* m_particleGoneContext = nullptr;
};
