#pragma once

// Reports why the game package cannot be loaded. Every loader failure goes through here, so
// that start-up can show it in its fatal message box once that box exists; until then the
// text goes to the error console.
void Game_ReportLoadError(const char* format, ...) __attribute__((format(printf, 1, 2)));
