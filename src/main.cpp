/*
 * Passes the arguments to Kestle_Main and returns its result.
 */
#include "game/start/program_entry.h"
#include "platform/sanitizer_defaults.h"

int main(int argc, char** argv) { return Kestle_Main(argc, argv); }
