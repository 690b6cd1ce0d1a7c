#pragma once

struct RunValueAccess;

// The engine state that a game save keeps in its header, read and put back for the objects' game
// save (objects_hooks.h), which installs it from `InstallFloorHooks`.
const RunValueAccess* SavedRunValues_Access();
