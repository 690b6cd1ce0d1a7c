#include "package_fixture.h"

#include <sstream>
#include <fstream>
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "game/lifecycle.h"
#include "game/package/package_loader.h"
#include "game/registrars/game_registrars.h"
#include "rooms/rooms_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_internal.h"
#include "script/builtins/runtime_registrars.h"

PackageFixture::PackageFixture(const std::vector<uint8_t>& bytes) : m_size(static_cast<uint32_t>(bytes.size())) {
    m_image = static_cast<uint8_t*>(MemoryManager_Alloc(bytes.empty() ? 1 : bytes.size(), __FILE__, __LINE__, false));
    if (!bytes.empty()) std::memcpy(m_image, bytes.data(), bytes.size());
}

PackageFixture::~PackageFixture() {
    // Everything built from the image goes first: it points into it.
    Lifecycle_PackageGone();
    MemoryManager_Free(m_image);
}

bool PackageFixture::Scan() {
    // The camera and view names come first in the table, registered when the program starts
    // (before any package), as the rooms' init row does; a package may call any of them.
    int32_t index;
    if (!Function_Find("camera_create", &index)) RegisterCameraFunctions();
    return GetHeaderInformation(m_image, m_size);
}

bool PackageFixture::Walk() { return LoadGameChunks(m_image, m_size); }

void RegisterFixtureBuiltins() {
    int32_t index;
    // A pass of the program registers the camera names first; a package that went took them along.
    if (!Function_Find("camera_create_view", &index)) RegisterCameraFunctions();
    if (!Function_Find("show_debug_message", &index)) RegisterMiscFunctions();
    if (!Function_Find("@@NewVTLObject@@", &index)) RegisterInternalFunctions();
}

namespace {

std::string Under(const char* variable, const char* builtRoot, const std::string& relative) {
    const char* root = std::getenv(variable);
    return std::string(root != nullptr ? root : builtRoot) + "/" + relative;
}

} // namespace

std::string ReadSource(const std::string& relative) {
    std::ifstream file(SourcePath(relative));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string SourcePath(const std::string& relative) {
    return Under("KESTLE_SOURCE_DIR", KESTLE_DEFAULT_SOURCE_DIR, relative);
}
std::string BinaryPath(const std::string& relative) {
    return Under("KESTLE_BINARY_DIR", KESTLE_DEFAULT_BINARY_DIR, relative);
}

std::vector<std::string> PackageSourcesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(SourcePath(folder).c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".kpk") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}
