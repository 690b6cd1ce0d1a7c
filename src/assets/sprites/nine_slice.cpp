/*
 * Creates and frees nine-slice settings under the script collector, attaches default ones on
 * demand, and passes box changes to the installed marking.
 */
#include "assets/sprites/nine_slice.h"

#include "assets/assets_hooks.h"
#include "assets/sprites/sprite.h"
#include "script/gc/collector.h"

CNineSliceData::CNineSliceData() : CVObjectBase(0, KIND_UNSET) {
    GC_EnterNewObject(this, OBJECT_KIND_NINE_SLICE);
    NineSlice_SetupScriptClass(this);
}

// Nothing may touch the object after this call: it deletes itself once its members are released.
void CNineSliceData::Free(bool keepMap) {
    FreeMembers(keepMap, nullptr);
    delete this;
}

void CNineSliceData::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    FreeMembers(keepMap, list);
    delete this;
}

CNineSliceData* NineSlice_ForSprite(CSprite* sprite) {
    if (sprite->m_nineSlice == nullptr) sprite->SetNineSlice(new CNineSliceData());
    return sprite->m_nineSlice;
}

// Until a marking is installed the change is dropped without a report.
void NineSlice_SpriteBoxesChanged(int32_t sprite) {
    if (const NineSliceBoxMarking* marking = AssetsHooks_Get().nineSliceBoxes) marking->sprite(sprite);
}

void NineSlice_SettingsBoxesChanged(const CNineSliceData* settings) {
    if (const NineSliceBoxMarking* marking = AssetsHooks_Get().nineSliceBoxes) marking->settings(settings);
}
