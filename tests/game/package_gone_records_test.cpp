#include <gtest/gtest.h>

#include "assets/skeleton/sk_runtime.h"
#include "draw/particles/particles.h"
#include "game/lifecycle.h"
#include "script/calls/access_state.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/structs/method_values.h"
#include "script/structs/prototypes.h"
#include "script/values/ref_array.h"

namespace {

// What the script runtime's access record and prototype record hold is the game's: the lifecycle
// table's package-gone walk leaves both as a new package finds them, the prototypes of the native
// classes forgotten where those classes keep them.
TEST(PackageGoneRecords, TheAccessRecordAndThePrototypesStartAgain) {
    Array_SetCopyOnWrite(true);
    g_Access.CurrentArrayOwner = 42;
    g_Access.ArrayIndexError = ArrayIndexErrorRecord{1, 7, 3};
    g_Access.VariableNotFound = 1;
    Method_GetFunctionPrototype();
    Method_GetValuePrototype();
    PlainObject_GetRootPrototype();
    static CVObjectBase* classPrototype = nullptr;
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    SetupNativeClass(object, &classPrototype, "Native", "[[Native]]", nullptr, 0);
    ASSERT_NE(classPrototype, nullptr);
    ASSERT_NE(g_Prototypes.FunctionPrototype, nullptr);

    Lifecycle_PackageGone();

    EXPECT_FALSE(g_Access.ArrayCopyOnWrite);
    EXPECT_EQ(g_Access.CurrentArrayOwner, 0);
    EXPECT_EQ(g_Access.ArrayIndexError.set, 0);
    EXPECT_EQ(g_Access.VariableNotFound, 0);
    EXPECT_EQ(g_Prototypes.FunctionPrototype, nullptr);
    EXPECT_EQ(g_Prototypes.methodValue, nullptr);
    EXPECT_EQ(g_Prototypes.root, nullptr);
    EXPECT_EQ(g_Prototypes.nativeClassSlotCount, 0);
    EXPECT_EQ(classPrototype, nullptr) << "the native class makes its prototype again when next used";
}

// Particle types, systems and emitters are the game's, the effects' own among them: none is left
// for the next package, and the effects make theirs again.
TEST(PackageGoneRecords, ParticlesGoWithTheirPackage) {
    Particles_Reset();
    const int32_t system = ParticleSystem_Create(-1, false);
    const int32_t type = ParticleType_Create();
    ParticleEmitter_Create(system);
    Particles_Create(system, 0, 0, type, 5);
    Effect_Create(false, 12, 0, 0, 1, 0);
    ASSERT_EQ(ParticleSystem_Count(), 3);

    Lifecycle_PackageGone();

    EXPECT_EQ(ParticleSystem_Count(), 0);
    EXPECT_EQ(ParticleType_Count(), 0);
    EXPECT_EQ(ParticleEmitter_Count(), 0);
    EXPECT_FALSE(ParticleSystem_Exists(Particles_State().effectAbove));
    EXPECT_EQ(ParticleSystem_Create(-1, false), system) << "the freed slots are taken again";
    Effect_Create(false, 12, 0, 0, 1, 0);
    EXPECT_EQ(ParticleType_Count(), 35);
    Particles_Reset();
}

// The y-axis-down switch a package's skeleton draws turn on is back to y up for the next
// package; the page-texture and file hooks, installed once per pass, stay until the pass ends.
TEST(PackageGoneRecords, TheSkeletonRuntimeForgetsYDownAndKeepsItsHooksUntilShutDown) {
    const SkeletonRuntimeHooks saved = SkeletonRuntime().hooks;
    auto readFile = [](const char*, int32_t*) -> char* { return nullptr; };
    SkeletonRuntime().hooks.readFile = readFile;
    SkeletonRuntime_SetYDown(true);

    Lifecycle_PackageGone();

    EXPECT_FALSE(SkeletonRuntime_YDown());
    EXPECT_EQ(SkeletonRuntime().hooks.readFile, readFile);
    SkeletonRuntime_Reset();
    EXPECT_EQ(SkeletonRuntime().hooks.readFile, nullptr);
    SkeletonRuntime().hooks = saved;
}

} // namespace
