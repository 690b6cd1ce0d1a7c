// Drives a CProbeHashMap with inserts, deletes and lookups read from the input and checks it
// against std::map after every step: same entries and count, every resident reachable from its
// home without a gap, and growth only past the threshold. Keys hash into few values, so runs,
// collisions of the stored hash, wrap-around and backward shifts come up all the time.
#include <cstddef>
#include <cstdint>
#include <map>

#include "foundation/containers/probe_hash_map.h"

namespace {

struct CrowdedTraits {
    static uint32_t Hash(int32_t key) { return static_cast<uint32_t>(key) * 37u % 23u; }
    static bool Equals(int32_t a, int32_t b) { return a == b; }
};
using Map = CProbeHashMap<int32_t, int32_t, CrowdedTraits>;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckMap(const Map& map, const std::map<int32_t, int32_t>& model) {
    Check(map.Count() == static_cast<int32_t>(model.size()));
    Check(map.Count() <= map.GrowThreshold() + 1);
    int32_t occupied = 0;
    for (int32_t slot = 0; slot < map.Size(); ++slot) {
        if (map.EntryAt(slot).hash == 0) continue;
        ++occupied;
        for (uint32_t back = 1; back <= map.DistanceAt(slot); ++back)
            Check(map.EntryAt((slot - static_cast<int32_t>(back)) & (map.Size() - 1)).hash != 0);
    }
    Check(occupied == map.Count());
    for (const auto& [key, value] : model) {
        const int32_t* found = map.FindValue(key);
        Check(found != nullptr && *found == value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Map map(static_cast<int32_t>(size > 0 ? data[0] % 9 : 1));
    std::map<int32_t, int32_t> model;
    for (size_t i = 1; i + 1 < size; i += 2) {
        int32_t key = data[i + 1] % 64;
        int32_t value = static_cast<int32_t>(i);
        switch (data[i] % 3) {
        case 0:
            map.Insert(key, value);
            model[key] = value;
            break;
        case 1:
            Check(map.Delete(key) == (model.erase(key) == 1));
            break;
        default:
            Check((map.Find(key) != nullptr) == (model.count(key) == 1));
            break;
        }
        CheckMap(map, model);
    }
    return 0;
}
