#pragma once

#include <cstdint>

#include "rooms/layers/layer.h"

class CInstance;

// Layers and elements come from free pools and go back to them: building and tearing down rooms
// allocates nothing once the pools have grown to what the game needs. A pool grows by its growth
// count when it runs dry, and the growth count then doubles.
struct LayerPool {
    void* head = nullptr; // free records, linked through their first word
    int32_t freeCount = 0;
    int32_t growth = 0;
    int32_t initial = 0;
};

// The layer system's process-wide values: none changes when rooms change.
struct LayerState {
    LayerPool layers{};
    LayerPool elements[LAYER_ELEMENT_KIND_COUNT]{}; // by kind, 1 to 8
    LayerPool tileBlocks{};
    int32_t nextElementId = 0;  // the first element of a run gets 0; ids are never reused
    int32_t lastLayerId = 0;    // the last id given to a layer made at run time
    int32_t maxDataLayerId = 0; // the highest layer id of the game data
    bool poolsReady = false;
    int32_t targetRoom = -1;    // the room the layer built-ins act on, -1 the current room
    uint32_t globalTileMask = 0x7FFFFFFFu;
    CInstance* scriptInstance = nullptr; // the instance layer scripts run for, a collector root
    bool forceDrawDepth = false;         // every layer drawn at the forced depth
    float forcedDepth = 0.0f;
};


// Fills every pool afresh (the records already taken stay with their owners), sets the global
// tile mask to 0x7FFFFFFF and marks the pools ready.
void Layer_InitPools();
// Frees every pooled record and clears the ready flag.
void Layer_FreePools();
// A new pass of the program: the pools go, the counters start again.
void Layer_ResetState();

// Records from the pools, with the defaults of their kind.
CLayer* Layer_NewLayerRecord();
CLayerElementBase* Layer_NewElement(LayerElementType kind);
CLayerBackgroundElement* Layer_NewBackgroundElement();
CLayerInstanceElement* Layer_NewInstanceElement();
CLayerOldTilemapElement* Layer_NewOldTilemapElement();
CLayerSpriteElement* Layer_NewSpriteElement();
CLayerTilemapElement* Layer_NewTilemapElement();
CLayerParticleSystemElement* Layer_NewParticleSystemElement();
CLayerTileElement* Layer_NewTileElement();
CLayerSequenceElement* Layer_NewSequenceElement();
OldTileBlock* Layer_NewTileBlock();

// Back to the pools, reset; an element's settings record and a tilemap's cells that do not lie
// in the package are freed first.
void Layer_FreeLayerRecord(CLayer* layer);
void Layer_FreeElementRecord(CLayerElementBase* element);
void Layer_FreeTileBlock(OldTileBlock* block);

// The free count of a kind's pool (tests).
int32_t Layer_PoolFreeCount(LayerElementType kind);

