#pragma once

// Reports why the game package cannot be loaded. Every loader failure goes through here, so
// that start-up can show it in its fatal message box once that box exists; until then the
// text goes to the error console.
void Game_ReportLoadError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A name in the package that nothing answers to ("Error on load\nUnable to find function %s\n"
// and its variable twin) ends the process: the text is reported as a runtime error, then the
// process exits with `code`. No partial game ever runs. Tools that feed the loader untrusted
// bytes in-process (the fuzz target) install a hook instead; when the hook returns, the reader
// that called this fails its load like any other damaged chunk.
void Game_ExitAfterLoadError(int code);
using LoadErrorExitHook = void (*)(int code);
void Game_SetLoadErrorExitHook(LoadErrorExitHook hook);
