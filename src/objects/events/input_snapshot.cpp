/*
 * Keeps the one shared input snapshot and hands out a reference, so edits by callers change it in
 * place.
 */
#include "objects/events/input_snapshot.h"

#include <cstring>

namespace {
InputSnapshot g_snapshot{{}, true};
}

InputSnapshot& InputSnapshot_Get() { return g_snapshot; }

void InputSnapshot_Reset() {
    std::memset(&g_snapshot.keys, 0, sizeof g_snapshot.keys);
    g_snapshot.windowVisible = true;
}
