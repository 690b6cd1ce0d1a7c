#pragma once

#include <cstdint>

#include "script/value.h"

class CVObjectBase;

// Variables by name: on the global object (variable_global_*), and on an instance or a struct
// (variable_instance_* and variable_struct_*, one routine under both names). The target argument
// is an object value, or a number read as an instance selector or id whose first instance is the
// target. Readers look names up without adding them (a name never used reads as absent); writers
// add them, and refuse internal names that start with "@@".
//
// Ids of the built-in variable table up to the instance variable count go through the general
// variable path (an instance's getters and setters); other ids are the target's own member slots,
// for reads then its prototype's.

void F_VariableGlobalExists(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                            RValue* arguments);
void F_VariableGlobalGet(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                         RValue* arguments);
void F_VariableGlobalSet(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                         RValue* arguments);
void F_VariableInstanceExists(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                              RValue* arguments);
void F_VariableInstanceGet(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                           RValue* arguments);
void F_VariableInstanceSet(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                           RValue* arguments);
// The write of variable_struct_set; the result is a copy of the value written.
void F_VariableStructSetPre(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                            RValue* arguments);
// The same write; the result is a copy of the member's value before it.
void F_VariableStructSetPost(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                             RValue* arguments);
// A new array of the names in the target's member map, in map order; empty without one.
void F_VariableInstanceGetNames(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                                RValue* arguments);
// -1 without a target, 0 without a member map, else the map's entry count.
void F_VariableInstanceNamesCount(RValue* result, CVObjectBase* self, CVObjectBase* other,
                                  int32_t argumentCount, RValue* arguments);
// Takes the member out of the target's member map; nothing when it is not there.
void F_VariableStructRemove(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                            RValue* arguments);
