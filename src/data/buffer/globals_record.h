#pragma once

class IBuffer;

// The game save's record of every global variable: s32 count (the package's global count), that
// many value records (see value_serialise.h), global slot i being the global object's member of
// user variable i (a slot never written is stored unset), then s32 count of the declared-global
// flag table and one s32 (0 or 1) per entry.

// Appends the record; false when the buffer refused a write or a value could not be stored whole
// (RValue_WriteToBuffer).
bool Variable_SaveGlobals(IBuffer* buffer);

// Reads the record and, once all of it has been read, puts it in place: the global slots (a slot
// that was unset takes the attributes of a script write) and the flag table, made exactly as long
// as the saved one. A count other than the game's reports "Save game format has changed"; a record
// that cannot be read whole (cut short, a count or value that the bytes left cannot hold) reports
// "Save game is damaged". Either way nothing changes and the answer is false.
bool Variable_LoadGlobals(IBuffer* buffer);
