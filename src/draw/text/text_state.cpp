#include "draw/text/text_state.h"

#include "assets/font.h"
#include "assets/font_table.h"
#include "assets/textures/device_texture.h"
#include "assets/textures/embedded_textures.h"
#include "assets/textures/embedded_textures_data.h"
#include "assets/textures/texture_table.h"
#include "draw/draw_state.h"
#include "draw/text/text_lines.h"
#include "foundation/run/run_settings.h"
#include "graphics/draw_colour.h"

namespace {

constexpr int16_t kBuiltInSheetWidth = 256;
constexpr int16_t kBuiltInSheetHeight = 128;

// The newer format's sheet, kept in the program's own data like the built-in images: an
// engine-owned slot over it, decoded on the device's first use.
int32_t CreateMonoSheetTexture() {
    PageImageInfo info;
    CDeviceTexture* device = GR_Texture_CreateFromImage(kMonoFontSheet, kMonoFontSheetSize, &info, true);
    return device == nullptr ? -1 : Texture_AddDevice(device, true);
}

// The sheet's texture slot goes with the font, unless the device's end has taken it already (it
// frees every engine-owned slot, which another texture may hold by now).
void ReleaseBuiltInSheet(DrawState& state) {
    if (state.defaultSheetDevice != nullptr) {
        const TextureEntry* entry = Texture_GetEntry(state.defaultSheet.texture);
        if (entry != nullptr && entry->device == state.defaultSheetDevice) Texture_Free(state.defaultSheet.texture);
    }
    state.defaultSheetDevice = nullptr;
    state.defaultSheet = TPageEntry{};
    state.defaultSheet.texture = -1;
}

// The built-in sheet as one page entry over the whole image; -1 (no texture) when the image is not
// at hand.
void AttachBuiltInSheet(DrawState& state) {
    ReleaseBuiltInSheet(state);
    const int32_t texture =
        state.defaultFontNewer ? CreateMonoSheetTexture() : EmbeddedTexture_CreateId(kEmbeddedDebugFontSheet);
    const TextureEntry* entry = texture >= 0 ? Texture_GetEntry(texture) : nullptr;
    state.defaultSheetDevice = entry != nullptr ? entry->device : nullptr;
    state.defaultSheet = TPageEntry{0, 0, kBuiltInSheetWidth, kBuiltInSheetHeight, 0, 0, kBuiltInSheetWidth,
                                    kBuiltInSheetHeight, kBuiltInSheetWidth, kBuiltInSheetHeight,
                                    static_cast<int16_t>(texture)};
    state.defaultFont->m_sheet = &state.defaultSheet;
}

bool SheetIsLive(const TPageEntry& sheet) {
    const TextureEntry* entry = sheet.texture >= 0 ? Texture_GetEntry(sheet.texture) : nullptr;
    return entry != nullptr && entry->device != nullptr;
}

} // namespace

void Text_CreateDefaultFont() {
    DrawState& state = Draw_State();
    const bool newer = RunSettings_NewPackageFormat();
    if (state.defaultFont != nullptr && state.defaultFontNewer == newer) return;
    ReleaseBuiltInSheet(state);
    state.defaultFont = std::make_unique<CFontVT>();
    state.defaultFontNewer = newer;
    if (newer) {
        state.defaultFont->InitFromGlyphTable(kMonoFontGlyphs, kMonoFontLast - kMonoFontFirst + 1, nullptr);
    } else {
        state.defaultFont->InitFromByteTable(kDebugFontGlyphs, kDebugFontFirst, kDebugFontLast, nullptr);
    }
    // Without a device the sheet has no texture: the font still measures, and draws nothing.
    AttachBuiltInSheet(state);
}

CFontVT& Text_GetDrawFont() {
    CFontVT& font = Text_GetCurrentFont();
    DrawState& state = Draw_State();
    if (&font == state.defaultFont.get() && !SheetIsLive(state.defaultSheet)) AttachBuiltInSheet(state);
    return font;
}

void Draw_SetFont(int32_t font) {
    if (Font_Exists(font)) {
        Draw_State().font = font;
        return;
    }
    Text_CreateDefaultFont();
    Draw_State().font = -1;
}

int32_t Draw_GetFont() { return Draw_State().font; }

void Draw_SetHAlign(int32_t align) { Draw_State().hAlign = align == 1 || align == 2 ? align : 0; }
void Draw_SetVAlign(int32_t align) { Draw_State().vAlign = align == 1 || align == 2 ? align : 0; }
int32_t Draw_GetHAlign() { return Draw_State().hAlign; }
int32_t Draw_GetVAlign() { return Draw_State().vAlign; }

CFontVT& Text_GetCurrentFont() {
    const int32_t font = Draw_State().font;
    if (Font_Exists(font)) return *Font_Data(font);
    Text_CreateDefaultFont();
    return *Draw_State().defaultFont;
}

void Text_ResetDrawState() {
    DrawState& state = Draw_State();
    state.font = -1;
    state.hAlign = state.vAlign = 0;
    Draw_SetColour(Draw_GetDefaultColour());
    Draw_SetAlpha(1.0f);
}

void Text_Shutdown() {
    Draw_State().defaultFont.reset();
    ReleaseBuiltInSheet(Draw_State());
    Text_ResetDrawState();
}

int32_t GR_Text_Width(char* text, int32_t /*separation*/, int32_t width) {
    return Text_MeasureWidth(text, width, Text_GetCurrentFont());
}

int32_t GR_Text_Height(char* text, int32_t separation, int32_t width) {
    return Text_MeasureHeight(text, separation, width, Text_GetCurrentFont());
}
