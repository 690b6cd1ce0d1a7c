#pragma once

#include "script/builtins/builtin_functions.h"

// The room resource built-ins: they change the rooms of the room table, never a running room (a change
// shows when the room next starts). The resource family registers them; a room index that names
// no room makes a setter do nothing and a getter answer its default.
BuiltinRoutine F_RoomExists;
BuiltinRoutine F_RoomGetName;
BuiltinRoutine F_RoomSetWidth;
BuiltinRoutine F_RoomSetHeight;
BuiltinRoutine F_RoomSetCaption;
BuiltinRoutine F_RoomSetPersistent;
BuiltinRoutine F_RoomSetBackgroundColour;
BuiltinRoutine F_RoomSetViewport;
BuiltinRoutine F_RoomGetViewport;
BuiltinRoutine F_RoomSetViewEnabled;
BuiltinRoutine F_RoomAdd;
BuiltinRoutine F_RoomDuplicate;
BuiltinRoutine F_RoomAssign;
BuiltinRoutine F_RoomInstanceAdd;
BuiltinRoutine F_RoomInstanceClear;
BuiltinRoutine F_RoomGetCamera;
BuiltinRoutine F_RoomSetCamera;
