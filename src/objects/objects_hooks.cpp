/*
 * Holds the single record of pointers through which objects and rooms call upward: each setter
 * overwrites one entry, and readers go through the getter.
 */
#include "objects/objects_hooks.h"

namespace {

// Constant initialisation makes every entry null before any dynamic initialiser runs, so an early
// setter call is not overwritten later.
constinit ObjectsHooks g_hooks{};

} // namespace

// The reference is to the live record, so a caller that keeps it sees later installs and the
// reset.
const ObjectsHooks& ObjectsHooks_Get() { return g_hooks; }

// Only the pointer is kept, so the table must outlive its installation; passing null empties the
// entry.
void ObjectsHooks_SetInput(const InputOperations* input) { g_hooks.input = input; }

void ObjectsHooks_SetRunValues(const RunValueAccess* runValues) { g_hooks.runValues = runValues; }
void ObjectsHooks_SetInputSave(const InputSaveState* inputSave) { g_hooks.inputSave = inputSave; }
void ObjectsHooks_SetSequences(const SequenceAssetLookups* sequences) { g_hooks.sequences = sequences; }
void ObjectsHooks_SetGraphicsView(const GraphicsViewAccess* graphicsView) { g_hooks.graphicsView = graphicsView; }

void ObjectsHooks_SetSounds(const SoundAssetLookups* sounds) { g_hooks.sounds = sounds; }
void ObjectsHooks_SetShaders(const ShaderAssetLookups* shaders) { g_hooks.shaders = shaders; }
void ObjectsHooks_SetSequencePlayback(const SequencePlayback* playback) { g_hooks.sequencePlayback = playback; }

void ObjectsHooks_SetHttpReaper(void (*reap)()) { g_hooks.reapHttpWorkers = reap; }
void ObjectsHooks_SetSpriteSequences(const SpriteSequenceAnimation* animation) { g_hooks.spriteSequences = animation; }

void ObjectsHooks_SetFillRectangle(void (*fill)(float x1, float y1, float x2, float y2, uint32_t colour)) {
    g_hooks.fillRectangle = fill;
}

void ObjectsHooks_SetTileDrawing(const TileDrawing* tiles) { g_hooks.tiles = tiles; }

void ObjectsHooks_SetPhysicsWorlds(const PhysicsWorldOperations* worlds) { g_hooks.physicsWorlds = worlds; }

void ObjectsHooks_Reset() { g_hooks = ObjectsHooks{}; }
