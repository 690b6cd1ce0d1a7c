/*
 * Checks the default hooks that define, read and delete an object's own members by name. The
 * attributes in a member's flags decide whether it may be changed or deleted, and the object's
 * extensible flag decides whether a name may be added. Define and delete take a last argument that
 * selects how a refusal is reported: as 0 or a false answer, or else as a different result or an
 * exception.
 */
#include <gtest/gtest.h>

#include "script/errors/runtime_error.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/object_model.h"
#include "script/script_fixture.h"

namespace {

CVObjectBase* NewStruct() {
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    InitPlainObject(&object);
    return object;
}

RValue WithAttributes(RValue value, uint32_t attributes) {
    value.flags = attributes;
    return value;
}

TEST(ObjectModelHooks, DefineRespectsExtensibilityAndAttributes) {
    CVObjectBase* object = NewStruct();
    RValue one = WithAttributes(Number(1), 0); // not configurable, not writable
    // The result is 1 for an accepted definition, 0 for a refused one, and 2 for a refused one
    // when the last argument is true.
    EXPECT_EQ(JS_DefaultDefineOwnProperty(object, "fixed", &one, false), 1);
    RValue two = WithAttributes(Number(2), 0);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(object, "fixed", &two, false), 0);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(object, "fixed", &two, true), 2);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(object, "fixed", &one, false), 1) << "same value and attributes";
    RValue configurable = WithAttributes(Number(1), ATTR_CONFIGURABLE);
    // The value is the same 1 as before, so the refusal comes from the added configurable
    // attribute alone.
    EXPECT_EQ(JS_DefaultDefineOwnProperty(object, "fixed", &configurable, false), 0);
    EXPECT_EQ(object->FindMemberByName("fixed")->real, 1.0);

    object->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    RValue added = WithAttributes(Number(3), 7);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(object, "added", &added, false), 0);
    RValue undefined;
    RValue_InitUndefined(&undefined);
    // Adding a name needs an extensible object, so the flag is put back for this one call and
    // cleared again after it.
    object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    JS_DefaultDefineOwnProperty(object, "hole", &undefined, false);
    object->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    EXPECT_EQ(JS_DefaultDefineOwnProperty(object, "hole", &added, false), 0) << "an undefined member counts as absent";
}

TEST(ObjectModelHooks, GetOwnAndDelete) {
    CVObjectBase* object = NewStruct();
    object->SetMemberReal("gone", 4, ATTR_CONFIGURABLE | ATTR_WRITABLE);
    object->SetMemberReal("stays", 5, ATTR_WRITABLE);
    RValue out;
    JS_GetOwnProperty(object, &out, "gone");
    EXPECT_EQ(out.real, 4.0);
    EXPECT_EQ(out.flags, ATTR_CONFIGURABLE | ATTR_WRITABLE);
    // The miss overwrites out, which still held 4 from the read before, so a caller can tell
    // absence by the kind.
    JS_GetOwnProperty(object, &out, "toString");
    EXPECT_EQ(out.kind, KIND_UNSET) << "own members only";

    RValue answer;
    RValue_InitUndefined(&answer);
    JS_DefaultDelete(object, &answer, "gone", true);
    EXPECT_EQ(answer.kind, KIND_BOOL);
    EXPECT_EQ(answer.real, 1.0);
    EXPECT_FALSE(object->HasMember("gone"));
    // This member lacks ATTR_CONFIGURABLE, so both deletes are refused, and it is still there
    // after the exception.
    JS_DefaultDelete(object, &answer, "stays", false);
    EXPECT_EQ(answer.real, 0.0);
    EXPECT_THROW(JS_DefaultDelete(object, &answer, "stays", true), CVVTLException);
    EXPECT_TRUE(object->HasMember("stays"));
}

} // namespace
