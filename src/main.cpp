#include "game/program_entry.h"

int main(int argc, char** argv) { return Kestle_Main(argc, argv); }
