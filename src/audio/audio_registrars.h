#pragma once

// The audio built-in family: its registrar adds the family's table with `Function_AddTable`, in
// its fixed order, when InitVTLFunctions calls it.

// The sound, audio group, recording, sync group and stream built-ins.
void RegisterAudioFunctions();
