#include "rooms/rooms_registrars.h"

void RegisterLayerFunctions() {}
