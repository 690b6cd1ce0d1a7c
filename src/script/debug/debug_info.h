#pragma once

#include <cstdint>

class VMBuffer;

// Source positions of running code. A code's debug-info buffer (from the debug-symbol file) is a
// run of {code offset, source position} pairs in ascending code offset; the source position counts
// code points of the code's source text. Line numbers come from a line table built once per source
// text; a "#line NAME N" marker just after a newline (past one leading byte) renumbers the lines
// that follow and names their file.

struct DebugInfoEntry {
    int32_t codeOffset;
    int32_t sourcePosition;
};

// The last entry at or before the code offset; null for a null buffer or when the first entry is
// already past it.
const DebugInfoEntry* DebugInfo_FindEntry(const VMBuffer* debugInfo, int32_t codeOffset);

// The entry's line, -1 for a null entry, a null text or a position the table does not cover. When
// `fileName` is given and the line carries a "#line" file name, a copy is stored there for the
// caller to free (MemoryManager_Free); otherwise it is left alone.
int32_t DebugInfo_GetLine(const DebugInfoEntry* entry, const char* source, char** fileName = nullptr);

// The same line, found without a table: nothing is allocated or cached, so that a crash report
// can ask from inside its signal handler. It reads the whole text up to the position each time.
int32_t DebugInfo_GetLineInPlace(const DebugInfoEntry* entry, const char* source);

// The text of the source line holding the entry's position, at most 255 bytes, in a buffer that
// the next call overwrites; "<unknown source line>" for a null entry or text.
const char* DebugInfo_GetLineText(const DebugInfoEntry* entry, const char* source);

// Line tables are keyed by the address of their text; they go with the debug-symbol file that
// holds the texts, so that a later file at the same address is not read through stale tables.
void DebugInfo_ForgetLineTables();
