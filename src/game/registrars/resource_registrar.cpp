/*
 * Registers the built-ins that work on assets: sprites, textures, fonts, scripts, paths, time
 * lines, objects, rooms, sequences, curves and effects. One constant table maps each script name
 * to its routine, argument count and optional condition, and a single call registers it from top
 * to bottom. The asset tag built-ins follow through a registrar of their own, so the family is the
 * table plus whatever that adds. The headings inside the table are only for reading: a row's
 * position decides its index, which is why some rows sit away from others of their kind.
 */
#include "game/registrars/game_registrars.h"

#include "assets/sprites/builtins_nine_slice.h"
#include "draw/sprites/builtins_runtime_sprites.h"
#include "draw/text/builtins_font.h"
#include "draw/text/builtins_sprite_font.h"
#include "game/tags/builtins_tags.h"
#include "graphics/effects/builtins_fx.h"
#include "graphics/textures/builtins_texture.h"
#include "objects/builtins_assets.h"
#include "objects/builtins_object_types.h"
#include "objects/builtins_sprites.h"
#include "objects/motion/builtins_paths.h"
#include "objects/timelines/builtins_timelines.h"
#include "rooms/builtins_rooms.h"
#include "rooms/layers/builtins_layer_fx.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_routine.h"
#include "script/builtins/builtins_script_calls.h"
#include "sequences/builtins_sequence.h"
#include "sequences/curves/builtins_animcurve.h"
#include "sequences/playback/builtins_sprite_speed.h"

namespace {

// A short name for the condition that many rows below carry as their fourth value. It is attached
// row by row, not by heading: a row added under a "newer format" heading without it falls back to
// the default condition of BuiltinRow, as the plain rows do. Conditional and plain rows alternate
// in places, so check the row itself: room_get_viewport has the condition, while
// room_set_view_enabled just after it does not. From sequence_length to the end of the table, each
// row has it. The value is the same one the misc table spells out in full, so both tables follow
// one rule.
constexpr BuiltinWhen kNewer = BuiltinWhen::NewerFormat;

// The resource family in registration order, which fixes every index.
constexpr BuiltinRow kResourceBuiltins[] = {
    // Sprites: queries, masks, caches, offsets and boxes.
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteGetNumber, 1},
    {"sprite_get_width", F_SpriteGetWidth, 1},
    {"sprite_get_height", F_SpriteGetHeight, 1},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_cache_size", F_SpriteSetCacheSize, 2},
    {"sprite_set_cache_size_ext", F_SpriteSetCacheSizeExt, 3},
    {"font_set_cache_size", F_FontSetCacheSize, 2},
    {"sprite_get_tpe", F_SpriteGetTPE, 2},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBBox, 5},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    // Sprites made at run time.
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    // Sprites deleted, copied, saved, fetched and flushed.
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_save", F_SpriteSave, 3},
    {"sprite_prefetch", F_SpritePrefetch, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1},
    {"sprite_flush", F_SpriteFlush, 1},
    {"sprite_flush_multi", F_SpriteFlushMulti, 1},
    // Sprite speeds (newer format).
    {"sprite_set_speed", F_SpriteSetSpeed, 3, kNewer},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, 1, kNewer},
    {"sprite_get_speed", F_SpriteGetSpeed, 1, kNewer},
    // Nine-slice settings.
    {"sprite_get_nineslice", F_SpriteGetNineslice, 1},
    {"sprite_set_nineslice", F_SpriteSetNineslice, 2},
    {"sprite_nineslice_create", F_SpriteNinesliceCreate, 0},
    // Textures and texture groups (newer format).
    {"texture_is_ready", F_TextureIsReady, 1, kNewer},
    {"texture_prefetch", F_TexturePrefetch, 1, kNewer},
    {"texture_flush", F_TextureFlush, 1, kNewer},
    {"texturegroup_get_textures", F_TextureGroupGetTextures, 1, kNewer},
    {"texturegroup_get_sprites", F_TextureGroupGetSprites, 1, kNewer},
    {"texturegroup_get_fonts", F_TextureGroupGetFonts, 1, kNewer},
    {"texturegroup_get_tilesets", F_TextureGroupGetTilesets, 1, kNewer},
    {"texture_debug_messages", F_TextureDebugMessages, 1, kNewer},
    // Fonts, scripts, paths, time lines, objects and rooms.
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add_enable_aa", F_FontAddEnableAA, 1},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0},
    {"font_add", F_FontAdd, 6},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_execute", F_ScriptExecute, -1},
    {"script_execute_ext", F_ScriptExecuteExt, -1},
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", F_PathGetLength, 1},
    {"path_get_kind", F_PathGetKind, 1},
    {"path_get_closed", F_PathGetClosed, 1},
    {"path_get_precision", F_PathGetPrecision, 1},
    {"path_get_number", F_PathGetNumber, 1},
    {"path_get_point_x", F_PathGetPointX, 2},
    {"path_get_point_y", F_PathGetPointY, 2},
    {"path_get_point_speed", F_PathGetPointSpeed, 2},
    {"path_get_x", F_PathGetX, 2},
    {"path_get_y", F_PathGetY, 2},
    {"path_get_speed", F_PathGetSpeed, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
    {"timeline_exists", F_TimelineExists, 1},
    {"timeline_get_name", F_TimelineGetName, 1},
    {"timeline_add", F_TimelineAdd, 0},
    {"timeline_delete", F_TimelineDelete, 1},
    {"timeline_moment_clear", F_TimelineMomentClear, 2},
    {"timeline_clear", F_TimelineClear, 1},
    {"timeline_moment_add", F_TimelineMomentAdd, 3},
    {"timeline_moment_add_script", F_TimelineMomentAddScript, 3},
    {"timeline_size", F_TimelineSize, 1},
    {"timeline_max_moment", F_TimelineMaxMoment, 1},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", F_ObjectGetSprite, 1},
    {"object_get_solid", F_ObjectGetSolid, 1},
    {"object_get_visible", F_ObjectGetVisible, 1},
    {"object_get_persistent", F_ObjectGetPersistent, 1},
    {"object_get_mask", F_ObjectGetMask, 1},
    {"object_get_parent", F_ObjectGetParent, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetSprite, 2},
    {"object_set_solid", F_ObjectSetSolid, 2},
    {"object_set_visible", F_ObjectSetVisible, 2},
    {"object_set_persistent", F_ObjectSetPersistent, 2},
    {"object_set_mask", F_ObjectSetMask, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3}, // the same routine as the spelling above
    // Room viewports (newer format).
    {"room_set_viewport", F_RoomSetViewport, 7, kNewer},
    {"room_get_viewport", F_RoomGetViewport, 2, kNewer},
    // Room views, copies and instances.
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    // Room cameras (newer format).
    {"room_get_camera", F_RoomGetCamera, 2, kNewer},
    {"room_set_camera", F_RoomSetCamera, 3, kNewer},
    // Asset lookups.
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
    // Sequences, animation curves and effects (newer format).
    {"sequence_length", F_SequenceLength, 2, kNewer},
    {"sequence_fps", F_SequenceFps, 2, kNewer},
    {"sequence_loopmode", F_SequenceLoopmode, 2, kNewer},
    {"sequence_name", F_SequenceName, 2, kNewer},
    {"sequence_get_length", F_SequenceGetLength, 1, kNewer},
    {"sequence_get_fps", F_SequenceGetFps, 1, kNewer},
    {"sequence_get_loopmode", F_SequenceGetLoopmode, 1, kNewer},
    {"sequence_get_name", F_SequenceGetName, 1, kNewer},
    {"sequence_get_tracks", F_SequenceGetTracks, 1, kNewer},
    {"sequence_track_get_name", F_SequenceTrackGetName, 1, kNewer},
    {"sequence_track_get_type", F_SequenceTrackGetType, 1, kNewer},
    {"sequence_track_get_animcurves", F_SequenceTrackGetAnimcurves, 1, kNewer},
    {"sequence_track_get_numkeyframes", F_SequenceTrackGetNumkeyframes, 1, kNewer},
    {"sequence_track_get_keyframe", F_SequenceTrackGetKeyframe, 2, kNewer},
    {"sequence_track_get_tracks", F_SequenceTrackGetTracks, 1, kNewer},
    {"animcurve_get", F_AnimcurveGet, 1, kNewer},
    {"animcurve_get_channel", F_AnimcurveGetChannel, 2, kNewer},
    {"animcurve_get_channel_index", F_AnimcurveGetChannelIndex, 2, kNewer},
    {"animcurve_channel_evaluate", F_AnimcurveChannelEvaluate, 2, kNewer},
    {"sequence_create", F_SequenceCreate, 0, kNewer},
    {"sequence_destroy", F_SequenceDestroy, 1, kNewer},
    {"sequence_get", F_SequenceGet, 1, kNewer},
    {"sequence_exists", F_SequenceExists, 1, kNewer},
    {"animcurve_create", F_AnimcurveCreate, 0, kNewer},
    {"animcurve_destroy", F_AnimcurveDestroy, 1, kNewer},
    {"animcurve_exists", F_AnimcurveExists, 1, kNewer},
    {"animcurve_channel_new", F_AnimcurveChannelNew, 0, kNewer},
    {"animcurve_point_new", F_AnimcurvePointNew, 0, kNewer},
    {"sequence_keyframe_new", F_SequenceKeyframeNew, 1, kNewer},
    {"sequence_keyframedata_new", F_SequenceKeyframedataNew, 1, kNewer},
    {"sequence_track_new", F_SequenceTrackNew, 1, kNewer},
    {"sequence_get_objects", F_SequenceGetObjects, 1, kNewer},
    {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3, kNewer},
    {"fx_create", F_FxCreate, 1, kNewer},
    {"fx_get_name", F_FxGetName, 1, kNewer},
    {"fx_get_parameter_names", F_FxGetParameterNames, 1, kNewer},
    {"fx_get_parameter", F_FxGetParameter, 2, kNewer},
    {"fx_get_parameters", F_FxGetParameters, 1, kNewer},
    {"fx_get_single_layer", F_FxGetSingleLayer, 1, kNewer},
    {"fx_set_parameter", F_FxSetParameter, -1, kNewer},
    {"fx_set_parameters", F_FxSetParameters, 2, kNewer},
    {"fx_set_single_layer", F_FxSetSingleLayer, 2, kNewer},
    {"layer_set_fx", F_LayerSetFx, 2, kNewer},
    {"layer_get_fx", F_LayerGetFx, 1, kNewer},
    {"layer_clear_fx", F_LayerClearFx, 1, kNewer},
    {"layer_enable_fx", F_LayerEnableFx, 2, kNewer},
    {"layer_fx_is_enabled", F_LayerFxIsEnabled, 1, kNewer},

};

} // namespace

// The resource family spans the floors of every kind of asset, so its registrar stands at the top.
// It ends with the asset tag built-ins.
void RegisterResourceFunctions() {
    // Rows must keep their places even where they look misfiled. font_set_cache_size sits at
    // position 15, counting from 0, among the sprite rows; moving it down to the other font rows
    // would give it a new index and pull sprite_get_tpe, now at 16, and the rows between down by
    // one. The two spellings of room_set_background_color likewise take an index each, so dropping
    // one as a duplicate would shift everything after it. The count -1 marks rows such as
    // script_execute, which pass on a varying number of arguments; a fixed number there would no
    // longer describe the call.
    Function_AddTable(kResourceBuiltins);
    // This has to come after the table, because the tag built-ins take the indexes that follow its
    // last row. Called first, it would push every row above along by the number of built-ins it
    // registers: with ten of them, sprite_exists would start ten places later. It also has to stay
    // inside this function, since the interaction family is registered as soon as it returns and
    // counts on from here. For the same reason, a row added at the end of the table is not free of
    // side effects: it leaves the earlier rows alone but still moves the tag built-ins and all
    // later families.
    RegisterTagFunctions();
}
