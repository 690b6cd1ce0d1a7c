#pragma once

class CVObjectBase;

// The object that holds the game's global variables, made when the package is loaded and kept for
// the whole game; null before that. With the global root container (object_container.h) it is
// what the collector marks a game from; both are defined beside that container.
extern CVObjectBase* GlobalObject;
void Run_SetGlobalObject(CVObjectBase* object);
