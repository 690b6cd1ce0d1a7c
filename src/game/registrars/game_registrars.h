#pragma once

// The game subsystem's built-in families: each registrar adds its family's table with
// `Function_AddTable`, in its fixed order, when InitVTLFunctions calls it.

// The time-source built-ins and the two tempo conversions.
void RegisterTimeSourceFunctions();

// The debug, variable, event, game-speed and external-call built-ins, with show_debug_message, in
// one interleaved table (misc_registrar.cpp); run once the newer package format and the Steam mode
// are known.
void RegisterMiscFunctions();

// The resource family: the timeline, object, asset lookup and asset tag built-ins for now; the
// sprite, font, script, path, room, sequence and effect built-ins join with their subsystems.
void RegisterResourceFunctions();
