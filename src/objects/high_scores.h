#pragma once

// The high-score table, read from "hiscore.dat" in the save area when the built-in families are
// registered. Until the high-score table exists there is nothing to read into.
void Highscore_Load();
