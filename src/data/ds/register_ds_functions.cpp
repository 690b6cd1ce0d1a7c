#include "data/ds/register_ds_functions.h"

void RegisterDataStructureFunctions() {}
