#pragma once

// The built-in families of the window, input and OS services: each registrar adds its family's
// table with `Function_AddTable`, in its fixed order, when InitVTLFunctions calls it. A family
// whose built-ins are not written yet registers nothing.

// The keyboard, mouse and gesture built-ins.
void RegisterInteractionFunctions();

// The gamepad built-ins (builtins_gamepad.cpp), then the mapping database's fill.
void RegisterGamepadFunctions();

// The general engine built-ins (OS queries, virtual keys, hashing...).
void RegisterCorvelFunctions();

// The inert built-ins of other platforms.
void RegisterUWPStubs();
