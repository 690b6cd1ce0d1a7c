#pragma once

// What the rollback floor installs into the floors below it at start-up: the session variables
// that instances read (objects/objects_hooks.h).
void Rollback_InstallHooks();
