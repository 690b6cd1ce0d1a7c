#include "script/runtime_registrars.h"
