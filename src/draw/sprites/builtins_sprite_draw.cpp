/*
 * Turns script calls into sprite draws: the sprite is looked up, the frame is settled, and the
 * remaining arguments go on to the Sprite_Draw family. Part, stretched and tiled forms that take
 * no colour or alpha fill in white and the current draw alpha. A sprite that cannot be found ends
 * the call with a runtime error before anything is drawn. The two queries at the end draw nothing
 * and answer through result.
 */
#include "draw/sprites/builtins_sprite_draw.h"

#include <cmath>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/draw_arguments.h"
#include "draw/sprites/sprite_draw.h"
#include "draw/sprites/sprite_uvs.h"
#include "graphics/draw_colour.h"
#include "graphics/textures/texture_queries.h"
#include "objects/instances/draw_instance.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"

using namespace draw_arguments;

namespace {

// Carries no alpha byte, since the draws that take it receive alpha as an argument of its own.
constexpr uint32_t kWhite = 0xFFFFFF;


// The sprite argument's sprite, or null after the error.
CSprite* SpriteArgument(const RValue* args) {
    // The error is reported here, so a caller that gets null just has to stop; a report of its own
    // would be a second one.
    CSprite* sprite = Sprite_Data(ArgGetInt32(args, 0));
    if (sprite == nullptr) ReportRuntimeError("Trying to draw non-existing sprite.");
    return sprite;
}

// A negative subimg is the calling instance's own frame.
float SubImage(CVObjectBase* self, const RValue* args) {
    // The value stays a float because F_DrawSpriteExt passes its fraction on: 2.7 leaves here as
    // 2.7, while Frame makes it 2.
    const float subimg = F(args, 1);
    if (subimg >= 0.0f) return subimg;
    CInstance* instance = Instance_From(self);
    // When self is no instance there is no frame to borrow, and the negative value goes back to
    // the caller unchanged.
    return instance != nullptr ? std::floor(instance->GetImageIndex()) : subimg;
}

// The cast cuts toward zero, so 2.9 gives 2 and, without an instance, -0.5 gives 0. An instance's
// index of -0.5 was floored first and gives -1.
int32_t Frame(CVObjectBase* self, const RValue* args) { return static_cast<int32_t>(SubImage(self, args)); }

// Both tiled forms cover the current room; outside a room they draw nothing.
void DrawTiledOverRoom(CVObjectBase* self, const RValue* args, float xScale, float yScale, uint32_t colour, float alpha) {
    CSprite* sprite = SpriteArgument(args);
    // The sprite is looked up first, so a missing one reports its error even outside a room, where
    // a valid one is skipped silently.
    if (sprite == nullptr || Room_Current() == nullptr) return;
    // The area starts at 0, 0 and takes its size from the room at the moment of the call, so a
    // change of room size shows in the next draw.
    Sprite_DrawTiled(sprite, Frame(self, args), F(args, 2), F(args, 3), xScale, yScale, true, true, 0.0f, 0.0f,
                     static_cast<float>(Room_Current()->m_width), static_cast<float>(Room_Current()->m_height), colour, alpha);
}

} // namespace

// Reads nothing from args: sprite, frame, position, scale, angle, blend and alpha come from the
// instance's own fields.
BUILTIN(F_DrawSelf, 0) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return;
    // An index that fails the existence test becomes null too, so both ways of having no sprite
    // meet in the one error below.
    CSprite* sprite = Sprite_Exists(instance->i_spriteindex) ? Sprite_Data(instance->i_spriteindex) : nullptr;
    if (sprite == nullptr) return ReportRuntimeError("Trying to draw non-existing sprite.");
    // The instance is the one being drawn while its sprite is (a skeleton poses its state and
    // passes its keys), and the one before it again afterwards, however the draw is left.
    const DrawInstanceScope drawing(instance, Draw_CurrentInstance());
    // The image index goes on with its fraction, as the subimg of F_DrawSpriteExt does.
    Sprite_Draw(sprite, instance->GetImageIndex(), instance->i_x, instance->i_y, instance->i_imagescalex,
                instance->i_imagescaley, instance->i_imageangle, instance->i_imageblend, instance->i_imagealpha);
}

BUILTIN(F_DrawSprite, 4) {
    if (CSprite* sprite = SpriteArgument(args)) Sprite_DrawSimple(sprite, Frame(self, args), F(args, 2), F(args, 3));
}

BUILTIN(F_DrawSpriteExt, 0) {
    // Arguments 0 to 8 are read below, hence nine. The test must stand before SpriteArgument,
    // which already reads the first one.
    if (!Builtin_HasArguments(argc, 9)) return;
    // SubImage is used here in place of Frame, so this draw receives a fractional subimg.
    if (CSprite* sprite = SpriteArgument(args))
        Sprite_Draw(sprite, SubImage(self, args), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                    C(args, 7), F(args, 8));
}

BUILTIN(F_DrawSpriteGeneral, 0) {
    // Arguments 0 to 15 are read: the last five are four separate colours and one alpha shared by
    // them all.
    if (!Builtin_HasArguments(argc, 16)) return;
    CSprite* sprite = SpriteArgument(args);
    if (sprite == nullptr) return;
    // Kinds are refused here, before Sprite_DrawGeneral is reached, and each has its own message.
    // A new kind without such a test would go straight on to the draw.
    if (sprite->m_kind == SPRITE_KIND_VECTOR)
        return ReportRuntimeError("draw_sprite_general: not supported for vector sprites");
    if (sprite->m_kind == SPRITE_KIND_SKELETON)
        return ReportRuntimeError("draw_sprite_general: not supported for skeleton based sprites");
    Sprite_DrawGeneral(sprite, Frame(self, args), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                       F(args, 7), F(args, 8), F(args, 9), F(args, 10), C(args, 11), C(args, 12), C(args, 13),
                       C(args, 14), F(args, 15));
}

BUILTIN(F_DrawSpritePart, 8) {
    CSprite* sprite = SpriteArgument(args);
    if (sprite == nullptr) return;
    if (sprite->m_kind == SPRITE_KIND_VECTOR) return ReportRuntimeError("draw_sprite_part: not supported for vector sprites");
    if (sprite->m_kind == SPRITE_KIND_SKELETON)
        return ReportRuntimeError("draw_sprite_part: not supported for skeleton based sprites");
    // The same draw as in F_DrawSpritePartExt with both scales held at 1, so a change to
    // Sprite_DrawPart reaches both built-ins.
    Sprite_DrawPart(sprite, Frame(self, args), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                    1.0f, 1.0f, kWhite, Draw_GetAlpha());
}

BUILTIN(F_DrawSpritePartExt, 0) {
    if (!Builtin_HasArguments(argc, 12)) return;
    CSprite* sprite = SpriteArgument(args);
    if (sprite == nullptr) return;
    if (sprite->m_kind == SPRITE_KIND_VECTOR)
        return ReportRuntimeError("draw_sprite_part_ext: not supported for vector sprites");
    if (sprite->m_kind == SPRITE_KIND_SKELETON)
        return ReportRuntimeError("draw_sprite_part_ext: not supported for skeleton based sprites");
    // Arguments 2 to 7 stand in the same places as in F_DrawSpritePart; the scales, colour and
    // alpha follow them as 8 to 11.
    Sprite_DrawPart(sprite, Frame(self, args), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                    F(args, 8), F(args, 9), C(args, 10), F(args, 11));
}

// The subimg goes to the sprite as it is, a negative one too.
BUILTIN(F_DrawSpritePos, 0) {
    if (!Builtin_HasArguments(argc, 11)) return;
    CSprite* sprite = Sprite_Data(ArgGetInt32(args, 0));
    if (sprite == nullptr) return ReportRuntimeError("Trying to draw non-existing sprite.");
    if (sprite->m_kind == SPRITE_KIND_VECTOR) return ReportRuntimeError("draw_sprite_pos: not supported for vector sprites");
    if (sprite->m_kind == SPRITE_KIND_SKELETON)
        return ReportRuntimeError("draw_sprite_pos: not supported for skeleton based sprites");
    // The four corners arrive as x, y pairs from argument 2 on and are split into two lists with
    // matching indexes: arguments 4 and 5 become xs[1] and ys[1].
    const float xs[4] = {F(args, 2), F(args, 4), F(args, 6), F(args, 8)};
    const float ys[4] = {F(args, 3), F(args, 5), F(args, 7), F(args, 9)};
    // ArgGetInt32 stands where the other draws call Frame, so -1 arrives as -1 and the instance's
    // frame is not looked up.
    Sprite_DrawPos(sprite, ArgGetInt32(args, 1), xs, ys, 0xFFFFFFFFu, F(args, 10));
}

BUILTIN(F_DrawSpriteStretched, 6) {
    // No kind is refused here, unlike in the part, general and pos forms: vector and skeleton
    // sprites go on to Sprite_DrawStretched.
    if (CSprite* sprite = SpriteArgument(args))
        Sprite_DrawStretched(sprite, Frame(self, args), F(args, 2), F(args, 3), F(args, 4), F(args, 5), kWhite,
                             Draw_GetAlpha());
}

BUILTIN(F_DrawSpriteStretchedExt, 8) {
    if (CSprite* sprite = SpriteArgument(args))
        Sprite_DrawStretched(sprite, Frame(self, args), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                             F(args, 7));
}

// Arguments 0 to 3 are read inside DrawTiledOverRoom, so the two tiled forms pass just the scale,
// colour and alpha in which they differ.
BUILTIN(F_DrawSpriteTiled, 4) { DrawTiledOverRoom(self, args, 1.0f, 1.0f, kWhite, Draw_GetAlpha()); }

BUILTIN(F_DrawSpriteTiledExt, 8) { DrawTiledOverRoom(self, args, F(args, 4), F(args, 5), C(args, 6), F(args, 7)); }

BUILTIN(F_SpriteGetUVs, 2) {
    CSprite* sprite = Sprite_Data(ArgGetInt32(args, 0));
    if (sprite == nullptr) return ReportRuntimeError("Trying to get texture from non-existing sprite.");
    if (sprite->m_kind != SPRITE_KIND_BITMAP) return ReportRuntimeError("sprite_get_uvs: not supported for vector sprites");
    const std::array<double, 8> uvs = Sprite_FrameUVs(*sprite, Frame(self, args));
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    // The array goes into result before it is resized, so it already has an owner if the resize
    // fails and the function leaves early.
    RValue_SetArray(result, array);
    if (!RefDynamicArray_Resize(array, static_cast<int32_t>(uvs.size()))) return;
    for (size_t i = 0; i < uvs.size(); ++i) RValue_SetReal(&array->m_items[i], uvs[i]);
}

BUILTIN(F_SpriteGetTexture, 2) {
    CSprite* sprite = Sprite_Data(ArgGetInt32(args, 0));
    if (sprite == nullptr) return ReportRuntimeError("Trying to get texture from non-existing sprite.");
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        // The answer is set before the error is reported. It is the real number -1, whereas the
        // way out at the end gives a ptr value.
        RValue_SetReal(result, -1.0);
        return ReportRuntimeError(sprite->m_kind == SPRITE_KIND_VECTOR
                                      ? "sprite_get_texture: not supported for vector sprites"
                                      : "sprite_get_texture: not supported for skeleton based sprites");
    }
    const int32_t count = sprite->m_frameCount;
    // Stays -1 for a sprite without frames, and for a frame that has neither a page entry nor a
    // texture id.
    intptr_t handle = -1;
    // Keeps a count of zero away from the remainder below, which would divide by it.
    if (count > 0) {
        // Wraps the frame into the sprite: with 4 frames, 5 gives 1, and -1 leaves a remainder of
        // -1 that becomes 3 once the count is added.
        int32_t frame = Frame(self, args) % count;
        if (frame < 0) frame += count;
        if (sprite->m_frames != nullptr && sprite->m_frames[frame] != nullptr) {
            // A page entry reaches scripts only as a registered frame handle.
            FrameHandle_Add(sprite->m_frames[frame]);
            handle = reinterpret_cast<intptr_t>(sprite->m_frames[frame]);
        } else if (static_cast<size_t>(frame) < sprite->m_textures.size()) {
            // The size test matters because the frame was wrapped by m_frameCount, which says
            // nothing about how many texture ids are held.
            handle = sprite->m_textures[static_cast<size_t>(frame)];
        }
    }
    // One ptr value carries either an entry's address or a plain texture id, so its type does not
    // tell a script which of the two it got.
    RValue_SetPtr(result, reinterpret_cast<void*>(handle));
}
