// The script properties of nine-slice settings. Every change that moves the geometry marks the mesh
// for rebuilding; switching nine-slice drawing on or off does not, since the mesh stays valid. The
// insets and the switch also decide the instance boxes of the sprites holding the settings, which
// are marked when those change; the tile modes decide none.
#include <iterator>

#include "assets/sprites/nine_slice.h"
#include "foundation/text/console.h"
#include "script/errors/runtime_error.h"
#include "script/gc/plain_object.h"
#include "script/values/ref_array.h"
#include "script/values/value_converters.h"

namespace {

// The class's prototype, made with the first object and forgotten with the package's prototypes.
struct NineSliceClass {
    CVObjectBase* prototype = nullptr;
};
NineSliceClass g_nineSliceClass;

CNineSliceData* Data(CVObjectBase* self) { return static_cast<CNineSliceData*>(self); }

int32_t IndexOf(const RValue* argument) { return static_cast<int32_t>(argument->i64); }

// True (reported) when a property that holds no list was given an index.
bool RefusesIndex(int32_t index) {
    if (index == ARRAY_INDEX_NONE) return false;
    ReportRuntimeError("trying to index a property which is not an array");
    return true;
}

// True (reported) for a mode index outside the five; a negative index counts as a large one.
bool ModeIndexOutside(int32_t index) {
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(kNineSliceModeCount)) return false;
    ReportRuntimeError("trying to access index %d from an array with %d elements", index, kNineSliceModeCount);
    return true;
}

template <int32_t CNineSliceData::* Inset>
void GetInset(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (!RefusesIndex(IndexOf(args[0]))) RValue_SetReal(result, Data(self)->*Inset);
}

template <int32_t CNineSliceData::* Inset>
void SetInset(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (RefusesIndex(IndexOf(args[1]))) return;
    CNineSliceData* data = Data(self);
    const int32_t inset = RValue_ToInt32(args[0]);
    // Disabled settings give no box their insets.
    const bool movesBoxes = data->m_enabled && inset != data->*Inset;
    data->*Inset = inset;
    data->m_meshDirty = true;
    if (movesBoxes) NineSlice_SettingsBoxesChanged(data);
}

void GetEnabled(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (!RefusesIndex(IndexOf(args[0]))) RValue_SetReal(result, Data(self)->m_enabled ? 1.0 : 0.0);
}

void SetEnabled(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (RefusesIndex(IndexOf(args[1]))) return;
    CNineSliceData* data = Data(self);
    const bool enabled = RValue_ToBool(args[0]);
    if (enabled == data->m_enabled) return;
    data->m_enabled = enabled;
    NineSlice_SettingsBoxesChanged(data);
}

void GetTileMode(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    const int32_t index = IndexOf(args[0]);
    const int32_t* modes = Data(self)->m_tileModes;
    if (index != ARRAY_INDEX_NONE) {
        if (!ModeIndexOutside(index)) RValue_SetReal(result, modes[index]);
        return;
    }
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(result, array);
    if (!RefDynamicArray_Resize(array, kNineSliceModeCount)) return;
    for (int32_t i = 0; i < kNineSliceModeCount; ++i) RValue_SetReal(&array->m_items[i], modes[i]);
}

// A whole array: its first five items, each mode beyond the known ones becoming a stretch with a
// line on the output console.
void SetAllTileModes(CNineSliceData* data, const RValue* value) {
    if (RValue_Kind(value) != KIND_ARRAY || value->arr == nullptr) return;
    const RefDynamicArrayOfRValue* array = value->arr;
    if (array->m_length > 0 && array->m_items == nullptr) {
        ReportRuntimeError("Invalid array passed to tilemode property");
        return;
    }
    if (array->m_length < kNineSliceModeCount) {
        ReportRuntimeError("Array passed to tilemode property is too small - should have %d elements",
                           kNineSliceModeCount);
        return;
    }
    for (int32_t i = 0; i < kNineSliceModeCount; ++i) {
        int32_t mode = RValue_ToInt32(&array->m_items[i]);
        if (static_cast<uint32_t>(mode) > static_cast<uint32_t>(NINE_SLICE_HIDDEN)) {
            OutputConsole->Output(
                "Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n", mode);
            mode = NINE_SLICE_STRETCH;
        }
        data->m_tileModes[i] = mode;
    }
    data->m_meshDirty = true;
}

// One mode by index is stored as given: a value past the known modes draws as "once".
void SetTileMode(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    const int32_t index = IndexOf(args[1]);
    if (index == ARRAY_INDEX_NONE) return SetAllTileModes(Data(self), args[0]);
    if (ModeIndexOutside(index)) return;
    Data(self)->m_tileModes[index] = RValue_ToInt32(args[0]);
    Data(self)->m_meshDirty = true;
}

constexpr NativeClassProperty kNineSliceProperties[] = {
    {"left", GetInset<&CNineSliceData::m_left>, SetInset<&CNineSliceData::m_left>},
    {"top", GetInset<&CNineSliceData::m_top>, SetInset<&CNineSliceData::m_top>},
    {"right", GetInset<&CNineSliceData::m_right>, SetInset<&CNineSliceData::m_right>},
    {"bottom", GetInset<&CNineSliceData::m_bottom>, SetInset<&CNineSliceData::m_bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};

} // namespace

void NineSlice_SetupScriptClass(CNineSliceData* data) {
    SetupNativeClass(data, &g_nineSliceClass.prototype, "NineSlice", "NineSlicePrototype", kNineSliceProperties,
                     static_cast<int32_t>(std::size(kNineSliceProperties)));
}
