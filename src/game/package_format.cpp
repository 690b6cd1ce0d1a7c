/*
 * Keeps one flag, false until the setter changes it.
 */
#include "game/package_format.h"

namespace {
bool g_newerFormat = false;
}

void Package_SetNewerFormat(bool newer) { g_newerFormat = newer; }
bool Package_IsNewerFormat() { return g_newerFormat; }
