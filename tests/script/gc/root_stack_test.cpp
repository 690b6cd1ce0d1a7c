/*
 * Exercises the root stack: pushes, pops that stop at empty, and a scope object that takes its
 * root off again when it ends.
 */
#include <gtest/gtest.h>

#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"

namespace {

TEST(RootStack, PushPopAndTop) {
    // Roots left by earlier tests would upset the counts, so start from empty.
    GC_PopRoots(GC_RootCount());
    EXPECT_EQ(GC_GetTopRoot(), nullptr);
    CVObjectBase* a = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    CVObjectBase* b = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    GC_PushRoot(a);
    GC_PopRoots(5);
    EXPECT_EQ(GC_RootCount(), 0) << "never below empty";
    EXPECT_EQ(GC_GetTopRoot(), nullptr);

    for (int i = 0; i < 100; ++i) GC_PushRoot(i % 2 == 0 ? a : b);
    EXPECT_EQ(GC_RootCount(), 100);
    // The last push had i = 99, which is odd, so b is on top with a beneath it.
    EXPECT_EQ(GC_GetTopRoot(), b);
    GC_PopRoots(1);
    EXPECT_EQ(GC_GetTopRoot(), a);
    GC_PopRoots(0);
    GC_PopRoots(-3);
    EXPECT_EQ(GC_RootCount(), 99);
    GC_PopRoots(99);
    {
        GCRootScope scope(b);
        EXPECT_EQ(GC_GetTopRoot(), b);
    }
    EXPECT_EQ(GC_RootCount(), 0);
}

} // namespace
