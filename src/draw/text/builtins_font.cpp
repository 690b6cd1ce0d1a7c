/*
 * Answers script calls that add, delete and inspect fonts. The readers take a font id from the
 * first argument, and most turn it into the font record through FontArgument and write what they
 * find to `result`. A missing font gives a neutral value from the simple readers, a runtime error
 * from the texture and glyph ones, and an untouched result from F_FontGetInfo. The struct builders
 * keep one order: make the struct in its value, root it, then fill it, since filling may allocate.
 * Glyph positions pass through SheetOrigin, so scripts see places on the texture, not within the
 * font's region.
 */
#include "draw/text/builtins_font.h"

#include <cstdint>
#include <cstring>

#include "assets/font.h"
#include "assets/font_table.h"
#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/text/truetype_font.h"
#include "foundation/text/utf8.h"
#include "graphics/textures/texture_queries.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/gc/root_stack.h"
#include "script/structs/struct_builders.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"

namespace {

// Handed over as a "%s" argument by the three built-ins that need a texture place, so its text is
// not read as a format.
constexpr const char* kNoFontTexture = "trying to get texture from non-existing font";
// Members of the structs handed out read like those script code writes.
constexpr uint32_t kMemberAttributes = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;

// Null when the id names no font, so callers test the pointer before they read a field.
const CFontVT* FontArgument(const RValue* args) { return Font_Data(ArgGetInt32(args, 0)); }

// A new plain struct in `value`, kept from the collector while it is filled.
CVObjectBase* NewStruct(RValue* value) {
    // The value must already be initialised, which is why locals go through RValue_InitUndefined
    // first. Rooting is the caller's part: each one opens a GCRootScope on the returned object
    // before setting members.
    RValue_SetUndefined(value);
    return PlainStruct_New(value);
}

// Where a glyph's x and y count from: the sheet's region on its page, or the cache texture itself.
void SheetOrigin(const CFontVT& font, double* x, double* y) {
    *x = font.m_sheet != nullptr ? font.m_sheet->sourceX : 0;
    *y = font.m_sheet != nullptr ? font.m_sheet->sourceY : 0;
}

// Fills one glyph's struct. The caller must have rooted `entry`, because the kerning array is made
// while it is being filled.
void SetGlyphMembers(CVObjectBase* entry, const CFontVT& font, const FontGlyph& glyph) {
    if (font.m_spriteIndex >= 0) {
        // A sprite font's glyph holds its frame index where others hold a width.
        entry->SetMemberInt("char", glyph.w, kMemberAttributes);
        // A sprite font's entry ends here with "char" alone; it has no x, y, size or kerning
        // members.
        return;
    }
    double originX, originY;
    SheetOrigin(font, &originX, &originY);
    entry->SetMemberInt("char", glyph.code, kMemberAttributes);
    // With a sheet whose region starts at x 200, a glyph at x 10 reads 210; a font without a sheet
    // reads 10.
    entry->SetMemberReal("x", glyph.x + originX, kMemberAttributes);
    entry->SetMemberReal("y", glyph.y + originY, kMemberAttributes);
    entry->SetMemberInt("w", glyph.w, kMemberAttributes);
    entry->SetMemberInt("h", glyph.h, kMemberAttributes);
    entry->SetMemberInt("shift", glyph.shift, kMemberAttributes);
    entry->SetMemberInt("offset", glyph.offset, kMemberAttributes);
    // A glyph without pairs gets no "kerning" member at all, rather than an empty array.
    if (glyph.kerningCount <= 0) return;
    // The pairs follow the record unaligned: u16 preceding code, i16 amount.
    const auto* pairs = reinterpret_cast<const uint8_t*>(&glyph) + sizeof(FontGlyph);
    RValue kerning;
    RValue_InitUndefined(&kerning);
    // Runs from the last pair down, so the highest slot is asked for first: three pairs fill slots
    // 5, 4, 3, 2, 1, 0. Even slots hold the preceding code, odd ones the amount.
    for (int32_t i = glyph.kerningCount - 1; i >= 0; --i) {
        uint16_t code;
        int16_t amount;
        // A pair takes 4 bytes, so pair 2 has its code at byte 8 and its amount at byte 10.
        // Copying the bytes avoids a misaligned read.
        std::memcpy(&code, pairs + 4 * i, sizeof(code));
        std::memcpy(&amount, pairs + 4 * i + 2, sizeof(amount));
        RValue_SetReal(RValue_GetElementSlot(&kerning, 2 * i + 1), amount);
        RValue_SetReal(RValue_GetElementSlot(&kerning, 2 * i), code);
    }
    entry->SetMemberValue("kerning", &kerning, kMemberAttributes);
    RValue_SetUndefined(&kerning);
}

// Builds the "glyphs" struct, whose member names are the characters themselves, and hangs it on
// `info` once it is full.
void SetGlyphs(CVObjectBase* info, const CFontVT& font) {
    RValue glyphs;
    RValue_InitUndefined(&glyphs);
    CVObjectBase* table = NewStruct(&glyphs);
    // Held through the whole loop, since each round creates another struct and could start a
    // collection.
    GCRootScope keepTable(table);
    for (int32_t i = 0; i < font.m_glyphCount; ++i) {
        const FontGlyph* glyph = font.m_glyphs[i];
        // The glyph array may have empty slots; they leave no member.
        if (glyph == nullptr) continue;
        // UTF-8 needs at most 4 bytes for a character, so the zero fill leaves the name
        // terminated. Code 65 gives "A", code 233 the two bytes C3 A9.
        char name[8] = {};
        char* cursor = name;
        Utf8_PutChar(&cursor, glyph->code);
        RValue member;
        RValue_InitUndefined(&member);
        CVObjectBase* entry = NewStruct(&member);
        {
            GCRootScope keepEntry(entry);
            SetGlyphMembers(entry, font, *glyph);
        }
        table->SetMemberValue(name, &member, kMemberAttributes);
        RValue_SetUndefined(&member);
    }
    info->SetMemberValue("glyphs", &glyphs, kMemberAttributes);
    RValue_SetUndefined(&glyphs);
}

} // namespace

BUILTIN(F_FontAdd, 6) {
    RValue_SetReal(result, Font_AddTrueType(ArgGetString(args, 0), ArgGetFloat(args, 1), ArgGetBool(args, 2),
                                            ArgGetBool(args, 3), ArgGetInt32(args, 4), ArgGetInt32(args, 5)));
}

BUILTIN(F_FontAddEnableAA, 1) { Font_SetAddAntialias(ArgGetBool(args, 0)); }

BUILTIN(F_FontAddGetEnableAA, 0) { RValue_SetReal(result, Font_GetAddAntialias() ? 1 : 0); }

BUILTIN(F_FontDelete, 1) {
    const int32_t font = ArgGetInt32(args, 0);
    // The check comes before Font_Delete, so a missing font yields 0 with a report and the delete
    // is not tried.
    if (!Font_Exists(font)) return RValue_SetRealAndReport(result, 0, "Trying to delete non-existing font.");
    RValue_SetReal(result, Font_Delete(font) ? 1 : 0);
}

BUILTIN(F_FontExists, 1) { RValue_SetReal(result, Font_Exists(ArgGetInt32(args, 0)) ? 1 : 0); }

// Looks the name up by id in the font table, whereas F_FontGetFontName reads the record's own
// m_name.
BUILTIN(F_FontGetName, 1) { RValue_SetString(result, Font_Name(ArgGetInt32(args, 0))); }

BUILTIN(F_FontGetFontName, 1) {
    const CFontVT* font = FontArgument(args);
    // Covers both a missing font and a record without a name, so the string setter is not given
    // null.
    RValue_SetString(result, font != nullptr && font->m_name != nullptr ? font->m_name : "");
}

BUILTIN(F_FontGetSize, 1) {
    const CFontVT* font = FontArgument(args);
    RValue_SetReal(result, font != nullptr ? font->m_size : 0);
}

BUILTIN(F_FontGetBold, 1) {
    const CFontVT* font = FontArgument(args);
    RValue_SetReal(result, font != nullptr && font->m_bold ? 1 : 0);
}

BUILTIN(F_FontGetItalic, 1) {
    const CFontVT* font = FontArgument(args);
    RValue_SetReal(result, font != nullptr && font->m_italic ? 1 : 0);
}

BUILTIN(F_FontGetFirst, 1) {
    const CFontVT* font = FontArgument(args);
    // Reports -1 for a missing font because 0 could be a real character code.
    RValue_SetReal(result, font != nullptr ? font->m_first : -1);
}

BUILTIN(F_FontGetLast, 1) {
    const CFontVT* font = FontArgument(args);
    RValue_SetReal(result, font != nullptr ? font->m_last : -1);
}

// The cache's size follows font_texture_page_size; this one changes nothing.
BUILTIN(F_FontSetCacheSize, 2) { RValue_SetReal(result, 0); }

BUILTIN(F_FontGetTexture, 1) {
    const CFontVT* font = FontArgument(args);
    if (font == nullptr) return ReportRuntimeError("%s", kNoFontTexture);
    if (font->m_sheet != nullptr) {
        // The entry is registered before its pointer goes out to the script. A font without a
        // sheet hands out its texture number cast to a pointer instead, so the value is not
        // necessarily an address.
        FrameHandle_Add(font->m_sheet);
        return RValue_SetPtr(result, const_cast<TPageEntry*>(font->m_sheet));
    }
    RValue_SetPtr(result, reinterpret_cast<void*>(static_cast<intptr_t>(font->m_texture)));
}

BUILTIN(F_FontGetUVs, 1) {
    const CFontVT* font = FontArgument(args);
    if (font == nullptr) return ReportRuntimeError("%s", kNoFontTexture);
    const TPageEntry* sheet = font->m_sheet;
    const CDeviceTexture* device = sheet != nullptr ? Texture_GetDevice(sheet->texture) : nullptr;
    // Without a sheet, or without a sized device texture to divide by, the answer is the whole
    // texture, 0 to 1 both ways.
    if (sheet == nullptr || device == nullptr || device->width <= 0 || device->height <= 0)
        return CreateArrayOfReals(result, 4, 0.0, 0.0, 1.0, 1.0);
    // Doubles keep the divisions fractional: a region at x 512, 256 wide, on a 2048 texture gives
    // 0.25 to 0.375. The array's order is left, top, right, bottom.
    const double w = device->width, h = device->height;
    CreateArrayOfReals(result, 4, sheet->sourceX / w, sheet->sourceY / h, (sheet->sourceX + sheet->targetWidth) / w,
                       (sheet->sourceY + sheet->targetHeight) / h);
}

BUILTIN(F_FontCacheGlyph, 2) {
    const CFontVT* font = FontArgument(args);
    if (font == nullptr) return ReportRuntimeError("%s", kNoFontTexture);
    const FontGlyph* glyph = font->GetGlyph(ArgGetUInt32(args, 1));
    // No glyph for the code leaves `result` as it came, without a report.
    if (glyph == nullptr) return;
    double originX, originY;
    SheetOrigin(*font, &originX, &originY);
    CVObjectBase* place = NewStruct(result);
    GCRootScope keep(place);
    place->SetMemberReal("x", glyph->x + originX, kMemberAttributes);
    place->SetMemberReal("y", glyph->y + originY, kMemberAttributes);
}

BUILTIN(F_FontGetInfo, 1) {
    const CFontVT* font = FontArgument(args);
    if (font == nullptr) return;
    CVObjectBase* info = NewStruct(result);
    GCRootScope keep(info);
    info->SetMemberInt("ascenderOffset", font->m_ascenderOffset, kMemberAttributes);
    info->SetMemberInt("ascender", font->m_ascender, kMemberAttributes);
    info->SetMemberReal("size", font->m_size, kMemberAttributes);
    info->SetMemberInt("spriteIndex", font->m_spriteIndex, kMemberAttributes);
    // A plain texture number in both cases, unlike the handle F_FontGetTexture returns for a
    // sheet.
    info->SetMemberInt("texture", font->m_sheet != nullptr ? font->m_sheet->texture : font->m_texture, kMemberAttributes);
    info->SetMemberString("name", font->m_name != nullptr ? font->m_name : "", kMemberAttributes);
    info->SetMemberBool("bold", font->m_bold, kMemberAttributes);
    info->SetMemberBool("italic", font->m_italic, kMemberAttributes);
    // Must run while `keep` is alive, since it makes a struct for each glyph before attaching them
    // to `info`.
    SetGlyphs(info, *font);
}
