#pragma once

#include <cstdint>

class CDS_Grid;

// Comma-separated files read into data-structure grids, one cell a field, every cell a string.
// Lines end in CR, LF or CR LF, and empty lines are passed over. A field may be quoted with double
// quotes: a quote opens a field only at the start of a line or right after a comma and closes it
// only right before a comma or the end of the line; inside a field two quotes give one and a
// single stray quote is dropped. Line ends always end a line, inside quotes too. The grid is as
// wide as the first line has fields: longer lines lose the rest, shorter ones leave their last
// cells the real 0. Bytes are taken as they are (no encoding conversion). A text whose grid would
// hold more than 64 cells for each of its bytes (plus one) gives -1 before any grid is made.

// The file from the save area, or from the bundle area when the save area has no file of that
// name: the index of a new grid, or -1 for a missing file or one with no line. Prints nothing.
int32_t LoadCSV(const char* fileName);

// The same for a text in memory, up to its first NUL; its line ends are overwritten with NULs.
int32_t LoadCSVText(char* text);

// Stores a new string made from the text into cell (column, row), releasing what the cell held.
// A null grid or text, or a cell outside the grid, is passed over.
void CsvGrid_SetCell(CDS_Grid* grid, int32_t column, int32_t row, const char* text);
