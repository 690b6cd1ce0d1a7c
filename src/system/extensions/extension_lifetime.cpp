#include "system/extensions/extension_lifetime.h"

bool Extension_RunInit() { return true; }
bool Extension_RunFinal() { return true; }
