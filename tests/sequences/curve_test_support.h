#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "script/builtin_variables.h"
#include "script/gc/collector.h"
#include "script/ref_array.h"
#include "script/ref_string.h"
#include "script/variable_access.h"
#include "script/variable_names.h"
#include "sequences/anim_curve.h"
#include "sequences/sequence_lifetime.h"
#include "sequences/sequence_property_rules.h"
#include "support/gc_checks.h"

// Curves made the way the loader and scripts make them, for the suite's tests.

struct TestPoint {
    float x, value;
    float inX = 0, inY = 0, outX = 0, outY = 0;
};

inline int32_t CurveTestMemberId(const char* name) {
    const int32_t id = BuiltinVariable_Find(name);
    return id >= 0 ? id : Variable_FindOrAddName(name);
}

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

// A member of an object read and written as script code does, through its native properties.
inline RValue ReadMember(CVObjectBase* object, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    RValue_InitUndefined(&out);
    Variable_GetOnObject(object, CurveTestMemberId(name), index, &out, false, false);
    return out;
}

inline void WriteMember(CVObjectBase* object, const char* name, const RValue& value, int32_t index = ARRAY_INDEX_NONE) {
    RValue copy = value;
    object->SetVariable(CurveTestMemberId(name), index, &copy);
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
