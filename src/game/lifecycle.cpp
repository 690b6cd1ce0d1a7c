#include "game/lifecycle.h"

#include <cstdint>
#include <iterator>
#include <span>

#include "assets/font_table.h"
#include "assets/skeleton/sk_runtime.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/embedded_images.h"
#include "assets/textures/embedded_textures.h"
#include "assets/textures/texture_debug.h"
#include "assets/textures/texture_groups.h"
#include "assets/textures/texture_pages.h"
#include "assets/textures/texture_table.h"
#include "audio/al/al_state.h"
#include "audio/audio_engine_state.h"
#include "audio/sound_assets.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/ds_free_all.h"
#include "debugger/link/debug_link.h"
#include "debugger/overlay/debug_overlay_draw.h"
#include "draw/debug_draw.h"
#include "draw/draw_state.h"
#include "draw/particles/particles.h"
#include "draw/room_draw/room_draw_state.h"
#include "draw/sprites/tile_set_draw.h"
#include "draw/text/text_state.h"
#include "files/files_state.h"
#include "foundation/debug_messages.h"
#include "foundation/files/temp_directory.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/profiler.h"
#include "foundation/random_well512.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/timing.h"
#include "foundation/text/crc32.h"
#include "foundation/timing_markers.h"
#include "game/engine_state.h"
#include "game/floor_hooks.h"
#include "game/frame/frame_log.h"
#include "game/frame/frame_tick.h"
#include "game/frame/time_sources.h"
#include "game/package/chunk_readers.h"
#include "game/package/package_file.h"
#include "game/registrars/builtin_variable_registrars.h"
#include "game/start/crash_reports.h"
#include "game/start/game_options.h"
#include "game/start/languages.h"
#include "game/tags/tag_manager.h"
#include "graphics/device/frame_pacer.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/surfaces.h"
#include "graphics/draw_colour.h"
#include "graphics/effects/effects_manager.h"
#include "graphics/images/gif_recording.h"
#include "graphics/shaders/shaders.h"
#include "graphics/shaders/vertex_buffers.h"
#include "graphics/shaders/vertex_format.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/textures/page_decode.h"
#include "graphics/textures/texture_queries.h"
#include "net/http_client.h"
#include "net/socket_table.h"
#include "objects/collision/collision_state.h"
#include "objects/events/async_requests.h"
#include "objects/events/input_event_passes.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/command_state.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_hot_fields.h"
#include "objects/motion/motion_planners.h"
#include "objects/motion/mp_grid.h"
#include "objects/motion/path_table.h"
#include "objects/object_chunk.h"
#include "objects/object_type.h"
#include "objects/saves/game_save.h"
#include "objects/saves/high_scores.h"
#include "objects/timelines/timeline.h"
#include "objects/timelines/timeline_chunk.h"
#include "physics/physics_state.h"
#include "rollback/core/core_record.h"
#include "rollback/rollback_globals.h"
#include "rooms/layers/layer_pools.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/room_table.h"
#include "rooms/rooms_registrars.h"
#include "rooms/rooms_state.h"
#include "rooms/tiles/background_table.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_variables.h"
#include "script/builtins/date_time.h"
#include "script/calls/access_state.h"
#include "script/calls/code_locals.h"
#include "script/calls/code_table.h"
#include "script/calls/scripts.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/errors/script_exceptions.h"
#include "script/errors/show_error.h"
#include "script/gc/collector.h"
#include "script/gc/gc_thread.h"
#include "script/package/chunk_tag.h"
#include "script/package/game_header.h"
#include "script/structs/prototypes.h"
#include "script/vm/breakpoints.h"
#include "script/vm/calls/vm_frame.h"
#include "sequences/curves/anim_curve_chunk.h"
#include "sequences/playback/sequence_lifetime.h"
#include "sequences/sequence_chunk.h"
#include "system/extensions/extension_chunk.h"
#include "system/extensions/extension_packages.h"
#include "system/general_state.h"
#include "system/input/gamepad_devices.h"
#include "system/input/gamepad_mapping.h"
#include "system/input/gamepad_table.h"
#include "system/input/gestures.h"
#include "system/input/input_query.h"
#include "system/input/input_recorder.h"
#include "system/input/input_state.h"
#include "system/input/input_update.h"
#include "system/window/gui_transform.h"
#include "system/window/main_window.h"
#include "system/window/view_mappings.h"

namespace {

using LifecycleStep = void (*)();

// A chunk the row's subsystem reads, and its reader (the subsystem's own function).
struct ChunkRow {
    uint32_t tag; // ChunkTag("OBJT")
    ChunkReader reader;
};

// A row names only the steps it has (designated initialisers); the others stay null.
struct LifecycleRow {
    const char* name;
    LifecycleStep init = nullptr;
    LifecycleStep packageLoading = nullptr; // the walk is about to start: the tables its chunks fill start empty
    std::span<const ChunkRow> chunks = {};
    LifecycleStep packageLoaded = nullptr;
    LifecycleStep packageGone = nullptr;
    LifecycleStep shutdown = nullptr;
};

void FoundationInit() {
    Timing_Init();
    Crc32_InitTable();
    MemoryManager_EnablePools();
    InitTempDirectory();
}

// The large blocks the memory manager keeps for reuse are the last package's.
void FoundationGone() {
    Random_Reset();
    MemoryManager_ReleaseKeptBlocks();
}

// A head-less run collects nothing while it runs (no collector thread is started, no full
// collection runs before the package goes); any other pass starts with the collector on.
void CollectorInit() {
    GC_SetEnabled(!g_CommandLine.headless);
    GC_SetFullCollectionsBlocked(g_CommandLine.headless);
}

void ScriptsGone() {
    Script_Free(); // the scripts and the global initialisation code
    Code_FreeTable();
    CodeLocals_Free();
}

// Breakpoints name code addresses, the unhandled-exception handler is one of the game's functions,
// and the interpreter's record (its comparison tolerance among it), the access record (the game's
// copy-on-write option among it) and the error flags are the game's own.
void InterpreterGone() {
    Breakpoints_Reset();
    Exception_Reset();
    VMState_Reset();
    AccessState_Reset();
    ErrorPendingFlag = false;
    ErrorOccurred = false;
}

// Instance ids go on from the last one of the header, which the walk has read.
void InstanceIdsFromHeader() { Instance_SetLastId(static_cast<int32_t>(g_GameHeader.lastInstanceId)); }

// Instances go before the objects whose lists hold them; the events hold code, so the whole
// row stands above the package image.
void ObjectsGone() {
    GameSave_Reset();
    Collision_ResetState();
    Instance_ResetState();
    Commands_ResetState();
    Object_FreeEventLists();
    Object_FreeAll();
}

void OptionsLanguagesTagsGone() {
    Options_Forget();
    Language_Free();
    Tags_FreeAll();
}

// Time sources hold the game's callbacks and pending events hold its maps and buffers.
void PendingWorkGone() {
    TimeSource_Clear();
    AsyncRequests_Clear();
}

// The element and layer counters and the pools are the program pass's. The camera and view
// built-ins are the first names of the table, before the header scan registers the families.
void RoomsInit() {
    Layer_ResetState();
    g_Rooms.cameras.Reset();
    RegisterCameraFunctions();
}

// Rooms and cameras start empty; the newer format makes the default camera before any room's.
// The room draw's port scale and the GUI settings start again with the room table.
void RoomsLoading() {
    Room_ResetTables();
    Window_ViewMappings().portScaleX = 1.0f;
    Window_ViewMappings().portScaleY = 1.0f;
    GuiTransform_ResetSettings();
    Background_Init();
    g_Rooms.cameras.Clear();
    if (RunSettings_NewPackageFormat()) g_Rooms.cameras.CreateDefault();
}

// Rooms hold creation code and point into the package; cameras hold the game's methods; the
// layer-script instance is one of the game's objects.
void RoomsGone() {
    Room_FreeRunningRooms();
    Room_FreeAll();
    Background_Free();
    Layer_FreeScriptInstance();
    g_Rooms.cameras.Clear();
}

void RoomsShutdown() {
    Layer_FreePools();
    g_Rooms.cameras.Reset();
}

// The keyboard and mouse state, the virtual keys, the recorder and the input passes start each pass
// afresh; the recorder's buffers go with the buffer table.
void InputInit() {
    Input_Reset();
    InputPasses_Reset();
}

// The caption is the package's display name (copied at the header scan).
void CaptionGone() { Window_SetCaption(nullptr); }

// The profiler's code names point into the package; its tree stays until shut-down, for the
// report at game end.
void ProfilerGone() { CProfiler::SetCodeNames(nullptr); }

void GamepadsStart() {
    GamePad_Init();
    GamePad_StartBackEnd();
}

void GamepadsShutdown() {
    GamePad_StopBackEnd();
    GamePad_Shutdown();
    GamepadMappings_Reset();
}

// The pages' textures, the groups and the embedded images point into the package image. TPAG
// stays the loader's own chunk: the pages' reader takes its entries from the package record.
void TexturePagesLoading() {
    TexturePages_Reset();
    TextureGroups_Free();
    EmbeddedImages_Free();
}

// Every texture is the game's: its pages, and whatever it made from them.
void TexturePagesGone() {
    // A frame handed to scripts names a page entry in the image: a later package's bytes at the same
    // address are no frame.
    FrameHandles_ForgetPackage();
    EmbeddedImages_Free();
    TextureGroups_Free();
    TexturePages_Free();
    TextureTable_Free();
    // The cached PNG points into the package; the texture scale and debug level are the game's choice.
    PageDecode_Reset();
    TextureDebug_Reset();
}

// Sprite frames and masks, nine-slice blocks and font glyphs point into the package image.
void SpritesAndFontsLoading() {
    Sprite_Init();
    Font_Init();
}

void SpritesAndFontsGone() {
    Font_Shutdown();
    Sprite_Free();
}

// Vertex formats are the game's, and shaders name texts of the package: both go with it.
void ShadersAndFormatsGone() {
    Shaders_FreeAll();
    VertexFormat_FreeAll();
}

void WindowAndDeviceShutdown() {
    GR_D3D_Finish();
    Window_Destroy();
}

// Building order, with these orders kept on purpose (package gone and shut-down walk upwards):
// - what the higher floors install into the lower ones comes first, before anything can reach it;
// - the game settings, which the start of a pass fills before any row runs, come next, so that
//   they go back to their start last;
// - the collector's pending work (its thread, dispose calls, queued releases) is taken back after
//   the buffers and before the data structures go, and the collector's tables are the very last:
//   once every other row has let go of the package, one full collection frees what its game made;
// - the collector thread, which the package loader starts once the global object exists, stops
//   right after its pending work was taken back, so that the last collections free on the main
//   thread and no thread outlives its package (tests and the "-exit" change of game start the
//   next package without one);
// - the script runtime's prototypes lived in the global root container, which the collector's
//   pending work lets go of: they are forgotten right after it;
// - variable names outlive the collector's pending work, whose dispose calls look names up;
// - every record that holds code or points into the package (scripts, code, options, languages,
//   tags, breakpoints, the objects' events, texture pages and groups, embedded images, sprites and
//   fonts) stands above the package image, so it goes before `FreePackageData`; sprites and fonts,
//   which name page entries, go before the pages, and their collector proxies leave the roots
//   while the root container still exists;
// - the rooms stand above the scripts and the objects: their creation code, placed-instance code
//   and instances go first;
// - the physics record (fixture templates) stands below the rooms, whose worlds go first;
// - the sequences and animation curves stand above the package image (their names come from it)
//   and below the rooms, whose sequence elements hold sequence instances and go first;
// - a row that reads chunks names them (`.chunks`) and empties its table in `.packageLoading`, so
//   the walk finds its reader here and every package starts from nothing;
// - the built-in function table is keyed by the package (its format chooses rows): the header
//   scan registers the families, and the table goes with the package; the camera built-ins, which
//   come before the families, register as the pass begins (the rooms' init), so that the next pass
//   registers them afresh before its package's scan.
constexpr ChunkRow kObjectChunks[] = {{ChunkTag("OBJT"), OBJT_Load}};
constexpr ChunkRow kPathChunks[] = {{ChunkTag("PATH"), PATH_Load}};
constexpr ChunkRow kTimelineChunks[] = {{ChunkTag("TMLN"), TMLN_Load}};
constexpr ChunkRow kRoomChunks[] = {{ChunkTag("ROOM"), Room_Load}, {ChunkTag("BGND"), Background_Load}};
constexpr ChunkRow kTexturePageChunks[] = {
    {ChunkTag("TXTR"), TXTR_Load}, {ChunkTag("TGIN"), TextureGroups_Load}, {ChunkTag("EMBI"), EmbeddedImages_Load}};
constexpr ChunkRow kExtensionChunks[] = {{ChunkTag("EXTN"), Extension_LoadChunk}};
constexpr ChunkRow kSpriteAndFontChunks[] = {{ChunkTag("SPRT"), Sprite_Load}, {ChunkTag("FONT"), FONT_Load}};
constexpr ChunkRow kShaderChunks[] = {{ChunkTag("SHDR"), SHDR_Load}};
constexpr ChunkRow kEffectChunks[] = {{ChunkTag("FEDS"), FEDS_Load}};
constexpr ChunkRow kSequenceChunks[] = {{ChunkTag("ACRV"), AnimCurve_Load}, {ChunkTag("SEQN"), Sequence_Load}};
constexpr ChunkRow kAudioChunks[] = {
    {ChunkTag("SOND"), Audio_Load}, {ChunkTag("AGRP"), AudioGroup_Load}, {ChunkTag("AUDO"), Audio_AudoChunk}};

constexpr LifecycleRow kRows[] = {
    {.name = "hooks the higher floors install", .init = InstallFloorHooks},
    // The command line and the package loader fill the settings before the table's first walk; they
    // go back to their start only after every other row has let go of the game (the high scores,
    // written at shut-down, still find the save folder).
    {.name = "game settings", .shutdown = GameSettings_Reset},
    {.name = "memory, clock, random numbers and temporary files", .init = FoundationInit, .packageGone = FoundationGone},
    // Instance slots outlive the objects' row: the collector frees the last instances of a package
    // (those no room held) in its full collection below, each giving its slot back first.
    {.name = "instance hot fields", .packageGone = InstanceHot_ResetState},
    {.name = "collector tables", .init = CollectorInit, .packageGone = GC_CollectEverything, .shutdown = GC_Reset},
    {.name = "built-in variables", .init = InitBuiltinVariables, .shutdown = BuiltinVariable_FreeTable},
    {.name = "built-in functions", .packageGone = Function_FreeTable},
    // The package's variable ids number the name table and the global-declaration flags (its variable
    // chunk's counts are in the package record, which the package image's row empties).
    {.name = "variable names", .packageLoaded = Variable_ResetGlobalFlags, .packageGone = VariableNames_Reset},
    {.name = "data structures", .packageGone = DS_FreeAll},
    {.name = "collector thread", .packageGone = GC_ResetThreadState},
    {.name = "prototypes", .packageGone = Prototypes_Forget},
    {.name = "collector's pending work", .packageGone = GC_Finish},
    {.name = "buffers", .packageGone = Buffer_FreeAll},
    {.name = "package image", .packageGone = FreePackageData},
    // Sounds point into the image and group files, and voices play them: every group load ends,
    // every voice stops and the device the engine opened closes (its thread joined) before the
    // image and the buffers go, so no audio thread outlives its package.
    {.name = "sounds, audio groups, voices and emitters",
     .packageLoading = Audio_PackageGone,
     .chunks = kAudioChunks,
     .packageGone = Audio_PackageGone},
    {.name = "options, languages and tags", .packageLoading = Options_Defaults, .packageGone = OptionsLanguagesTagsGone},
    {.name = "texture pages, texture groups and embedded images",
     .init = EmbeddedTextures_InitProgram,
     .packageLoading = TexturePagesLoading,
     .chunks = kTexturePageChunks,
     .packageGone = TexturePagesGone},
    // Surfaces hold slots of the texture table: they go before it does.
    {.name = "surfaces and the surface stack", .init = Surfaces_Reset, .packageGone = Surfaces_PackageGone},
    // Each recording writes into a buffer of its own: they go before the buffers do.
    {.name = "GIF recordings", .init = GifRecordings_Reset, .packageGone = GifRecordings_Reset},
    {.name = "sprites and fonts",
     .packageLoading = SpritesAndFontsLoading,
     .chunks = kSpriteAndFontChunks,
     .packageGone = SpritesAndFontsGone},
    // The hooks are installed with the other floors' at the pass's start and kept until its end.
    {.name = "skeleton runtime", .packageGone = SkeletonRuntime_PackageGone, .shutdown = SkeletonRuntime_Reset},
    {.name = "draw colour", .packageGone = Draw_ResetColour},
    // The circle precision, the script's primitive and the drawing switches start at their
    // defaults, and the primitive forgets the package's textures when the package goes; so does the
    // selected font, an index into the package's fonts. The built-in font goes at shut-down.
    {.name = "draw state", .init = Draw_InitDefaults, .packageGone = Draw_InitDefaults, .shutdown = Text_Shutdown},
    {.name = "room draw", .init = RoomDraw_ResetState, .packageGone = RoomDraw_ResetState},
    // The overlay's saved slot; its font is the device's and stays with it.
    {.name = "debug drawing", .init = DebugDraw_Reset},
    // Types, systems and emitters are the game's; the package's shape images point into its image.
    // The shape textures are made once the device exists (start-up) and go at shut-down.
    {.name = "particles",
     .init = Particles_Reset,
     .packageLoaded = Particles_FindShapeImages,
     .packageGone = Particles_PackageGone,
     .shutdown = Particles_Shutdown},
    // Vertex buffers are the game's; their device copies go with the device (`GR_D3D_Shutdown`).
    {.name = "vertex buffers", .init = VertexBuffer_FreeAll, .packageGone = VertexBuffer_FreeAll},
    {.name = "vertex formats and shaders",
     .packageLoading = Shaders_FreeAll,
     .chunks = kShaderChunks,
     .packageGone = ShadersAndFormatsGone},
    // The descriptions are the package's; a game may add its own, which go with it.
    {.name = "filter and effect descriptions",
     .packageLoading = EffectsManager_ForgetDescriptions,
     .chunks = kEffectChunks,
     .packageGone = Effects_PackageGone},
    {.name = "objects and instances",
     .init = Highscore_Reset,
     .packageLoading = Object_InitTable,
     .chunks = kObjectChunks,
     .packageLoaded = InstanceIdsFromHeader,
     .packageGone = ObjectsGone,
     .shutdown = Highscore_Shutdown},
    {.name = "paths", .init = Path_FreeAll, .packageLoading = Path_FreeAll, .chunks = kPathChunks, .packageGone = Path_FreeAll},
    {.name = "timelines", .packageLoading = TimeLine_Init, .chunks = kTimelineChunks, .packageGone = TimeLine_Free},
    {.name = "scripts and code", .packageLoading = Script_Init, .packageGone = ScriptsGone},
    {.name = "sequences and animation curves",
     .packageLoading = Sequence_FreeAll,
     .chunks = kSequenceChunks,
     .packageGone = Sequence_FreeAll},
    {.name = "physics", .init = Physics_ResetState, .packageGone = Physics_ResetState},
    {.name = "rooms, layers and cameras",
     .init = RoomsInit,
     .packageLoading = RoomsLoading,
     .chunks = kRoomChunks,
     .packageLoaded = Background_PrepareTextures,
     .packageGone = RoomsGone,
     .shutdown = RoomsShutdown},
    {.name = "interpreter", .packageGone = InterpreterGone},
    {.name = "date functions' time zone", .packageGone = Date_ResetTimeZone},
    // The dialog on screen is the game's: its child ends before the requests go.
    {.name = "dialogs", .packageGone = InputQuery_Reset},
    // Every transfer stops (the transfer thread ends) before the requests it writes into go.
    {.name = "HTTP transfers", .packageGone = HttpWorkers_Reset},
    {.name = "time sources and asynchronous requests", .packageGone = PendingWorkGone},
    {.name = "motion-planning grids", .packageGone = MPGrid_FreeAll, .shutdown = MPGrid_FreeAll},
    {.name = "potential-field planner settings", .packageGone = Motion_ResetPotentialSettings},
    {.name = "open files, the ini file and collected buffer requests", .packageGone = Files_PackageGone},
    // Sockets and servers are the game's: they go before the buffers and requests their events name.
    {.name = "sockets, servers and reliable datagrams", .init = Network_Reset, .packageGone = Network_Reset},
    {.name = "rollback core", .init = Rollback_ResetCoreRecord, .packageGone = Rollback_ResetCoreRecord},
    // The settings, players, input definitions (the package's keys and labels) and blocks.
    {.name = "rollback sessions", .init = Rollback_ResetGlobals, .packageGone = Rollback_ResetGlobals},
    {.name = "engine state", .init = InitEngineState},
    // Without "-minidumpdir" a crash report goes to the save area, which the game's name decides.
    {.name = "crash reports", .packageLoaded = CrashReports_PackageLoaded},
    {.name = "frame pacing", .init = FramePacing_Reset},
    {.name = "timing markers", .init = TimingMarkers_Reset},
    // The game's version shown on the menu is the package's.
    {.name = "debug overlay", .init = DebugOverlay_Reset, .packageGone = DebugOverlay_Reset},
    {.name = "present pacing and refresh rate", .init = GR_FramePacer_Reset},
    {.name = "frame log", .packageGone = FrameLog_Close},
    {.name = "frame profiler", .packageGone = ProfilerGone, .shutdown = CProfiler::Shutdown},
    {.name = "debug messages", .init = DebugMessages_Reset, .shutdown = DebugMessages_Reset},
    {.name = "debugger link", .init = DebugLink_Reset, .packageGone = DebugLink_ForgetPackage, .shutdown = DebugLink_Reset},
    {.name = "keyboard, mouse and recordings",
     .init = InputInit,
     .packageGone = InputRecorder_PackageGone,
     .shutdown = IO_Shutdown},
    // Touch histories, recognisers and the queued events with their maps are the game's: they go
    // before the data structures do.
    {.name = "touch gestures", .init = Gesture_Reset, .packageGone = Gesture_Reset, .shutdown = Gesture_Shutdown},
    // The mappings a game added go with it; the engine's own and the files' stay for the run.
    {.name = "gamepads and their mappings",
     .init = GamepadsStart,
     .packageGone = GamePad_PackageGone,
     .shutdown = GamepadsShutdown},
    // Every render and sampler state starts at its default as each pass begins; the state stack
    // (the game's start state at its bottom) goes with the game. The script's matrix stack and
    // lights start again.
    {.name = "GPU state", .init = GraphicsState_PassStart, .packageGone = GPUState_DropSaved},
    {.name = "main window and graphics device",
     .init = WindowState_Reset,
     .packageGone = CaptionGone,
     .shutdown = WindowAndDeviceShutdown},
    {.name = "platform hooks, pause event and device orientations", .init = General_Startup, .shutdown = General_Shutdown},
    {.name = "extension packages",
     .packageLoading = Extension_FreePackages,
     .chunks = kExtensionChunks,
     .packageGone = Extension_FreePackages},
    // Devices it opened stop and close, and its contexts go, at shut-down (the audio engine closes
    // the one it opened when its package goes).
    {.name = "audio device layer", .shutdown = AL_ResetState},
};

constexpr int32_t kRowCount = static_cast<int32_t>(std::size(kRows));

// Whether a walk is under way: a fatal exit from inside one leaves its steps alone.
bool g_lifecycleWalking = false;

struct LifecycleWalk {
    bool outer;
    LifecycleWalk() : outer(!g_lifecycleWalking) { g_lifecycleWalking = true; }
    ~LifecycleWalk() {
        if (outer) g_lifecycleWalking = false;
    }
};

void Forward(LifecycleStep LifecycleRow::*step) {
    const LifecycleWalk walk;
    for (const LifecycleRow& row : kRows)
        if (row.*step != nullptr) (row.*step)();
}

void Backward(LifecycleStep LifecycleRow::*step) {
    const LifecycleWalk walk;
    for (int32_t i = kRowCount - 1; i >= 0; --i)
        if (kRows[i].*step != nullptr) (kRows[i].*step)();
}

} // namespace

void Lifecycle_Init() { Forward(&LifecycleRow::init); }
void Lifecycle_PackageLoading() { Forward(&LifecycleRow::packageLoading); }

ChunkReader Lifecycle_FindChunkReader(uint32_t tag) {
    for (const LifecycleRow& row : kRows)
        for (const ChunkRow& chunk : row.chunks)
            if (chunk.tag == tag) return chunk.reader;
    return nullptr;
}

void Lifecycle_PackageLoaded() { Forward(&LifecycleRow::packageLoaded); }
void Lifecycle_PackageGone() { Backward(&LifecycleRow::packageGone); }

void Lifecycle_BeforeFatalExit() {
    if (g_lifecycleWalking) return;
    try {
        Lifecycle_PackageGone();
    } catch (...) {
        // The process ends either way; what could not be let go is the exit's to take.
    }
}

void Lifecycle_Shutdown() {
    Lifecycle_PackageGone();
    Backward(&LifecycleRow::shutdown);
}
