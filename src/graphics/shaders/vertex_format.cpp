/*
 * Keeps the table of script-made vertex formats and the one format under construction. A begin
 * opens a builder, adds append elements while computing offsets, stride and masks, and the end
 * derives the input description, assigns an id and moves the format into the table. Lookups go
 * through a one-entry cache, which deletion has to clear. All of it lives in one global without
 * locking, so calls must not overlap.
 */
#include "graphics/shaders/vertex_format.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "graphics/device/vertex_batch.h"

namespace {

struct VertexFormatTable {
    // Held by pointer, so a format keeps its address while others are added; the cache and
    // callers' pointers rely on that until a delete.
    std::map<uint32_t, std::unique_ptr<VertexFormat>> formats;
    uint32_t sequence = 0;
    VertexFormat* cache = nullptr;
    std::unique_ptr<VertexFormat> building;
    // The mask bit of the next element. It is 0 both with nothing under construction and once 32
    // bits are used up, so CanAdd also looks at `building` to tell the two apart.
    int32_t nextBit = 0;
};

VertexFormatTable g_formats;

} // namespace

int32_t VertexType_Size(int32_t type) {
    static constexpr int32_t kSizes[] = {0, 4, 8, 12, 16, 4, 4};
    return type >= 1 && type <= 6 ? kSizes[type] : 0;
}

int32_t VertexType_Words(int32_t type) { return VertexType_Size(type) / 4; }

VertexFormat* VertexFormat_Find(uint32_t id) {
    if (g_formats.cache != nullptr && static_cast<uint32_t>(g_formats.cache->id) == id) return g_formats.cache;
    auto it = g_formats.formats.find(id);
    g_formats.cache = it != g_formats.formats.end() ? it->second.get() : nullptr;
    return g_formats.cache;
}

bool VertexFormat_Exists(uint32_t id) { return VertexFormat_Find(id) != nullptr; }

// The offset is the summed size of the elements before it, without padding: float3, colour, float2
// land at 0, 12 and 16, for a stride of 24.
void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, int32_t bit) {
    int32_t offset = 0;
    for (const VertexElement& element : format->elements) offset += VertexType_Size(element.type);
    format->elements.push_back(VertexElement{offset, type, usage, bit});
    format->elementMask |= bit;
    format->stride = offset + VertexType_Size(type);
    format->usageMask |= 1 << usage;
}

bool VertexFormat_Begin() {
    if (g_formats.building) return false;
    g_formats.building = std::make_unique<VertexFormat>();
    g_formats.nextBit = 1;
    return true;
}

bool VertexFormat_Building() { return g_formats.building != nullptr; }

bool VertexFormat_CanAdd(bool* tooMany) {
    *tooMany = g_formats.building && g_formats.nextBit == 0;
    return g_formats.building && g_formats.nextBit != 0;
}

void VertexFormat_Add(int32_t type, int32_t usage) {
    bool tooMany;
    if (!VertexFormat_CanAdd(&tooMany)) return;
    // Blend weights and indices are read as texture coordinates.
    if (usage == kVertexUsageBlendWeight || usage == kVertexUsageBlendIndices) usage = kVertexUsageTexcoord;
    VertexFormat_AddElement(g_formats.building.get(), type, usage, g_formats.nextBit);
    // Shifted as unsigned so that the 32nd bit can leave the top: after 0x80000000 comes 0, which
    // CanAdd reads as full.
    g_formats.nextBit = static_cast<int32_t>(static_cast<uint32_t>(g_formats.nextBit) << 1);
}

uint32_t VertexFormat_End() {
    if (!g_formats.building) return 0;
    std::unique_ptr<VertexFormat> format = std::move(g_formats.building);
    g_formats.nextBit = 0;
    const uint32_t id = kVertexFormatCustomBit | g_formats.sequence++;
    format->id = static_cast<int32_t>(id);
    // Counts elements per usage, so two texture coordinates get semantic indices 0 and 1. The
    // clamp only keeps the counter's index in bounds; the description carries the usage as given.
    int32_t perUsage[kVertexUsageLast + 1] = {};
    for (const VertexElement& element : format->elements) {
        const int32_t usage = std::clamp(element.usage, 0, kVertexUsageLast);
        format->description.push_back(VertexElementDescription{element.usage, perUsage[usage]++, element.type, element.offset});
    }
    g_formats.formats[id] = std::move(format);
    return id;
}

void VertexFormat_Delete(uint32_t id) {
    // Flushed before the format goes, so that vertices already batched are drawn while it still
    // exists.
    GR_FlushBatch();
    auto it = g_formats.formats.find(id);
    if (it == g_formats.formats.end()) return;
    // Compared before the erase frees the format; a cache left pointing at it would be read by the
    // next lookup.
    if (g_formats.cache == it->second.get()) g_formats.cache = nullptr;
    g_formats.formats.erase(it);
}

void VertexFormat_FreeAll() {
    GR_FlushBatch();
    g_formats = VertexFormatTable{};
}

