#pragma once

// What the net floor installs into the floors below it: the request pump's reaping of finished
// HTTP transfers.
void Net_InstallHooks();
