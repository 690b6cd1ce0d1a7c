#pragma once

// Puts every setting that a parse of the command line reaches back as a fresh process has it: the
// settings record, the parameter list, the package path, the per-pass switches (code execution,
// the debug overlay), the script trace, the sleep margin, the head-less dialogs, the debug output
// and the debug console. They are kept from pass to pass, so the reset between tests leaves them;
// tests that parse a command line call this before and after.
void ResetCommandLineEffects();

// Forgets the game settings' paths (the package path with its game folder, the game's name and
// save area with its save folder, the game-file folder), leaving the option switches the options
// reader wrote as they are.
void ResetGamePaths();
