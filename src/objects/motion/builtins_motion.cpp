/*
 * Each built-in here unpacks its script arguments, hands them to one motion or collision command
 * with self as the subject, and turns the answer into a script number. Tests and distances write
 * result; the moves and motion changes leave it untouched. The commands receive self as it came,
 * since no built-in here checks that it is an instance.
 */
#include "objects/motion/builtins_motion.h"

#include "objects/collision/collision_queries.h"
#include "objects/instances/instance.h"
#include "objects/motion/motion_commands.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/instance_selector.h"

namespace {

void SetMotionTruth(RValue* result, bool truth) { RValue_SetReal(result, truth ? 1.0 : 0.0); }

// The id standing for self or other when that is an instance; any other target as given.
int32_t ResolveSelfOrOther(int32_t target, CVObjectBase* self, CVObjectBase* other) {
    // Any other target leaves named null and falls through unchanged. So does a self or other that
    // is not an instance, as it has no id to give.
    CVObjectBase* named = target == SELECTOR_SELF ? self : (target == SELECTOR_OTHER ? other : nullptr);
    if (named != nullptr && named->m_kind == OBJECT_KIND_INSTANCE) return static_cast<CInstance*>(named)->i_id;
    return target;
}

} // namespace

BUILTIN(F_MoveRandom, 2) { Command_MoveRandom(self, ArgGetInt32(args, 0), ArgGetInt32(args, 1)); }

BUILTIN(F_PlaceFree, 2) { SetMotionTruth(result, Command_PlaceFree(self, ArgGetFloat(args, 0), ArgGetFloat(args, 1))); }

// An object to keep clear of only when a third argument is passed; otherwise every instance.
BUILTIN(F_PlaceEmpty, 2) {
    const float x = ArgGetFloat(args, 0), y = ArgGetFloat(args, 1);
    // Two arguments are the declared minimum, so args[2] may be read only once argc shows it was
    // passed.
    const int32_t target = argc == 3 ? ArgGetInt32(args, 2) : SELECTOR_ALL;
    SetMotionTruth(result, Command_PlaceEmpty(self, x, y, target));
}

BUILTIN(F_PlaceMeeting, 3) {
    const float x = ArgGetFloat(args, 0), y = ArgGetFloat(args, 1);
    // Resolving comes first so that the query gets a plain id: with other being instance 100005,
    // SELECTOR_OTHER becomes 100005. A target of noone is then answered 0 without a query.
    const int32_t target = ResolveSelfOrOther(ArgGetInt32(args, 2), self, other);
    if (target == SELECTOR_NOONE) return SetMotionTruth(result, false);
    SetMotionTruth(result, Command_PlaceMeeting(self, target, x, y));
}

// Both values are read as doubles here, while F_MoveSnap reads its pair as floats.
BUILTIN(F_PlaceSnapped, 2) { SetMotionTruth(result, Command_PlaceSnapped(self, ArgGetReal(args, 0), ArgGetReal(args, 1))); }

BUILTIN(F_MoveSnap, 2) { Command_MoveSnap(self, ArgGetFloat(args, 0), ArgGetFloat(args, 1)); }

BUILTIN(F_MoveTowardsPoint, 3) {
    Command_MoveTowardsPoint(self, ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetFloat(args, 2));
}

BUILTIN(F_MoveContactSolid, 2) {
    Command_MoveContact(self, ArgGetFloat(args, 0), ArgGetFloat(args, 1), MoveAgainst::Solid);
}

BUILTIN(F_MoveContactAll, 2) { Command_MoveContact(self, ArgGetFloat(args, 0), ArgGetFloat(args, 1), MoveAgainst::All); }

BUILTIN(F_MoveOutsideSolid, 2) {
    Command_MoveOutside(self, ArgGetFloat(args, 0), ArgGetFloat(args, 1), MoveAgainst::Solid);
}

BUILTIN(F_MoveOutsideAll, 2) { Command_MoveOutside(self, ArgGetFloat(args, 0), ArgGetFloat(args, 1), MoveAgainst::All); }

BUILTIN(F_MoveBounceSolid, 1) { Command_MoveBounce(self, ArgGetBool(args, 0), MoveAgainst::Solid); }

BUILTIN(F_MoveBounceAll, 1) { Command_MoveBounce(self, ArgGetBool(args, 0), MoveAgainst::All); }

BUILTIN(F_MoveWrap, 3) { Command_MoveWrap(self, ArgGetBool(args, 0), ArgGetBool(args, 1), ArgGetFloat(args, 2)); }

// The first argument keeps double precision and the second is narrowed to float; F_MotionAdd
// narrows both.
BUILTIN(F_MotionSet, 2) { Command_MotionSet(self, ArgGetReal(args, 0), ArgGetFloat(args, 1)); }

BUILTIN(F_MotionAdd, 2) { Command_MotionAdd(self, ArgGetFloat(args, 0), ArgGetFloat(args, 1)); }

BUILTIN(F_DistanceToPoint, 2) {
    RValue_SetReal(result, Command_DistanceToPoint(self, ArgGetFloat(args, 0), ArgGetFloat(args, 1)));
}

// The target goes on unresolved, so other travels with it.
BUILTIN(F_DistanceToObject, 1) { RValue_SetReal(result, Command_DistanceToObject(self, other, ArgGetInt32(args, 0))); }
