/*
 * Copies render and sampler states between the GPU state record and a script's ds_map through two
 * tables that pair a key with a state id. Saving walks the tables and adds a number per key, with
 * the stage number appended to sampler keys; loading walks the map and looks its text keys up in
 * the same tables. Both directions hold the data structure lock throughout and go through the
 * record's getters and setters, so loaded values become current at once and reach the device at
 * the next flush.
 */
#include "graphics/state/gpu_state_map.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/async_maps.h"
#include "graphics/state/gpu_state.h"
#include "script/builtins/argument_readers.h"
#include "script/values/ref_string.h"

namespace {

// Float states are held as their 32 bits, so isFloat decides whether Shown and Stored reinterpret
// the bits or convert a plain integer.
struct StateKey {
    const char* key;
    int32_t id;
    bool isFloat;
};

constexpr StateKey kRenderKeys[kGpuMapRenderKeys] = {
    {"blendenable", RS_BLENDENABLE, false},
    {"ztestenable", RS_ZTESTENABLE, false},
    {"zfunc", RS_ZFUNC, false},
    {"zwriteenable", RS_ZWRITEENABLE, false},
    {"fogenable", RS_FOGENABLE, false},
    {"fogcolor", RS_FOGCOLOR, false},
    {"fogstart", RS_FOGSTART, true},
    {"fogend", RS_FOGEND, true},
    {"cullmode", RS_CULLMODE, false},
    {"srcblend", RS_SRCBLEND, false},
    {"destblend", RS_DESTBLEND, false},
    {"srcblendalpha", RS_SRCBLENDALPHA, false},
    {"destblendalpha", RS_DESTBLENDALPHA, false},
    {"sepalphaenable", RS_SEPALPHAENABLE, false},
    {"colorwriteenable", RS_COLORWRITEENABLE, false},
    {"alphatestenable", RS_ALPHATESTENABLE, false},
    {"alphatestref", RS_ALPHATESTREF, false},
    {"alphatestfunc", RS_ALPHATESTFUNC, false},
};

// No key here is the beginning of another; SetFromEntry compares prefixes and stops at the first
// match, so a new key must keep to that.
constexpr StateKey kSamplerKeys[kGpuMapSamplerKeys] = {
    {"magfilter", SS_MAGFILTER, false}, {"minfilter", SS_MINFILTER, false}, {"mipfilter", SS_MIPFILTER, false},
    {"addressu", SS_ADDRESSU, false},   {"addressv", SS_ADDRESSV, false},   {"mipmip", SS_MIPMIP, true},
    {"maxmip", SS_MAXMIP, true},        {"mipbias", SS_MIPBIAS, true},      {"maxaniso", SS_MAXANISO, false},
    {"mipenable", SS_MIPENABLE, false},
};

double Shown(uint32_t bits, bool isFloat) { return isFloat ? std::bit_cast<float>(bits) : bits; }

// The argument readers take an array and an index, so a single map value is read as element 0. An
// integer of -1 becomes 0xFFFFFFFF.
uint32_t Stored(const RValue* value, bool isFloat) {
    return isFloat ? std::bit_cast<uint32_t>(ArgGetFloat(value, 0)) : static_cast<uint32_t>(ArgGetInt32(value, 0));
}

void SetFromEntry(const char* key, const RValue* value) {
    for (const StateKey& render : kRenderKeys) {
        // The whole key must match: "fogstart" sets the fog start, while "fogstart0" goes on to
        // the sampler keys and matches none.
        if (std::strcmp(key, render.key) == 0) return GPUState_SetRenderState(render.id, Stored(value, render.isFloat));
    }
    for (const StateKey& sampler : kSamplerKeys) {
        const size_t length = std::strlen(sampler.key);
        if (std::strncmp(key, sampler.key, length) != 0) continue;
        // What follows the name is the stage: "magfilter3" gives 3, and bare "magfilter" gives 0
        // because atoi finds no digits.
        const int32_t stage = std::atoi(key + length);
        // A negative stage, as in "magfilter-1", is stopped here; one above 7 is ignored by the
        // setter.
        if (stage >= 0) GPUState_SetSamplerState(stage, sampler.id, Stored(value, sampler.isFloat));
        return;
    }
}

} // namespace

int32_t GPUState_ToDsMap() {
    const DsMutexGuard lock;
    // The fresh map receives 18 render keys and 10 x 8 sampler keys, 98 entries.
    const int32_t index = CreateDsMap(0);
    for (const StateKey& render : kRenderKeys)
        DsMap_TryAddReal(index, render.key, Shown(GPUState_GetRenderState(render.id), render.isFloat));
    for (const StateKey& sampler : kSamplerKeys) {
        for (int32_t stage = 0; stage < kSamplerStages; ++stage) {
            char key[32];
            std::snprintf(key, sizeof key, "%s%d", sampler.key, stage);
            DsMap_TryAddReal(index, key, Shown(GPUState_GetSamplerState(stage, sampler.id), sampler.isFloat));
        }
    }
    return index;
}

bool GPUState_FromDsMap(int32_t index) {
    const DsMutexGuard lock;
    const CDS_Map* map = DS_GetMap(index);
    if (map == nullptr) return false;
    // The walk finds the next entry from the current key, which works because setting a state does
    // not change the map. If both "magfilter" and "magfilter0" are present, the one visited later
    // wins.
    for (const DsMapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->FindNext(&entry->key)) {
        if (const char* key = RValue_GetText(&entry->key)) SetFromEntry(key, &entry->value);
    }
    return true;
}
