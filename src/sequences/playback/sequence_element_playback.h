#pragma once

struct SequencePlayback;

// What the rooms and objects reach of playing sequences (their `SequencePlayback` hooks): sequence
// elements' instances made and let go with their events, the sequences' room events, and the
// layer_sequence_* operations on an element's instance.
const SequencePlayback* Sequence_PlaybackHooks();
