/*
 * Turns script calls into work on runtime sprites: arguments are read by position, the sprite is
 * looked up and its kind checked, and a sprite function then does the job. Calls that take a
 * surface go through a temporary bitmap that is released when the call ends. Adding a frame,
 * deleting, assigning and merging finish by telling the instances, after the sprite itself has
 * changed. Prefetch and flush share one path, steered by a flag, for a single sprite and for an
 * array of them.
 */
#include "draw/sprites/builtins_runtime_sprites.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "assets/bitmap32.h"
#include "assets/bitmap_loader.h"
#include "assets/skeleton/skeleton_sprite.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/tbitmap.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/sprites/runtime_sprite.h"
#include "draw/sprites/runtime_sprite_table.h"
#include "draw/sprites/sprite_url_loads.h"
#include "foundation/text/console.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/images/png_writer.h"
#include "graphics/textures/texture_queries.h"
#include "objects/collision/bounding_box.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "script/values/value_converters.h"

namespace {

// The comparison is strict: 0.5 is on, while 0 and -1 are off.
bool Switch(const RValue* args, int32_t i) { return ArgGetReal(args, i) > 0.0; }

// A URL needs the HTTP client's loader, which a program without the net floor lacks.
bool RefuseUnavailable(const char* builtin, const char* name) {
    // Both conditions must hold, so a plain file name passes whether or not the loader is there.
    if (Sprite_IsUrl(name) && !Sprite_UrlLoadsAvailable()) {
        ReportRuntimeError("%s: loading sprites from URLs is not available yet", builtin);
        return true;
    }
    return false;
}

// The rectangle of a surface as a bitmap, or null when nothing could be read.
std::unique_ptr<TBitmap> SurfaceRectangle(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height) {
    const std::vector<uint32_t> pixels = Surface_GetPixels(surface, x, y, width, height);
    if (pixels.empty()) return nullptr;
    // The loader is declared after the pixel vector and is therefore destroyed first, so the
    // pixels outlive anything the loader does with them.
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_CreateFromPixels(pixels.data(), width, height));
    return std::unique_ptr<TBitmap>(loader->CreateBitmap(0));
}

// The messages of the two-sprite built-ins that take only bitmap sprites, in their order.
bool RefuseKinds(const char* builtin, const CSprite* destination, const CSprite* source) {
    struct Rule {
        const CSprite* sprite;
        int32_t kind;
        const char* text;
    };
    // The order decides which message is shown, since the first match ends the loop. With a
    // skeleton destination and a vector source, the second rule fires before the third, and the
    // error names the vector source.
    const Rule rules[] = {
        {destination, SPRITE_KIND_VECTOR, "not supported for vector sprites - destination sprite is a vector sprite"},
        {source, SPRITE_KIND_VECTOR, "not supported for vector sprites - source sprite is a vector sprite"},
        {destination, SPRITE_KIND_SKELETON,
         "not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {source, SPRITE_KIND_SKELETON, "not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    for (const Rule& rule : rules)
        if (rule.sprite->m_kind == rule.kind) {
            ReportRuntimeError("%s: %s", builtin, rule.text);
            return true;
        }
    return false;
}

// The texture ids of a bitmap sprite's frames: its page entries' or its own.
std::vector<int32_t> FrameTextures(const CSprite& sprite) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < sprite.m_frameCount; ++i) {
        // The page entry wins over the sprite's own texture for the same frame. A frame with
        // neither adds nothing, so the list can be shorter than the frame count and its positions
        // need not match frame numbers.
        if (sprite.m_frames != nullptr && sprite.m_frames[i] != nullptr)
            ids.push_back(sprite.m_frames[i]->texture);
        else if (static_cast<size_t>(i) < sprite.m_textures.size())
            ids.push_back(sprite.m_textures[static_cast<size_t>(i)]);
    }
    return ids;
}

// Flush or prefetch of one sprite's textures; false when the call is to end with -1. `name` opens
// every console line.
bool Residency(const char* name, int32_t index, const CSprite& sprite, bool flush) {
    if (sprite.m_kind == SPRITE_KIND_VECTOR) {
        OutputConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
        return false;
    }
    if (sprite.m_kind == SPRITE_KIND_SKELETON) {
        // A skeleton's textures are its atlas pages; the call answers -1 either way.
        if (sprite.m_skeleton == nullptr) {
            OutputConsole->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", name, index);
            return false;
        }
        for (int32_t page = 0; page < sprite.m_skeleton->GetAtlasPageCount(); ++page) {
            const int32_t id = sprite.m_skeleton->GetAtlasTexture(page);
            // A page with the id -1 is reported and the loop goes on to the next page. Another id
            // that has no texture is passed over without a message.
            if (id == -1) {
                OutputConsole->Output("%s: spine sprite atlas texture not valid (sprite id %d)\n", name, index);
            } else if (Texture_Exists(id)) {
                if (flush)
                    Texture_FlushId(id);
                else
                    Texture_PrefetchId(id);
            }
        }
        // False is returned even after the pages were handled. It makes the single call answer -1
        // and ends the array call at this sprite.
        return false;
    }
    for (int32_t id : FrameTextures(sprite)) {
        // Ids without a texture are skipped silently and do not turn the result into a failure.
        if (!Texture_Exists(id)) continue;
        if (flush)
            Texture_FlushId(id);
        else
            Texture_PrefetchId(id);
    }
    return true;
}

// The answer 0 stands both for a handled sprite and for an index without a sprite, which differs
// only by its console line. The answer -1 comes from Residency: vector and skeleton sprites.
void SpriteResidency(RValue* result, const RValue* args, bool flush) {
    const char* name = flush ? "sprite_flush" : "sprite_prefetch";
    const int32_t index = ArgGetInt32(args, 0);
    const CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) {
        OutputConsole->Output("%s: Sprite id %d not found\n", name, index);
        RValue_SetReal(result, 0.0);
        return;
    }
    // Draws that are still queued may use the textures about to be flushed, so the batch goes out
    // first. A prefetch takes nothing away and needs no such step.
    if (flush) GR_FlushBatch();
    RValue_SetReal(result, Residency(name, index, *sprite, flush) ? 0.0 : -1.0);
}

// The result stays -1 until the whole array has been walked. An unknown index is reported and
// skipped, but a vector or skeleton sprite stops the walk. So [bitmap, unknown, bitmap] handles
// both bitmaps and answers 0, while [bitmap, vector, bitmap] handles only the first and answers
// -1.
void SpriteResidencyMulti(RValue* result, const RValue* args, bool flush) {
    const char* name = flush ? "sprite_flush_multi" : "sprite_prefetch_multi";
    RValue_SetReal(result, -1.0);
    if (RValue_Kind(&args[0]) != KIND_ARRAY) {
        OutputConsole->Output("%s: parameter should be array of sprite indices\n", name);
        return;
    }
    const RefDynamicArrayOfRValue* list = args[0].arr;
    if (list == nullptr || list->m_length <= 0) {
        OutputConsole->Output("%s: array parameter invalid\n", name);
        return;
    }
    // One batch flush before the loop serves the whole array, because nothing inside the loop
    // draws.
    if (flush) GR_FlushBatch();
    for (int32_t i = 0; i < list->m_length; ++i) {
        const int32_t index = RValue_ToInt32(&list->m_items[i]);
        const CSprite* sprite = Sprite_Data(index);
        if (sprite == nullptr) {
            OutputConsole->Output("%s: Sprite id %d not found\n", name, index);
            continue;
        }
        if (!Residency(name, index, *sprite, flush)) return;
    }
    RValue_SetReal(result, 0.0);
}

} // namespace

BUILTIN(F_SpriteSetAlphaFromSprite, 2) {
    CSprite* sprite = Sprite_Data(ArgGetInt32(args, 0));
    const CSprite* source = Sprite_Data(ArgGetInt32(args, 1));
    if (sprite == nullptr || source == nullptr) return;
    // Anything but a bitmap sprite is refused here, skeleton sprites included; the source gets the
    // same test below.
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        ReportRuntimeError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a "
                           "vector sprite");
        return;
    }
    if (source->m_kind != SPRITE_KIND_BITMAP) {
        ReportRuntimeError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                           "transparency from is a vector sprite");
        return;
    }
    Sprite_SetAlphaFromSprite(sprite, source);
}

BUILTIN(F_SpriteAdd, 6) {
    const char* name = ArgGetString(args, 0);
    if (RefuseUnavailable("sprite_add", name)) return;
    // The long form: name, frames, precise, transparent, smooth, preload, x and y origin.
    const bool longForm = argc >= 8;
    const int32_t frames = ArgGetInt32(args, 1);
    const bool precise = longForm && Switch(args, 2);
    const bool removeBack = Switch(args, longForm ? 3 : 2);
    const bool smooth = Switch(args, longForm ? 4 : 3);
    // In the long form argument 5, preload, is never read, which is why the origin moves by two
    // places, from 4 and 5 to 6 and 7.
    const int32_t originX = ArgGetInt32(args, longForm ? 6 : 4), originY = ArgGetInt32(args, longForm ? 7 : 5);
    RValue_SetReal(result, Sprite_AddFromFile(name, frames, precise, removeBack, smooth, originX, originY, false));
}

BUILTIN(F_SpriteReplace, 7) {
    const int32_t index = ArgGetInt32(args, 0);
    const char* name = ArgGetString(args, 1);
    // The preset -1 covers a missing sprite and a refused URL. A replacement that was tried and
    // failed answers 0 instead, so a script can tell the two apart.
    RValue_SetReal(result, -1.0);
    if (!Sprite_Exists(index)) return;
    if (RefuseUnavailable("sprite_replace", name)) return;
    const bool longForm = argc >= 9;
    const int32_t frames = ArgGetInt32(args, 2);
    // The short form counts as precise here, whereas in sprite_add the short form does not. The
    // positions follow the same pattern as there, moved up by one for the leading sprite index.
    const bool precise = !longForm || Switch(args, 3);
    const bool removeBack = Switch(args, longForm ? 4 : 3);
    const bool smooth = Switch(args, longForm ? 5 : 4);
    const int32_t originX = ArgGetInt32(args, longForm ? 7 : 5), originY = ArgGetInt32(args, longForm ? 8 : 6);
    RValue_SetReal(result, Sprite_Replace(index, name, frames, precise, removeBack, smooth, originX, originY) ? 1.0 : 0.0);
}

BUILTIN(F_SpriteCreateFromSurface, 8) {
    // The sprite is made and its index stored in the result before the surface is read. When the
    // read fails, the call still answers with the index of that empty sprite.
    const int32_t index = Sprite_AddEmpty();
    RValue_SetReal(result, index);
    const int32_t surface = ArgGetInt32(args, 0);
    const int32_t x = ArgGetInt32(args, 1), y = ArgGetInt32(args, 2);
    const int32_t width = ArgGetInt32(args, 3), height = ArgGetInt32(args, 4);
    std::unique_ptr<TBitmap> image = SurfaceRectangle(surface, x, y, width, height);
    if (image == nullptr) return;
    // The long form: surface, rectangle, precise, transparent, smooth, preload, x and y origin,
    // with the image's own alpha kept.
    if (argc >= 11) {
        Sprite_CreateFromBitmap(Sprite_Data(index), image.get(), Switch(args, 5), Switch(args, 6), Switch(args, 7),
                                Switch(args, 8), ArgGetInt32(args, 9), ArgGetInt32(args, 10), true);
        return;
    }
    // The short form is always precise and never preloaded. The last argument keeps the image's
    // own alpha only when no background is to be removed, so the transparency comes from one
    // source or the other. With exactly 8 arguments there is no y origin and it becomes 0.
    const bool removeBack = Switch(args, 5);
    Sprite_CreateFromBitmap(Sprite_Data(index), image.get(), true, removeBack, Switch(args, 6), false,
                            ArgGetInt32(args, 7), argc >= 9 ? ArgGetInt32(args, 8) : 0, !removeBack);
}

BUILTIN(F_SpriteAddFromSurface, 8) {
    const int32_t index = ArgGetInt32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        ReportRuntimeError("sprite_add_from_surface: not supported with vector sprites");
        return;
    }
    // A new frame is added beside bitmaps the sprite already holds in memory. A sprite that holds
    // none is refused before the surface is read.
    if (sprite->m_bitmaps.empty()) {
        ReportRuntimeError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
        return;
    }
    std::unique_ptr<TBitmap> image =
        SurfaceRectangle(ArgGetInt32(args, 1), ArgGetInt32(args, 2), ArgGetInt32(args, 3), ArgGetInt32(args, 4),
                         ArgGetInt32(args, 5));
    if (image == nullptr) return;
    const bool removeBack = Switch(args, 6);
    Sprite_AddFrameFromBitmap(sprite, image.get(), removeBack, Switch(args, 7), !removeBack);
    // Instances are told last, once the frame is in the sprite, so that whatever they work out
    // again sees the new frame.
    Instances_SpriteChanged(index);
}

BUILTIN(F_SpriteSaveStrip, 2) {
    const CSprite* sprite = Sprite_Data(ArgGetInt32(args, 0));
    const char* name = ArgGetString(args, 1);
    if (sprite == nullptr || name[0] == '\0') return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        ReportRuntimeError("sprite_save_strip: not supported for vector sprites");
        return;
    }
    if (sprite->m_frameCount <= 0) return;
    // The strip's size is worked out in 64 bits, because width times frame count, and then times
    // height, may exceed 32 bits before the limits below are checked.
    const int64_t width = static_cast<int64_t>(sprite->m_width) * sprite->m_frameCount, height = sprite->m_height;
    // One flag gathers the reasons to give up: too few bitmaps, an empty size, or more pixels than
    // allowed. The buffer is allocated only when all of them pass, and a bad frame in the loop
    // clears the flag as well.
    bool whole = static_cast<int64_t>(sprite->m_bitmaps.size()) >= sprite->m_frameCount && width > 0 && height > 0 &&
                 width * height <= kBitmap32MaxPixels && width <= INT32_MAX;
    std::vector<uint32_t> strip;
    // The strip starts as opaque black, which is what remains visible beside or below a frame that
    // is smaller than the sprite.
    if (whole) strip.assign(static_cast<size_t>(width * height), 0xFF000000u);
    for (int32_t i = 0; whole && i < sprite->m_frameCount; ++i) {
        const CBitmap32* frame = sprite->m_bitmaps[static_cast<size_t>(i)];
        if (frame == nullptr || !frame->IsValid()) {
            whole = false;
            break;
        }
        // Each frame is cut to the sprite's size. A wider frame would otherwise write into its
        // neighbour's cell, and a taller one past the end of the buffer.
        const int32_t w = std::min(frame->GetWidth(), sprite->m_width), h = std::min<int32_t>(frame->GetHeight(), height);
        // Frames lie side by side, so a row of the strip runs through all of them. With three
        // frames of width 32 the strip is 96 wide, and pixel (5, 2) of frame 1 lands at 2 * 96 + 1
        // * 32 + 5 = 229.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                strip[static_cast<size_t>(y * width + static_cast<int64_t>(i) * sprite->m_width + x)] = frame->Pixel(x, y);
    }
    if (!whole) {
        OutputConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
        return;
    }
    // The width fits the cast because it was checked against INT32_MAX above.
    write_png_file(name, strip.data(), static_cast<int32_t>(width), static_cast<int32_t>(height));
}

BUILTIN(F_SpriteDelete, 1) {
    const int32_t index = ArgGetInt32(args, 0);
    const bool deleted = Sprite_Delete(index);
    // A user's box is made again without the sprite: a point at its position, unless it has another mask.
    if (deleted) Instances_SpriteChanged(index);
    RValue_SetReal(result, deleted ? 1.0 : -1.0);
}

BUILTIN(F_SpriteDuplicate, 1) { RValue_SetReal(result, Sprite_Duplicate(ArgGetInt32(args, 0))); }

BUILTIN(F_SpriteAssign, 2) {
    const int32_t destination = ArgGetInt32(args, 0), source = ArgGetInt32(args, 1);
    const CSprite* to = Sprite_Data(destination);
    const CSprite* from = Sprite_Data(source);
    if (to == nullptr || from == nullptr) {
        ReportRuntimeError("Cannot assign to or from non-existing sprite");
        return;
    }
    // Kinds are checked only after both sprites are known to exist, since RefuseKinds reads them
    // without a null test.
    if (RefuseKinds("sprite_assign", to, from)) return;
    if (!Sprite_Assign(destination, source)) {
        ReportRuntimeError("Error assigning a sprite.");
        return;
    }
    // Only a successful assignment reaches the instances; the error path above returns first.
    Instances_SpriteChanged(destination);
}

BUILTIN(F_SpriteMerge, 2) {
    const int32_t destination = ArgGetInt32(args, 0);
    CSprite* to = Sprite_Data(destination);
    const CSprite* from = Sprite_Data(ArgGetInt32(args, 1));
    if (to == nullptr || from == nullptr) {
        ReportRuntimeError("Cannot merge to or from non-existing sprite");
        return;
    }
    if (RefuseKinds("sprite_merge", to, from)) return;
    Sprite_Merge(to, from);
    Instances_SpriteChanged(destination);
}

BUILTIN(F_SpriteSave, 3) {
    const CSprite* sprite = Sprite_Data(ArgGetInt32(args, 0));
    if (sprite == nullptr) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        ReportRuntimeError("sprite_save: not supported for vector sprites");
        return;
    }
    // The frame number is passed on unchecked here; a null bitmap is the sign that there is
    // nothing to save.
    const CBitmap32* bitmap = sprite->FrameBitmap(ArgGetInt32(args, 1));
    if (bitmap == nullptr) {
        OutputConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    // GetData needs somewhere to put the byte count. The value is not used afterwards, as the
    // writer works from width and height.
    int32_t bytes = 0;
    write_png_file(ArgGetString(args, 2), bitmap->GetData(&bytes), bitmap->GetWidth(), bitmap->GetHeight());
}

BUILTIN(F_SpritePrefetch, 1) { SpriteResidency(result, args, false); }
BUILTIN(F_SpriteFlush, 1) { SpriteResidency(result, args, true); }
BUILTIN(F_SpritePrefetchMulti, 1) { SpriteResidencyMulti(result, args, false); }
BUILTIN(F_SpriteFlushMulti, 1) { SpriteResidencyMulti(result, args, true); }
