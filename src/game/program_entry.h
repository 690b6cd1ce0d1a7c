#pragma once

// The program's entry: runs one pass (see startup.h) with the package from "-game", or
// "data.win" beside the program, and answers the exit code. A head-less run ("-headless") ends
// once the game has started; so does every run until the frame loop exists.
int Kestle_Main(int argumentCount, char** arguments);

// The full path of the program itself ("" when the system cannot tell).
const char* GetExePath();
