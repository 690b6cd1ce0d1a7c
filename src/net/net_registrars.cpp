#include "net/net_registrars.h"

void RegisterNetworkFunctions() {}
