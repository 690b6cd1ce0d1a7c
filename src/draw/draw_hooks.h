#pragma once

// What the draw floor installs into the floors below at start-up: the shapes that the objects'
// grid drawing fills its cells with.
void Draw_InstallHooks();
