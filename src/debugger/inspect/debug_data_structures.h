#pragma once

#include <cstdint>

#include "script/values/value.h"

class DebugReply;

// Data structures as the debugger pages through them (command 13) and edits them (command 17).
// The debugger numbers the kinds 0 list, 1 map, 2 stack, 3 queue, 4 priority queue, 5 grid.
//
// A page of kinds 0 to 4: u32 element count, u32 page count, then that many entries from `start`
// (a list's and a queue's values from the head, a stack's from the top, a map's key and value in
// iteration order, a priority queue's value and f64 priority in storage order). A negative start
// asks for everything: all elements when there are at most 50, else none. Otherwise at most 50
// from the start, none at or past the end. A grid: u32 width, u32 height, u32 column count, then
// each column's cells top to bottom; a negative start sends every column when the grid has at most
// 400 cells (else none), any other start the one column. A structure that does not exist writes
// u32 0xFFFFFFFF in place of the page; a kind above 5 writes nothing. Maps are read under "DsMutex".
void Debug_WriteDataStructure(DebugReply& reply, uint32_t kind, int32_t index, int32_t start);

// Writes a copy of the value into one cell: a list's, stack's (from the top), queue's (from the
// head) or priority queue's (its value, in storage order) element at `position`, the value of a
// map's entry at `position` in iteration order (under "DsMutex"), or a grid's cell (position, row).
// False, with nothing changed, when the structure does not exist or the cell lies outside it.
bool Debug_SetDataStructureCell(uint32_t kind, int32_t index, int32_t position, int32_t row, const RValue* value);
