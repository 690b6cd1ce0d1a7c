/*
 * Connects script calls to the text state, the text drawing and the text measuring. The drawing
 * built-ins turn argument 2 into text through DrawnText and differ only in which further arguments
 * they read. The measuring ones go through MeasureCopy with the width or the height function. Both
 * routes hand over a private buffer, so the script's own string is not rewritten. Where a form
 * takes no separation or width, -1 is passed for each.
 */
#include "draw/text/builtins_text.h"

#include "draw/text/text_draw.h"
#include "draw/text/text_state.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/values/value_text.h"

namespace {

using TextMeasure = int32_t (*)(char* text, int32_t separation, int32_t width);

// The splitter rewrites its text, so the measure works on a copy.
double MeasureCopy(const char* text, int32_t separation, int32_t width, TextMeasure measure) {
    // Null text is measured as an empty string.
    char* copy = String_Duplicate(text != nullptr ? text : "");
    // The number is taken before the copy is freed; MeasureCopy owns the copy from start to end.
    const int32_t result = measure(copy, separation, width);
    MemoryManager_Free(copy);
    return result;
}

// Any value as the text to draw, in a buffer the splitter may rewrite.
class DrawnText {
public:
    // Converts at construction, so numbers and other values can be drawn as well as strings.
    explicit DrawnText(const RValue* value) : m_text(1024) { RValue_ToText(m_text.Get(), value); }
    // The pointer belongs to this object, so the object must outlive the draw call; the built-ins
    // keep it as a named local.
    char* Get() { return m_text->start; }

private:
    ScopedTextBuffer m_text;
};

// Keeps the 32 bits as they are: -1 becomes 0xFFFFFFFF.
uint32_t Colour(const RValue* args, int32_t i) { return static_cast<uint32_t>(ArgGetInt32(args, i)); }

} // namespace

BUILTIN(F_DrawSetFont, 1) { Draw_SetFont(ArgGetInt32(args, 0)); }
BUILTIN(F_DrawGetFont, 0) { RValue_SetReal(result, Draw_GetFont()); }
BUILTIN(F_DrawSetHalign, 1) { Draw_SetHAlign(ArgGetInt32(args, 0)); }
BUILTIN(F_DrawGetHalign, 0) { RValue_SetReal(result, Draw_GetHAlign()); }
BUILTIN(F_DrawSetValign, 1) { Draw_SetVAlign(ArgGetInt32(args, 0)); }
BUILTIN(F_DrawGetValign, 0) { RValue_SetReal(result, Draw_GetVAlign()); }

BUILTIN(F_DrawText, 3) {
    DrawnText text(&args[2]);
    GR_Text_Draw(ArgGetFloat(args, 0), ArgGetFloat(args, 1), text.Get(), -1, -1);
}
BUILTIN(F_DrawTextExt, 5) {
    // The text stays at argument 2 in each drawing form; separation and width follow at 3 and 4.
    DrawnText text(&args[2]);
    GR_Text_Draw(ArgGetFloat(args, 0), ArgGetFloat(args, 1), text.Get(), ArgGetInt32(args, 3), ArgGetInt32(args, 4));
}
BUILTIN(F_DrawTextColour, 8) {
    DrawnText text(&args[2]);
    GR_Text_Draw_Colour(ArgGetFloat(args, 0), ArgGetFloat(args, 1), text.Get(), -1, -1, Colour(args, 3),
                        Colour(args, 4), Colour(args, 5), Colour(args, 6), ArgGetFloat(args, 7));
}
BUILTIN(F_DrawTextExtColour, 0) {
    // Declared with 0, so the count is checked here, before args[2] is touched. The highest index
    // read is 9, hence 10.
    if (!Builtin_HasArguments(argc, 10)) return;
    DrawnText text(&args[2]);
    GR_Text_Draw_Colour(ArgGetFloat(args, 0), ArgGetFloat(args, 1), text.Get(), ArgGetInt32(args, 3),
                        ArgGetInt32(args, 4), Colour(args, 5), Colour(args, 6), Colour(args, 7), Colour(args, 8),
                        ArgGetFloat(args, 9));
}
BUILTIN(F_DrawTextTransformed, 6) {
    DrawnText text(&args[2]);
    GR_Text_Draw_Transformed(ArgGetFloat(args, 0), ArgGetFloat(args, 1), text.Get(), -1, -1, ArgGetFloat(args, 3),
                             ArgGetFloat(args, 4), ArgGetFloat(args, 5));
}
// Separation and width push the three transform values from arguments 3 to 5 on to 5 to 7.
BUILTIN(F_DrawTextExtTransformed, 8) {
    DrawnText text(&args[2]);
    GR_Text_Draw_Transformed(ArgGetFloat(args, 0), ArgGetFloat(args, 1), text.Get(), ArgGetInt32(args, 3),
                             ArgGetInt32(args, 4), ArgGetFloat(args, 5), ArgGetFloat(args, 6), ArgGetFloat(args, 7));
}
BUILTIN(F_DrawTextTransformedColour, 0) {
    // Transform at 3 to 5, colours at 6 to 9 and alpha at 10 make 11 arguments.
    if (!Builtin_HasArguments(argc, 11)) return;
    DrawnText text(&args[2]);
    GR_Text_Draw_Transformed_Colour(ArgGetFloat(args, 0), ArgGetFloat(args, 1), text.Get(), -1, -1,
                                    ArgGetFloat(args, 3), ArgGetFloat(args, 4), ArgGetFloat(args, 5), Colour(args, 6),
                                    Colour(args, 7), Colour(args, 8), Colour(args, 9), ArgGetFloat(args, 10));
}
BUILTIN(F_DrawTextExtTransformedColour, 0) {
    // The fullest form: two layout values, three transform values, four colours and alpha after x,
    // y and text make 13.
    if (!Builtin_HasArguments(argc, 13)) return;
    DrawnText text(&args[2]);
    GR_Text_Draw_Transformed_Colour(ArgGetFloat(args, 0), ArgGetFloat(args, 1), text.Get(), ArgGetInt32(args, 3),
                                    ArgGetInt32(args, 4), ArgGetFloat(args, 5), ArgGetFloat(args, 6),
                                    ArgGetFloat(args, 7), Colour(args, 8), Colour(args, 9), Colour(args, 10),
                                    Colour(args, 11), ArgGetFloat(args, 12));
}

// Reads its argument as a string, unlike the drawing forms, which convert with RValue_ToText.
BUILTIN(F_StringWidth, 1) { RValue_SetReal(result, MeasureCopy(ArgGetString(args, 0), -1, -1, GR_Text_Width)); }
BUILTIN(F_StringHeight, 1) { RValue_SetReal(result, MeasureCopy(ArgGetString(args, 0), -1, -1, GR_Text_Height)); }
BUILTIN(F_StringWidthExt, 3) {
    RValue_SetReal(result, MeasureCopy(ArgGetString(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2), GR_Text_Width));
}
// Same arguments as F_StringWidthExt; only the measure passed in differs.
BUILTIN(F_StringHeightExt, 3) {
    RValue_SetReal(result, MeasureCopy(ArgGetString(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2), GR_Text_Height));
}
