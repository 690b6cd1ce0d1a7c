/*
 * Lets scripts build, blend and take apart colours held as one number, with red in the lowest
 * byte, green in the next and blue in the third.
 */
#include "draw/primitives/builtins_colour.h"

#include "foundation/colour.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/values/value.h"

// Components are not held to a byte: one above 255 runs into the next (32-bit wrap-around).
BUILTIN(F_MakeColourRGB, 3) {
    // Unsigned, so that negative or large components wrap in a defined way. A red of 300 alone
    // makes 300, which reads back as red 44 and green 1.
    const uint32_t red = static_cast<uint32_t>(ArgGetInt32(args, 0));
    const uint32_t green = static_cast<uint32_t>(ArgGetInt32(args, 1));
    const uint32_t blue = static_cast<uint32_t>(ArgGetInt32(args, 2));
    // A blue of 32768 sets the top bit, and the signed cast then makes the result negative.
    RValue_SetReal(result, static_cast<int32_t>(red + green * 256u + blue * 65536u));
}

BUILTIN(F_MakeColourHSV, 3) {
    const ColourHSV hsv = ColourHSV_Set(ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetFloat(args, 2));
    RValue_SetReal(result, ColourHSV_ToColour(hsv));
}

BUILTIN(F_MergeColour, 3) {
    const uint32_t merged =
        Colour_Merge(static_cast<uint32_t>(ArgGetInt32(args, 0)), static_cast<uint32_t>(ArgGetInt32(args, 1)), ArgGetFloat(args, 2));
    // Drops whatever the merge leaves above the three colour bytes.
    RValue_SetReal(result, merged & 0xFFFFFFu);
}

namespace {

uint32_t ColourArgument(const RValue* args) { return static_cast<uint32_t>(ArgGetInt32(args, 0)); }

} // namespace

BUILTIN(F_ColourGetRed, 1) { RValue_SetReal(result, ColourArgument(args) & 0xFFu); }
// The mask removes blue and anything above it: 0x123456 gives 0x34.
BUILTIN(F_ColourGetGreen, 1) { RValue_SetReal(result, (ColourArgument(args) >> 8) & 0xFFu); }
BUILTIN(F_ColourGetBlue, 1) { RValue_SetReal(result, (ColourArgument(args) >> 16) & 0xFFu); }
BUILTIN(F_ColourGetHue, 1) { RValue_SetReal(result, Colour_ToHSV(ColourArgument(args)).hue); }
BUILTIN(F_ColourGetSaturation, 1) { RValue_SetReal(result, Colour_ToHSV(ColourArgument(args)).saturation); }
BUILTIN(F_ColourGetValue, 1) { RValue_SetReal(result, Colour_ToHSV(ColourArgument(args)).value); }
