#include "graphics/textures/builtins_texture.h"

#include <cstring>

#include "assets/textures/texture_debug.h"
#include "assets/textures/texture_groups.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "foundation/text/console.h"
#include "graphics/textures/page_decode.h"
#include "graphics/textures/texture_queries.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"

namespace {

bool IsString(const RValue* value) { return RValue_Kind(value) == KIND_STRING; }

// The group a name argument names; null, after the console line (a format with the name's %s),
// when none has it.
const TextureGroup* NamedGroup(const RValue* args, const char* notFound) {
    const char* name = ArgGetString(args, 0);
    const TextureGroup* group = TextureGroup_FindByName(name);
    if (group == nullptr) OutputConsole->Output(notFound, name);
    return group;
}

// The frame handle an argument names: only a ptr or a number can, and only a registered one does.
const TPageEntry* FrameArgument(const RValue* args) {
    switch (RValue_Kind(&args[0])) {
        case KIND_NUMBER:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_PTR: return FrameHandle_Find(ArgGetPtrOrInt(args, 0));
        default: return nullptr;
    }
}

// A texture id, or the page texture of a frame handle; a pointer that is no frame handle holds a
// texture id (surface_get_texture).
int32_t TextureOf(const RValue* args) {
    const TPageEntry* entry = FrameArgument(args);
    if (entry != nullptr) return entry->texture;
    if (RValue_Kind(&args[0]) == KIND_PTR) return static_cast<int32_t>(ArgGetPtrOrInt(args, 0));
    return ArgGetInt32(args, 0);
}

// A new array of a group's list, as reals: its texture ids, or one of its package lists.
void GroupList(RValue* result, int32_t argc, const RValue* args, const char* message, int32_t list) {
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(result, array);
    if (!Builtin_HasArguments(argc, 1, 1, message)) return;
    const TextureGroup* group = TextureGroup_FindByName(ArgGetString(args, 0));
    if (group == nullptr) return;
    const int32_t counts[] = {group->textureCount, group->spriteCount, group->fontCount, group->tilesetCount};
    const uint8_t* values[] = {nullptr, group->sprites, group->fonts, group->tilesets};
    RefDynamicArray_Resize(array, counts[list]);
    for (int32_t i = 0; i < counts[list]; ++i) {
        int32_t value = 0;
        if (list == 0) {
            value = group->textures[i];
        } else {
            std::memcpy(&value, values[list] + static_cast<size_t>(i) * 4, 4);
        }
        RValue_SetReal(&array->m_items[i], value);
    }
}

} // namespace

// A frame handle answers for its page texture.
BUILTIN(F_TextureGetWidth, 1) { RValue_SetReal(result, Texture_GetUVWidth(TextureOf(args))); }
BUILTIN(F_TextureGetHeight, 1) { RValue_SetReal(result, Texture_GetUVHeight(TextureOf(args))); }
BUILTIN(F_TextureGetUvs, 1) {
    double uvs[8];
    const TPageEntry* entry = FrameArgument(args);
    Texture_GetUVs(entry != nullptr ? static_cast<int64_t>(reinterpret_cast<uintptr_t>(entry)) : -1, uvs);
    CreateArrayOfReals(result, 8, uvs[0], uvs[1], uvs[2], uvs[3], uvs[4], uvs[5], uvs[6], uvs[7]);
}
// Pages decoded from now on take the new scale; those on the device keep theirs until they are
// flushed.
BUILTIN(F_TextureGlobalScale, 1) {
    if (!Texture_SetGlobalScale(ArgGetInt32(args, 0)))
        return ReportRuntimeError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
}
BUILTIN(F_TexturePreload, 1) { Texture_Preload(ArgGetInt32(args, 0)); }
BUILTIN(F_TextureSetPriority, 2) { Texture_SetPriority(ArgGetInt32(args, 0), ArgGetInt32(args, 1)); }

BUILTIN(F_TextureIsReady, 1) {
    if (!IsString(&args[0])) return RValue_SetReal(result, Texture_IsReady(ArgGetInt32(args, 0)) ? 1 : 0);
    const TextureGroup* group = NamedGroup(args, "texture_is_ready(): Texture group %s not found\n");
    RValue_SetReal(result, group != nullptr && TextureGroup_IsReady(group) ? 1 : 0);
}
BUILTIN(F_TexturePrefetch, 1) {
    RValue_SetReal(result, -1);
    if (!IsString(&args[0])) return Texture_PrefetchId(ArgGetInt32(args, 0));
    const TextureGroup* group = NamedGroup(args, "texture_prefetch(): Texture group %s not found\n");
    if (group != nullptr) TextureGroup_Prefetch(group);
}
BUILTIN(F_TextureFlush, 1) {
    RValue_SetReal(result, -1);
    if (!IsString(&args[0])) return Texture_FlushId(ArgGetInt32(args, 0));
    const TextureGroup* group = NamedGroup(args, "texture_flush(): Texture group %s not found\n");
    if (group != nullptr) TextureGroup_Flush(group);
}
BUILTIN(F_TextureGroupGetTextures, 1) { GroupList(result, argc, args, "%s() - needs the name of the texture group", 0); }
BUILTIN(F_TextureGroupGetSprites, 1) { GroupList(result, argc, args, "%s() - needs the name of the texture group", 1); }
BUILTIN(F_TextureGroupGetFonts, 1) { GroupList(result, argc, args, "%s() - needs the name of the texture group", 2); }
BUILTIN(F_TextureGroupGetTilesets, 1) { GroupList(result, argc, args, "%s() - needs the name of the texture group", 3); }
BUILTIN(F_TextureDebugMessages, 1) {
    TextureDebug_SetLevel(ArgGetInt32(args, 0));
    RValue_SetReal(result, -1);
}
