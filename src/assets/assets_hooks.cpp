/*
 * Holds one process-wide set of callbacks, null until installed; each setter replaces its own
 * entry and leaves the others as they are.
 */
#include "assets/assets_hooks.h"

namespace {

AssetsHooks g_assetsHooks;

} // namespace

const AssetsHooks& AssetsHooks_Get() { return g_assetsHooks; }
void AssetsHooks_SetTextureFreeCheck(DeviceTextureFreeCheck check) { g_assetsHooks.beforeTextureFree = check; }
void AssetsHooks_SetSpriteSequenceReader(SpriteSequenceReader reader) { g_assetsHooks.readSpriteSequence = reader; }
void AssetsHooks_Reset() { g_assetsHooks = AssetsHooks{}; }
void AssetsHooks_SetSkeletonDataGoing(SkeletonDataGoing going) {
    g_assetsHooks.skeletonDataGoing = going;
}
// Only the pointer is kept, so the marking must outlive its installation.
void AssetsHooks_SetNineSliceBoxMarking(const NineSliceBoxMarking* marking) {
    g_assetsHooks.nineSliceBoxes = marking;
}
