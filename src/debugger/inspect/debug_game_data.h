#pragma once

#include <cstdint>

class CCode;
class DebugReply;

// The game's description that a debugger asks for once it is attached (command 2): sections
// tagged VER_, CODE, OBJ_, SCRT, FUNC, CCOD and TMLN, in that order, then ADDR, which a reader of
// the first seven may leave unread: every code entry of CODE again, in its order, as its index
// and address. Code entries are named by their index and by the address of their first
// instruction word, which breakpoints are placed relative to; counts known only at the end are
// written as 0 and patched. The order of objects and of their events is the tables' own.
void Debug_WriteGameData(DebugReply& reply);

// Where a code's first instruction word stands, which names the code to the debugger for as long
// as the code exists; 0 for none.
uint64_t Debug_CodeAddress(const CCode* code);
