#pragma once

// The networking built-in family: each registrar adds its family's table with `Function_AddTable`,
// in its fixed order, when InitVTLFunctions calls it.

// The HTTP, socket and WebSocket built-ins.
void RegisterNetworkFunctions();
