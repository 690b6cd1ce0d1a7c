#pragma once

#include <cstdint>
#include <string>

#include "foundation/matrix.h"

class CBackground;
class CInstance;
class CLayer;
class CObject;
class CPhysicsFixture;
class CPhysicsWorld;
class CRoom;
class CSequence;
class CVObjectBase;
class IBuffer;
struct CLayerSequenceElement;
struct CLayerTilemapElement;
struct RValue;

// Where objects and rooms reach the floors above them, as the lower floors do (foundation_hooks.h,
// script/script_hooks.h): each owner installs its table once at start-up (`InstallFloorHooks`) and
// one reset takes every entry out. Only what is owned above stands here: the keyboard and mouse
// state that the system floor publishes, the parts of a game save that the game and the system
// floor keep, and the sequence and audio floors' asset tables. What instances read of sprites and textures
// is data on the asset floor below (src/assets/), read directly.

// What the mouse pass asks of the system floor's input; the keys, buttons, wheel and window
// visibility it reads are data below (events/input_snapshot.h).
struct InputOperations {
    // A device's position in room coordinates, through the views as they stand when asked.
    void (*mouseRoom)(int32_t device, int32_t* x, int32_t* y) = nullptr;
    // The touch-gesture recognisers, run first in the mouse pass with the clock's time
    // (microseconds).
    void (*processGestures)(int64_t now) = nullptr;
};

// The parts of a game save that the floors above own. The run's values in the save's header (the
// engine state of the built-in variables and the frame loop), owned by the game floor:
struct SavedRunValues {
    int32_t transitionKind = 0;
    int32_t score = 0;
    bool showScore = false;
    bool showScoreSet = false; // whether the game has set show_score
    std::string captionScore;  // empty when unset
    int32_t lives = 0;
    bool showLives = false;
    std::string captionLives;
    double health = 0.0;
    bool showHealth = false;
    std::string captionHealth;
    int32_t cursorSprite = -1;
    int32_t cursorFrame = 0; // the cursor sprite's animation frame counter
    bool drawEvents = true;  // draw_enable_drawevent
};
struct RunValueAccess {
    void (*get)(SavedRunValues* out) = nullptr;
    void (*set)(const SavedRunValues& values) = nullptr;
    // Every request for another room puts transition_kind back to 0 (a loaded save may have set it).
    void (*clearTransition)() = nullptr;
};
// The input block (the virtual keys), owned by the system floor; `read` changes nothing unless it
// read the whole block.
struct InputSaveState {
    void (*write)(IBuffer* buffer) = nullptr;
    bool (*read)(IBuffer* buffer) = nullptr;
};

// The sequence and animation-curve tables (asset kinds 11 and 12), owned by the sequences floor:
// a name by index (null for no asset or no name) and the lowest index of a name (-1 for none).
struct SequenceAssetLookups {
    const char* (*sequenceName)(int32_t index) = nullptr;
    int32_t (*findSequence)(const char* name) = nullptr;
    const char* (*curveName)(int32_t index) = nullptr;
    int32_t (*findCurve)(const char* name) = nullptr;
    // Whether the index names a sequence the package has loaded so far (the rooms' sequence lists).
    bool (*sequenceLoaded)(int32_t index) = nullptr;
};

// What the rooms and objects ask of the graphics device's view, owned by the graphics floor: the
// view area with its culling rectangle, the matrices (null: kept), and whether a surface is the
// render target (a camera's projection turns over for one; asked of the surface stack, which the
// graphics floor keeps). The draw depth is data below (objects/instances/draw_depth.h).
struct GraphicsViewAccess {
    void (*setViewArea)(float x, float y, float w, float h, float angle) = nullptr;
    void (*setMatrices)(const Matrix44* world, const Matrix44* view, const Matrix44* projection) = nullptr;
    bool (*surfaceIsTarget)() = nullptr;
};

// The sound-asset table (asset kind 2), owned by the audio floor: a name by index (null for no
// sound or no name; the caller keeps the index inside the table) and the last index of a name
// (-1 for none).
struct SoundAssetLookups {
    const char* (*soundName)(int32_t index) = nullptr;
    int32_t (*findSound)(const char* name) = nullptr;
};

// The shader table (asset kind 10), owned by the graphics floor: a name by index (null for none)
// and the index of a name (-1 for none).
struct ShaderAssetLookups {
    const char* (*shaderName)(int32_t index) = nullptr;
    int32_t (*findShader)(const char* name) = nullptr;
};

// What the layer built-ins ask of a sequence element's instance (`SequencePlayback::operate`).
enum SequenceInstanceOp : int32_t {
    SEQUENCE_OP_HEADPOS,
    SEQUENCE_OP_HEADDIR,
    SEQUENCE_OP_SPEEDSCALE,
    SEQUENCE_OP_PAUSE,
    SEQUENCE_OP_PLAY,
    SEQUENCE_OP_GET_HEADPOS,
    SEQUENCE_OP_GET_HEADDIR,
    SEQUENCE_OP_GET_SPEEDSCALE,
    SEQUENCE_OP_GET_LENGTH,
    SEQUENCE_OP_IS_PAUSED,
    SEQUENCE_OP_IS_FINISHED,
    SEQUENCE_OP_GET_INSTANCE,
    SEQUENCE_OP_GET_SEQUENCE,
};

// The playing sequences, owned by the sequences floor: the sequence instance a sequence element
// makes when it is initialised and lets go when it is released, the sequences' event methods, and
// the operations of the layer_sequence_* built-ins.
struct SequencePlayback {
    // A new sequence instance for the element (its sequence, head and speed scale); its index, or -1
    // when none could be made.
    int32_t (*createInstance)(const CLayerSequenceElement* element) = nullptr;
    // "event_clean_up", then the instance goes (with what its keys made).
    void (*releaseInstance)(int32_t instanceIndex) = nullptr;
    // An event method of the instance's sequence, run on the instance (type 0 create, 1 destroy).
    void (*runInstanceEvent)(int32_t instanceIndex, int32_t type, int32_t subtype) = nullptr;
    // The event methods of the room's playing instances (the step events, asynchronous ones).
    void (*runRoomEvent)(CRoom* room, int32_t type, int32_t subtype) = nullptr;
    // The sequence a script argument names (a sequence struct, a name or an index); -1 for none.
    int32_t (*sequenceArgument)(const RValue* argument) = nullptr;
    // The operation on the instance of that index, with the argument of a setter; false, leaving
    // the result alone, when no such instance exists.
    bool (*operate)(int32_t instanceIndex, int32_t op, const RValue* argument, RValue* result) = nullptr;
    // A sequence element of a visible layer drawn from its instance's last evaluation, culled
    // against the view's rectangle (left, top, right, bottom).
    void (*drawElement)(const float cull[4], CLayer* layer, CLayerSequenceElement* element) = nullptr;
};

// A sprite's own sequence as the per-step animation of instances and of sprite elements plays it,
// owned by the sequences floor. The frames are those of the sequence's first track when that is a
// sprite-frames track.
struct SpriteSequenceAnimation {
    // The playback speed in frames per step: a per-second speed divided by the rate (nothing moves at
    // a rate of 0).
    float (*stepSpeed)(const CSequence* sequence, double fps) = nullptr;
    // The head under the sequence's playback mode (`Sequence_WrapHead`).
    void (*wrapHead)(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped) = nullptr;
    // The frame shown at the head (-1 when no key holds it); false, leaving `frame` alone, when the
    // first track is no sprite-frames track.
    bool (*frameAt)(CSequence* sequence, float head, float* frame) = nullptr;
    // The keyframe count of that track (0 without one) and a key's position and length (false for an
    // index outside the count).
    int32_t (*keyframeCount)(CSequence* sequence) = nullptr;
    bool (*keyAt)(CSequence* sequence, int32_t index, float* position, float* length) = nullptr;
    // Whether the sequence has message keys that a moving head could cross.
    bool (*hasMessageKeys)(const CSequence* sequence) = nullptr;
    // `Sequence_CollectSpriteMessages`: the message keys crossed, pending until the step posts them.
    void (*collectMessages)(CSequence* sequence, int32_t id, double fps, float speedScale, float direction,
                            float previous, float position) = nullptr;
    // The sequence's playback speed and its type, as sprite_get_info reports them.
    void (*playbackSpeed)(const CSequence* sequence, float* speed, int32_t* type) = nullptr;
    // sprite_get_info's members from the sequence: "messages" ({"frame", "message"} for each text
    // of each message key) and "frame_info" ({"frame", "duration", "image_index"} for each key of
    // its sprite-frames track), set on `info`.
    void (*addInfoMembers)(CSequence* sequence, CVObjectBase* info) = nullptr;
};

// The tile drawing of draw_tile and draw_tilemap, owned by the draw floor: one tile of a tile set
// (the cell word, its animation frame, its place and depth), and a tilemap at (x, y) and depth z
// culled against the current view.
struct TileDrawing {
    void (*drawTile)(CBackground* tileSet, uint32_t data, int32_t frame, float x, float y, float z) = nullptr;
    void (*drawTilemap)(CLayerTilemapElement* tilemap, float x, float y, float z) = nullptr;
};

// The physics worlds that rooms own, owned by the physics floor: a world of a scale (metres per
// pixel) and update speed with its gravity set, or null when the scale cannot be used (0 or not
// finite); a copy of a world's settings for a room copy; and the world's end, which frees the
// physics objects of the instances whose bodies are in it. An instance that goes takes its body
// out of whichever world holds it and frees its physics object (`forgetInstance`). The bodies that
// objects' physics settings describe are bound from a fixture template the instance side fills
// (instance_physics.cpp): made, given a circle (radius in metres) or an empty polygon and its
// points (metres), the object's material and body settings, bound with the instance's offset from
// the body's origin in pixels (the bind id, -1 when no fixture was made), then deleted.
struct PhysicsWorldOperations {
    CPhysicsWorld* (*make)(float scale, int32_t updateSpeed, float gravityX, float gravityY) = nullptr;
    CPhysicsWorld* (*clone)(const CPhysicsWorld* source) = nullptr;
    void (*destroy)(CPhysicsWorld* world) = nullptr;
    void (*forgetInstance)(CInstance* instance) = nullptr;
    float (*scale)(const CPhysicsWorld* world) = nullptr;
    CPhysicsFixture* (*makeTemplate)() = nullptr;
    void (*setCircle)(CPhysicsFixture* fixture, float radius) = nullptr;
    void (*setPolygon)(CPhysicsFixture* fixture) = nullptr;
    void (*addPoint)(CPhysicsFixture* fixture, float x, float y) = nullptr;
    void (*takeObjectSettings)(CPhysicsFixture* fixture, const CObject* object) = nullptr;
    int32_t (*bind)(CPhysicsWorld* world, CPhysicsFixture* fixture, CInstance* instance, float offsetX,
                    float offsetY) = nullptr;
    void (*deleteTemplate)(CPhysicsFixture* fixture) = nullptr;
};

struct ObjectsHooks {
    const InputOperations* input = nullptr;
    const RunValueAccess* runValues = nullptr;
    const InputSaveState* inputSave = nullptr;
    const SequenceAssetLookups* sequences = nullptr;
    const GraphicsViewAccess* graphicsView = nullptr;
    const SoundAssetLookups* sounds = nullptr;
    const SequencePlayback* sequencePlayback = nullptr;
    // The HTTP client's reaping of finished transfers, owned by the net floor: the request pump
    // runs it before it walks the list.
    void (*reapHttpWorkers)() = nullptr;
    const SpriteSequenceAnimation* spriteSequences = nullptr;
    // A filled rectangle of one colour (0xBBGGRR, with the draw alpha) through the draw floor's
    // shapes, corners as the shapes take them: what mp_grid_draw draws its cells with.
    void (*fillRectangle)(float x1, float y1, float x2, float y2, uint32_t colour) = nullptr;
    const ShaderAssetLookups* shaders = nullptr;
    const TileDrawing* tiles = nullptr;
    const PhysicsWorldOperations* physicsWorlds = nullptr;
};

const ObjectsHooks& ObjectsHooks_Get();
void ObjectsHooks_SetInput(const InputOperations* input);
void ObjectsHooks_SetRunValues(const RunValueAccess* runValues);
void ObjectsHooks_SetInputSave(const InputSaveState* inputSave);
void ObjectsHooks_SetSequences(const SequenceAssetLookups* sequences);
void ObjectsHooks_SetGraphicsView(const GraphicsViewAccess* graphicsView);
void ObjectsHooks_SetSounds(const SoundAssetLookups* sounds);
void ObjectsHooks_SetSequencePlayback(const SequencePlayback* playback);
void ObjectsHooks_SetHttpReaper(void (*reap)());
void ObjectsHooks_SetSpriteSequences(const SpriteSequenceAnimation* animation);
void ObjectsHooks_SetFillRectangle(void (*fill)(float x1, float y1, float x2, float y2, uint32_t colour));
void ObjectsHooks_SetShaders(const ShaderAssetLookups* shaders);
void ObjectsHooks_SetTileDrawing(const TileDrawing* tiles);
void ObjectsHooks_SetPhysicsWorlds(const PhysicsWorldOperations* worlds);
// Takes every entry out.
void ObjectsHooks_Reset();
