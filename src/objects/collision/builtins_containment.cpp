/*
 * Script-facing wrappers that read their arguments as floats, in the order given, and hand them to
 * the geometry tests of shape_containment. The point tests answer a truth that SetTruth stores as
 * a real, while the rectangle tests answer a number that goes to the script unchanged.
 */
#include "objects/collision/builtins_containment.h"

#include "objects/collision/shape_containment.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"

namespace {

float F(const RValue* args, int32_t i) { return ArgGetFloat(args, i); }

void SetTruth(RValue* result, bool truth) { RValue_SetReal(result, truth ? 1.0 : 0.0); }

} // namespace

BUILTIN(F_PointInRectangle, 6) {
    SetTruth(result, PointInRectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5)));
}

BUILTIN(F_PointInTriangle, 8) {
    SetTruth(result, PointInTriangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                     F(args, 6), F(args, 7)));
}

BUILTIN(F_PointInCircle, 5) {
    SetTruth(result, PointInCircle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)));
}

BUILTIN(F_RectangleInRectangle, 8) {
    RValue_SetReal(result, RectangleInRectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                                F(args, 5), F(args, 6), F(args, 7)));
}

// The macro is given 0 and the body asks for its ten arguments itself. When that check fails, the
// routine returns before it reads an argument or writes the result.
BUILTIN(F_RectangleInTriangle, 0) {
    if (!Builtin_HasArguments(argc, 10)) return;
    RValue_SetReal(result, RectangleInTriangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                               F(args, 6), F(args, 7), F(args, 8), F(args, 9)));
}

BUILTIN(F_RectangleInCircle, 7) {
    RValue_SetReal(result, RectangleInCircle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                             F(args, 6)));
}
