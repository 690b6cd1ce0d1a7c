#pragma once

// Whether the loaded package is of the newer format (the header's format word is 2 or more). The
// header reader sets it; text and console rules that changed with that format read it.
void Package_SetNewerFormat(bool newer);
bool Package_IsNewerFormat();
