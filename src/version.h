#pragma once

// The engine's four version numbers, as the start-up banner shows them.
#define KESTLE_VERSION_MAJOR 0
#define KESTLE_VERSION_MINOR 1
#define KESTLE_VERSION_BUILD 0
#define KESTLE_VERSION_REVISION 1
// The build tag the debug menu's version line shows beside the numbers.
#define KESTLE_BUILD_TAG "dev"
