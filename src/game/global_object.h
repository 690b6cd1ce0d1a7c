#pragma once

class CVObjectBase;

// The object that holds the game's global variables, made when the package is loaded and kept for
// the whole game; null before that.
extern CVObjectBase* GlobalObject;
void Run_SetGlobalObject(CVObjectBase* object);
