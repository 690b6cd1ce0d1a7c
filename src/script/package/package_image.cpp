/*
 * Holds the two records that package readers share, the image block and the pointers found in it,
 * and turns offsets into addresses; an image must be remembered before an offset can be followed.
 */
#include "script/package/package_image.h"

#include "script/package/package_data.h"

PackageImage g_PackageImage = {};
PackageData g_Package = {};

void PackageData_Reset() {
    g_Package = PackageData{};
    g_Package.formatMarker = 800;
}

void Package_RememberImage(uint8_t* image, uint32_t size) {
    // Naming the same block again keeps `owned`, which a fresh record would clear.
    if (g_PackageImage.base == image && g_PackageImage.size == size) return;
    g_PackageImage = PackageImage{image, size, size + 128ull, false};
}

bool GameData_Contains(const void* pointer) {
    auto* p = static_cast<const uint8_t*>(pointer);
    return g_PackageImage.base != nullptr && p >= g_PackageImage.base &&
           p <= g_PackageImage.base + g_PackageImage.size;
}

uint8_t* PackageOffset_ToPointer(uint32_t offset) {
    return offset == 0 ? nullptr : g_PackageImage.base + offset;
}
