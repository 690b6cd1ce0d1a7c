#pragma once

// The gamepad_* family over the pad table (gamepad_table.h) and the mapping database
// (gamepad_mapping.h), registered by `RegisterGamepadFunctions`.
