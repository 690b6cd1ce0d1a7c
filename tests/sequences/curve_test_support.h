#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "script/builtins/builtin_variables.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/playback/sequence_lifetime.h"
#include "sequences/sequence_property_rules.h"
#include "support/gc_checks.h"
#include "support/object_members.h"

// Curves made the way the loader and scripts make them, for the suite's tests.

struct TestPoint {
    float x, value;
    float inX = 0, inY = 0, outX = 0, outY = 0;
};

// A channel (of no curve) of that type and iteration count through the points, each point newly
// made and its stamp raised as the loader does.
inline CAnimCurveChannel* MakeChannel(int32_t type, int32_t iterations, std::initializer_list<TestPoint> points) {
    auto* channel = new CAnimCurveChannel();
    channel->m_type = type;
    channel->m_iterations = iterations;
    channel->SetChanged();
    for (const TestPoint& p : points) {
        auto* point = new CCurvePoint();
        point->m_posx = p.x;
        point->m_value = p.value;
        point->m_inHandleX = p.inX;
        point->m_inHandleY = p.inY;
        point->m_outHandleX = p.outX;
        point->m_outHandleY = p.outY;
        point->SetChanged();
        channel->m_points.push_back(point);
        GC_WriteBarrier(channel, point);
    }
    return channel;
}

// A number, an object and a new array of references to objects, as script values.
inline RValue Number(double value) {
    RValue v;
    RValue_InitUndefined(&v);
    RValue_SetReal(&v, value);
    return v;
}

// A new string value, which the caller lets go of.
inline RValue TextValue(const char* text) {
    RValue value;
    RValue_InitString(&value, text);
    return value;
}

inline RValue ObjectValue(CVObjectBase* object) {
    RValue v;
    RValue_InitUndefined(&v);
    RValue_SetObject(&v, object);
    return v;
}

inline RValue ArrayOf(std::initializer_list<CVObjectBase*> objects) {
    std::vector<CVObjectBase*> list(objects);
    RValue v;
    RValue_InitUndefined(&v);
    MakeObjectArray(&v, list.data(), static_cast<int32_t>(list.size()));
    return v;
}
// The suite's fixture: the game roots in place and the sequence tables empty before and after.
class SequenceTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestGameRoots();
        Sequence_FreeAll();
    }
    void TearDown() override { Sequence_FreeAll(); }
};

// Whether any object whose kind lies in [first, last] is still in the collector's object table.
inline bool AnyObjectOfKindsInTheTable(int32_t first, int32_t last) {
    for (int32_t slot = 0; slot < GC_GetTableCapacity(); ++slot) {
        const CVObjectBase* object = GC_GetTableObject(slot);
        if (object != nullptr && object->m_kind >= first && object->m_kind <= last) return true;
    }
    return false;
}
