#pragma once

// The engine's own table of built-in variables, registered as start-up registers it, for tests
// whose code reads them; the table outlives packages, so a test forgets it again at its end.
void EngineVariables_Register();
void EngineVariables_Forget();
