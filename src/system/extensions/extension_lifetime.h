#pragma once

// The extensions' initialisation and final functions, run when a game starts and ends. No
// extension package is read yet, so there are none to run: both succeed.
bool Extension_RunInit();
bool Extension_RunFinal();
