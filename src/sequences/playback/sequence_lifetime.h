#pragma once

// The sequence subsystem's steps of the lifecycle table: everything the package gave or the game
// made goes (the tables empty, their objects handed to the collector) before a package's chunks
// are read and when it goes.
void Sequence_FreeAll();
