/*
 * Keeps one shared object pointer, null until set; replacing it frees nothing.
 */
#include "game/global_object.h"

CVObjectBase* GlobalObject = nullptr;

void Run_SetGlobalObject(CVObjectBase* object) { GlobalObject = object; }
