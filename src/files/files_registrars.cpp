#include "files/files_registrars.h"

void RegisterFileFunctions() {}
