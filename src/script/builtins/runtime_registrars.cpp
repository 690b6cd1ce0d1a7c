#include "script/builtins/runtime_registrars.h"
