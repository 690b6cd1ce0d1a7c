#pragma once

// Registers every built-in function family, in the engine's fixed order, printing each family's
// label on the debug console first (labels without a line end, then "Fini\n"). A built-in's
// function index is its position in registration order, so this order is part of what a
// package's function indexes mean. The header scan calls it once per scan. The first step
// loads the high-score table instead of registering anything.
void InitVTLFunctions();
