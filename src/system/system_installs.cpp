#include "system/system_installs.h"

#include "objects/objects_hooks.h"

namespace {

constexpr InputQueries kInput{};
constexpr OsQueries kOs{};

} // namespace

void System_InstallHooks() {
    ObjectsHooks_SetInput(&kInput);
    ObjectsHooks_SetOs(&kOs);
}
