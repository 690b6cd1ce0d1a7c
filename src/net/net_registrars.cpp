#include "net/net_registrars.h"

#include "net/builtins_network.h"

// The table only: the socket slots are cleared by the network's lifecycle row, since the table is
// built again while sockets may be open.
void RegisterNetworkFunctions() { Network_AddBuiltins(); }
