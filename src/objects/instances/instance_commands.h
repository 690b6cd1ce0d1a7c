#pragma once

#include <cstdint>

class CInstance;
class CVObjectBase;

// The command layer's operations on the population of the current room: creating instances,
// applying a creation struct, destroying and changing them. The built-ins only read arguments and
// shape results; sequences and layers call the same commands. Events run inside the call:
// creation runs PreCreate and Create before it returns, destruction Destroy and then CleanUp; the
// destroyed instance leaves the room's lists at the next clean-up of destroyed instances.

// A new instance of the object at (x, y) and that depth in the current room, its PreCreate event,
// the creation struct's members and its Create event run. Null without a room, and for an object
// that does not exist ("Creating instance for non-existing object: INDEX").
CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, int32_t depth,
                                       CVObjectBase* sequenceInstance, CVObjectBase* creationStruct);
// The same on the layer of that id ("Specified layer does not exist" on the output console when
// the current room has none), or of that name, without regard to case (the runtime error
// "instance_create_layer :: specified layer "NAME" does not exist").
CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                       CVObjectBase* sequenceInstance, CVObjectBase* creationStruct);
CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, float x, float y, const char* layerName,
                                             CVObjectBase* sequenceInstance, CVObjectBase* creationStruct);
// Writes each member of the struct into the instance's variable of the same id (built-in variables
// through their setters). A method bound to the struct becomes, in the instance, the same function
// bound to the instance, and the struct's own method is bound to the instance too. Nothing for a
// null struct.
void ApplyCreationStruct(CInstance* instance, CVObjectBase* creationStruct);

// Destroy and then CleanUp, once for each instance; then it is marked destroyed. Anything but an
// instance is the runtime error "not an instance".
void Command_InstanceDestroy(CVObjectBase* object);
// Every live instance of the target (-1 self, -2 other, -3 all, an object with its descendants, or
// an instance id): destroyed with its Destroy event, or, without it, only its CleanUp event run.
// While a rollback session drives the frame, an instance it manages is only marked, stamped with
// the session's current frame, for the room's clean-up to destroy once that frame is confirmed,
// unless `force`.
void DestroyInstances(CVObjectBase* self, CVObjectBase* other, int32_t target, bool runDestroyEvent, bool force);
// Changes the instance into another object. With events, Destroy and CleanUp of the old object run
// first (not when its destruction has started already), PreCreate and Create of the new one after.
// Errors: "Asking to change into non-existing object: INDEX", "not an instance".
void Command_InstanceChange(CVObjectBase* object, int32_t objectIndex, bool runEvents);
// Every live instance of the current room whose collision area holds the point (precise masks),
// in the room's order: changed into the object as `Command_InstanceChange` changes one (those
// already of that object stay as they are), or destroyed as `Command_InstanceDestroy` destroys
// one. A missing object is "Asking to change into non-existing object: INDEX". Instances made or
// destroyed by the events on the way are read as the walk reaches them.
void Command_PositionChange(float x, float y, int32_t objectIndex, bool runEvents);
void Command_PositionDestroy(float x, float y);
