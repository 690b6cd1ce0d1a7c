/*
 * Lets scripts read and change object types by index. Most routines turn their first argument into
 * a record through Record, then hand it to a small helper that answers or changes one field or
 * flag; a null record becomes -1, 0 or no change there, so the routines need no check of their
 * own. Changes of parent, additions and deletions go through the Object_ functions instead of
 * writing the record here.
 */
#include "objects/builtins_object_types.h"

#include "foundation/text/console.h"
#include "objects/events/object_event_lists.h"
#include "objects/object_ancestry.h"
#include "objects/object_type.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"

namespace {

CObject* Record(const RValue* args) { return Object_Find(ArgGetInt32(args, 0)); }

// The member pointer picks which index is read, so sprite, mask and parent share one null check.
void SetIndexOrNone(RValue* result, const CObject* object, int32_t CObject::*field) {
    RValue_SetReal(result, object != nullptr ? object->*field : -1);
}

void SetFlag(RValue* result, const CObject* object, uint32_t flag) {
    RValue_SetReal(result, (object != nullptr && (object->m_flags & flag) != 0) ? 1 : 0);
}

// Touches the given bit and keeps the other flags of the record.
void ChangeFlag(CObject* object, uint32_t flag, bool on) {
    if (object == nullptr) return;
    if (on)
        object->m_flags |= flag;
    else
        object->m_flags &= ~flag;
}

} // namespace

BUILTIN(F_ObjectExists, 1) { RValue_SetReal(result, Object_Exists(ArgGetInt32(args, 0)) ? 1 : 0); }
BUILTIN(F_ObjectGetName, 1) { RValue_SetString(result, Object_GetName(ArgGetInt32(args, 0))); }
BUILTIN(F_ObjectGetSprite, 1) { SetIndexOrNone(result, Record(args), &CObject::m_spriteIndex); }
BUILTIN(F_ObjectGetSolid, 1) { SetFlag(result, Record(args), OBJECT_TYPE_SOLID); }
BUILTIN(F_ObjectGetVisible, 1) { SetFlag(result, Record(args), OBJECT_TYPE_VISIBLE); }
BUILTIN(F_ObjectGetPersistent, 1) { SetFlag(result, Record(args), OBJECT_TYPE_PERSISTENT); }
BUILTIN(F_ObjectGetMask, 1) { SetIndexOrNone(result, Record(args), &CObject::m_maskIndex); }
BUILTIN(F_ObjectGetParent, 1) { SetIndexOrNone(result, Record(args), &CObject::m_parentIndex); }

BUILTIN(F_ObjectGetPhysics, 1) {
    const CObject* object = Record(args);
    RValue_SetReal(result, (object != nullptr && object->m_usesPhysics) ? 1 : 0);
}

BUILTIN(F_ObjectIsAncestor, 2) {
    RValue_SetReal(result, Object_IsAncestor(ArgGetInt32(args, 0), ArgGetInt32(args, 1)) ? 1 : 0);
}

BUILTIN(F_ObjectSetSprite, 2) {
    // The index is stored as it comes, and a negative one is kept too.
    if (CObject* object = Record(args)) object->m_spriteIndex = ArgGetInt32(args, 1);
}

BUILTIN(F_ObjectSetSolid, 2) { ChangeFlag(Record(args), OBJECT_TYPE_SOLID, ArgGetBool(args, 1)); }
BUILTIN(F_ObjectSetVisible, 2) { ChangeFlag(Record(args), OBJECT_TYPE_VISIBLE, ArgGetBool(args, 1)); }
BUILTIN(F_ObjectSetPersistent, 2) { ChangeFlag(Record(args), OBJECT_TYPE_PERSISTENT, ArgGetBool(args, 1)); }

BUILTIN(F_ObjectSetMask, 2) {
    if (CObject* object = Record(args)) object->m_maskIndex = ArgGetInt32(args, 1);
}

BUILTIN(F_ObjectSetParent, 2) {
    const char* refused = Object_ChangeParent(ArgGetInt32(args, 0), ArgGetInt32(args, 1));
    // A null answer means the parent was changed; otherwise it is the message. It goes through
    // "%s" so that a percent sign in it is not read as a format.
    if (refused != nullptr) ReportRuntimeError("%s", refused);
}

BUILTIN(F_ObjectAdd, 0) { RValue_SetReal(result, Object_Add()); }

BUILTIN(F_ObjectDelete, 1) {
    const int32_t index = ArgGetInt32(args, 0);
    // Existence is tested before Object_Delete runs, so a missing index reports and answers 0,
    // while a deletion answers 1.
    if (!Object_Exists(index)) return RValue_SetRealAndReport(result, 0, "Trying to delete non-existing object.");
    Object_Delete(index);
    RValue_SetReal(result, 1);
}

BUILTIN(F_ObjectEventClear, 3) {
    const CObject* object = Record(args);
    // The type and subtype are read only once the object is known to exist.
    if (object != nullptr && object->FindOwnEvent(ArgGetInt32(args, 1), ArgGetInt32(args, 2)) != nullptr)
        Object_BuildEventLists();
}

BUILTIN(F_ObjectEventAdd, 0) { OutputConsole->Output("object_event_add :: deprecated function\n"); }
