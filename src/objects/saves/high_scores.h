#pragma once

#include <cstdint>

// The game's table of ten high scores, best first, kept in "hiscore.dat" of the save area:
//   "HISC", u32 length of the whole file, then the ten entries in table order, each
//   u32 name length L, the L name bytes, 0xF0 bytes up to the next multiple of 4, s32 score;
//   an entry without a name is u32 0 and u32 0 (its score reads back as 0).
// The table starts with every entry "<nobody>" and 0 (`Highscore_Reset`, at each pass's start),
// the file replaces that when the built-in families are registered (`Highscore_Load`), and the
// file is written at shut-down when an entry was added since (`Highscore_Save`).

constexpr int32_t HIGHSCORE_ENTRIES = 10;
// Longer names in a file end its reading.
constexpr uint32_t HIGHSCORE_NAME_LIMIT = 256;

// Every entry "<nobody>" and 0; the table counts as unchanged.
void Highscore_Reset();
// Every entry's name a copy of "<nobody>", its score 0; whether the table changed stays as it was,
// so clearing alone writes nothing at shut-down.
void Highscore_Clear();
// The entry goes before the first entry with a lower score (after equal ones) and the last entry
// drops out; a score no entry is below changes nothing.
void Highscore_Add(const char* name, int32_t score);
// Place 1 (the best) to 10: the name (null for an entry without one, and outside the places), the
// score (0 outside).
const char* Highscore_GetName(int32_t place);
int32_t Highscore_GetValue(int32_t place);
// Whether an entry was added since the table was last read or written.
bool Highscore_Changed();

// Reads "hiscore.dat" of the save area into the table. A file that does not start with "HISC" or
// whose length word is larger than the file is ignored; reading stops at an entry whose name is
// longer than 256 bytes or that would run past the end, the entries from it on keeping their
// values. The table counts as unchanged afterwards, read or not.
void Highscore_Load();
// Writes the table to "hiscore.dat" when it changed (a file that cannot be written is skipped
// silently); the table then counts as unchanged.
void Highscore_Save();
// Shut-down: `Highscore_Save`, then the names go.
void Highscore_Shutdown();
