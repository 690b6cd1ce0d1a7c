#include "files/files_hooks.h"

#include "files/create_parent_directory.h"
#include "foundation/foundation_hooks.h"

void Files_InstallHooks() { FoundationHooks_SetFolderMaker(CreateParentDirectory); }
