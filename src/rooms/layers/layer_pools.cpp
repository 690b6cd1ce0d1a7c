/*
 * Recycles layer, element and old tile block records through free lists, so memory is asked for
 * only when a pool is filled or runs dry. Taking a record fills the pools first if they are not
 * ready, pops the head of the list and then clears the record to its defaults. Giving one back
 * releases what it owns, clears it and pushes it on the same list. An element's kind picks both
 * its pool and its record size, so m_type must stay true for as long as the record lives.
 */
#include "rooms/layers/layer_pools.h"
#include "rooms/rooms_state.h"

#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "rooms/layers/layer_scripts.h"
#include "script/package/package_image.h"


namespace {

// A record waiting in its pool is linked through its first word; it is given its kind's defaults
// when it leaves.
struct FreeRecord {
    // The link lies over the record's own first bytes, so a record must be at least a pointer
    // long, and what it held there is lost while it waits.
    FreeRecord* next;
};

// Indexed by element kind; entry 0 belongs to the undefined kind, which has no records.
constexpr int32_t kInitial[LAYER_ELEMENT_KIND_COUNT] = {0, 32, 256, 32, 64, 32, 32, 1024, 32};
constexpr int32_t kLayerInitial = 32;
constexpr int32_t kBlockInitial = 32;

// Pools grow and records are cleared by this size, so a new kind needs its case here before its
// pool is filled; the default would give it records of zero bytes.
size_t ElementSize(uint32_t kind) {
    switch (kind) {
    case LAYER_ELEMENT_BACKGROUND: return sizeof(CLayerBackgroundElement);
    case LAYER_ELEMENT_INSTANCE: return sizeof(CLayerInstanceElement);
    case LAYER_ELEMENT_OLD_TILEMAP: return sizeof(CLayerOldTilemapElement);
    case LAYER_ELEMENT_SPRITE: return sizeof(CLayerSpriteElement);
    case LAYER_ELEMENT_TILEMAP: return sizeof(CLayerTilemapElement);
    case LAYER_ELEMENT_PARTICLE_SYSTEM: return sizeof(CLayerParticleSystemElement);
    case LAYER_ELEMENT_TILE: return sizeof(CLayerTileElement);
    case LAYER_ELEMENT_SEQUENCE: return sizeof(CLayerSequenceElement);
    default: return 0;
    }
}

// Overwrites the script and effect values without releasing them, so a layer that has been in use
// goes through Release first, as in Layer_FreeLayerRecord.
void ResetLayer(CLayer* layer) {
    std::memset(static_cast<void*>(layer), 0, sizeof(CLayer));
    layer->m_id = -1;
    layer->m_visible = 1;
    // -1 stands for no script. The default cannot be 0, which Layer_ScriptIsSet takes for a
    // script.
    layer->m_beginScript = RValue_Number(-1.0);
    layer->m_endScript = RValue_Number(-1.0);
    layer->m_fxActive = 1;
    layer->m_fxRequested = 1;
    RValue_InitUndefined(&layer->m_fxValue);
    layer->m_shader = -1;
}

// The kind must be the one the record was allocated for, since it decides how many bytes are
// cleared. The switch adds only defaults that are not zero; background and old tilemap records
// need none beyond type and id.
void ResetElement(CLayerElementBase* element, uint32_t kind) {
    std::memset(static_cast<void*>(element), 0, ElementSize(kind));
    element->m_type = kind;
    element->m_id = -1;
    switch (kind) {
    case LAYER_ELEMENT_INSTANCE:
        static_cast<CLayerInstanceElement*>(element)->m_instanceId = -1;
        break;
    case LAYER_ELEMENT_SPRITE: {
        auto* e = static_cast<CLayerSpriteElement*>(element);
        e->m_spriteIndex = -1;
        e->m_sequenceDirection = 1.0f;
        e->m_imageSpeed = 1.0f;
        e->m_xscale = e->m_yscale = 1.0f;
        e->m_colour = 0xFFFFFFFFu;
        e->m_alpha = 1.0f;
        break;
    }
    case LAYER_ELEMENT_TILEMAP: {
        auto* e = static_cast<CLayerTilemapElement*>(element);
        e->m_tileSetIndex = -1;
        e->m_mask = 0x7FFFFFFFu;
        break;
    }
    case LAYER_ELEMENT_PARTICLE_SYSTEM:
        static_cast<CLayerParticleSystemElement*>(element)->m_systemId = -1;
        break;
    case LAYER_ELEMENT_TILE: {
        auto* e = static_cast<CLayerTileElement*>(element);
        e->m_index = -1;
        e->m_xscale = e->m_yscale = 1.0f;
        e->m_colour = 0xFFFFFFFFu;
        e->m_alpha = 1.0f;
        break;
    }
    case LAYER_ELEMENT_SEQUENCE: {
        auto* e = static_cast<CLayerSequenceElement*>(element);
        e->m_sequenceIndex = -1;
        e->m_instanceId = -1;
        e->m_speedScale = 1.0f;
        e->m_xscale = e->m_yscale = 1.0f;
        e->m_colour = 0xFFFFFFFFu;
        e->m_alpha = 1.0f;
        break;
    }
    default:
        break;
    }
}

// The record last given back is the first taken again. Each must be given back once: pushed twice
// running, it would link to itself and be handed out to several owners.
void Push(LayerPool* pool, void* record) {
    auto* free = static_cast<FreeRecord*>(record);
    free->next = static_cast<FreeRecord*>(pool->head);
    pool->head = free;
    ++pool->freeCount;
}

// Records are made zeroed and given their defaults when they leave the pool.
void Grow(LayerPool* pool, size_t size, int32_t count) {
    for (int32_t i = 0; i < count; ++i) Push(pool, MEMORY_ALLOC_ZERO(size));
}

void* Take(LayerPool* pool, size_t size) {
    // With 32 records to start and none returned, the 33rd take adds 32 and sets growth to 64; the
    // 65th adds 64 and sets growth to 128.
    if (pool->freeCount == 0) {
        // A pool that was never filled has a growth of 0, so it starts from its initial count, or
        // from 1 without one.
        if (pool->growth < 1) pool->growth = pool->initial > 0 ? pool->initial : 1;
        Grow(pool, size, pool->growth);
        pool->growth *= 2;
    }
    auto* record = static_cast<FreeRecord*>(pool->head);
    pool->head = record->next;
    --pool->freeCount;
    return record;
}

void Drain(LayerPool* pool) {
    while (pool->head != nullptr) {
        auto* record = static_cast<FreeRecord*>(pool->head);
        // The link is read before the record is freed, since it lies inside it.
        pool->head = record->next;
        MemoryManager_Free(record);
    }
    pool->freeCount = 0;
}

// Adds to whatever the list already holds, so Layer_InitPools drains first. Growth starts at the
// same count, which makes the first refill double the pool.
void Fill(LayerPool* pool, size_t size, int32_t count) {
    pool->initial = count;
    pool->growth = count;
    Grow(pool, size, count);
}

} // namespace

void Layer_InitPools() {
    // Needed even when the pools are not ready: the free functions push without looking at
    // poolsReady, so records may have come back since the last drain.
    Layer_FreePools();
    Fill(&g_Rooms.layers.layers, sizeof(CLayer), kLayerInitial);
    for (uint32_t kind = 1; kind < LAYER_ELEMENT_KIND_COUNT; ++kind)
        Fill(&g_Rooms.layers.elements[kind], ElementSize(kind), kInitial[kind]);
    Fill(&g_Rooms.layers.tileBlocks, sizeof(OldTileBlock), kBlockInitial);
    g_Rooms.layers.globalTileMask = 0x7FFFFFFFu;
    Layer_FreeScriptInstance();
    g_Rooms.layers.poolsReady = true;
}

void Layer_FreePools() {
    Drain(&g_Rooms.layers.layers);
    for (LayerPool& pool : g_Rooms.layers.elements) Drain(&pool);
    Drain(&g_Rooms.layers.tileBlocks);
    g_Rooms.layers.poolsReady = false;
}

void Layer_ResetState() {
    // Both calls must come before the assignment below. It wipes the pool heads and the instance
    // pointer, which would leave the pooled records unreachable and the engine root still set.
    Layer_FreePools();
    Layer_FreeScriptInstance();
    g_Rooms.layers = LayerState{};
}

CLayer* Layer_NewLayerRecord() {
    if (!g_Rooms.layers.poolsReady) Layer_InitPools();
    auto* layer = static_cast<CLayer*>(Take(&g_Rooms.layers.layers, sizeof(CLayer)));
    ResetLayer(layer);
    return layer;
}

CLayerElementBase* Layer_NewElement(LayerElementType kind) {
    // Checked before anything else because the kind indexes the pool array.
    if (kind == LAYER_ELEMENT_UNDEFINED || kind >= LAYER_ELEMENT_KIND_COUNT) return nullptr;
    if (!g_Rooms.layers.poolsReady) Layer_InitPools();
    auto* element = static_cast<CLayerElementBase*>(Take(&g_Rooms.layers.elements[kind], ElementSize(kind)));
    ResetElement(element, kind);
    return element;
}

// The typed makers pass a fixed, valid kind, so the kind check never gives them null, and their
// casts hold because the record was sized for that kind.
CLayerBackgroundElement* Layer_NewBackgroundElement() {
    return static_cast<CLayerBackgroundElement*>(Layer_NewElement(LAYER_ELEMENT_BACKGROUND));
}
CLayerInstanceElement* Layer_NewInstanceElement() {
    return static_cast<CLayerInstanceElement*>(Layer_NewElement(LAYER_ELEMENT_INSTANCE));
}
CLayerOldTilemapElement* Layer_NewOldTilemapElement() {
    return static_cast<CLayerOldTilemapElement*>(Layer_NewElement(LAYER_ELEMENT_OLD_TILEMAP));
}
CLayerSpriteElement* Layer_NewSpriteElement() {
    return static_cast<CLayerSpriteElement*>(Layer_NewElement(LAYER_ELEMENT_SPRITE));
}
CLayerTilemapElement* Layer_NewTilemapElement() {
    return static_cast<CLayerTilemapElement*>(Layer_NewElement(LAYER_ELEMENT_TILEMAP));
}
CLayerParticleSystemElement* Layer_NewParticleSystemElement() {
    return static_cast<CLayerParticleSystemElement*>(Layer_NewElement(LAYER_ELEMENT_PARTICLE_SYSTEM));
}
CLayerTileElement* Layer_NewTileElement() {
    return static_cast<CLayerTileElement*>(Layer_NewElement(LAYER_ELEMENT_TILE));
}
CLayerSequenceElement* Layer_NewSequenceElement() {
    return static_cast<CLayerSequenceElement*>(Layer_NewElement(LAYER_ELEMENT_SEQUENCE));
}

OldTileBlock* Layer_NewTileBlock() {
    if (!g_Rooms.layers.poolsReady) Layer_InitPools();
    auto* block = static_cast<OldTileBlock*>(Take(&g_Rooms.layers.tileBlocks, sizeof(OldTileBlock)));
    // Cleared on the way out as well as on the way in, since the first word still holds the
    // free-list link.
    std::memset(static_cast<void*>(block), 0, sizeof(OldTileBlock));
    return block;
}

void Layer_FreeLayerRecord(CLayer* layer) {
    if (layer == nullptr) return;
    // Release runs while the layer still holds its pointers; the reset would wipe them.
    layer->Release();
    ResetLayer(layer);
    Push(&g_Rooms.layers.layers, layer);
}

// Does not unlink the element. Take it out of its layer's list first, as the reset clears m_next
// and a walk over that list would stop here.
void Layer_FreeElementRecord(CLayerElementBase* element) {
    if (element == nullptr) return;
    const uint32_t kind = element->m_type;
    if (kind == LAYER_ELEMENT_UNDEFINED || kind >= LAYER_ELEMENT_KIND_COUNT) return;
    if (kind == LAYER_ELEMENT_BACKGROUND) {
        MemoryManager_Free(static_cast<CLayerBackgroundElement*>(element)->m_settings);
    } else if (kind == LAYER_ELEMENT_TILEMAP) {
        uint32_t* cells = static_cast<CLayerTilemapElement*>(element)->m_cells;
        // Cells that lie in the game data are borrowed from it and stay; others belong to the
        // element and go with it.
        if (cells != nullptr && !GameData_Contains(cells)) MemoryManager_Free(cells);
    } else if (kind == LAYER_ELEMENT_OLD_TILEMAP) {
        MemoryManager_Free(static_cast<CLayerOldTilemapElement*>(element)->m_tileList);
    }
    ResetElement(element, kind);
    Push(&g_Rooms.layers.elements[kind], element);
}

void Layer_FreeTileBlock(OldTileBlock* block) {
    if (block == nullptr) return;
    std::memset(static_cast<void*>(block), 0, sizeof(OldTileBlock));
    Push(&g_Rooms.layers.tileBlocks, block);
}

int32_t Layer_PoolFreeCount(LayerElementType kind) {
    // The undefined kind passes this check and reads 0, since nothing here pushes a record on its
    // pool.
    if (kind >= LAYER_ELEMENT_KIND_COUNT) return 0;
    return g_Rooms.layers.elements[kind].freeCount;
}
