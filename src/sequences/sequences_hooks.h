#pragma once

// Installs what the lower floors reach of the sequences: the names and name lookups of sequences
// and animation curves (asset kinds 11 and 12) for the asset lookups of the objects floor, the
// playing sequences for the rooms and the asynchronous events, and the reader of a sprite's own
// sequence for the asset floor's sprite reader.
void Sequences_InstallHooks();
