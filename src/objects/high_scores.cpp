/*
 * Loading is an empty step: calling it changes no state.
 */
#include "objects/high_scores.h"

void Highscore_Load() {}
