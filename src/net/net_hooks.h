#pragma once

// What the net floor installs into the floors below it: the request pump's reaping of finished
// HTTP transfers, and the downloads of sprites named by URLs.
void Net_InstallHooks();
