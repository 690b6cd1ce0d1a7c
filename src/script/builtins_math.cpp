/*
 * Provides the numeric, random and conversion built-ins, and registers the wider family of names
 * they belong to. RegisterMathFunctions walks a fixed table, asks the four families for a routine
 * by name and registers a placeholder where none answers. A routine checks its argument count,
 * reads the arguments through typed readers and writes its answer to result; on some errors it
 * leaves result untouched. MathEpsilon, the seed lock and the random generator are shared state,
 * so one script call can change what later ones return. The Math_ functions at the end give engine
 * code the same arithmetic without a script argument array.
 */
#include "script/builtins_math.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/random_well512.h"
#include "foundation/timing.h"
#include "script/argument_count.h"
#include "script/argument_readers.h"
#include "script/builtin_functions.h"
#include "script/builtin_name_table.h"
#include "script/builtins_families.h"
#include "script/errors/runtime_error.h"
#include "script/math_epsilon.h"
#include "script/runtime_registrars.h"
#include "script/value_converters.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Pi rounded to single precision, for the geometry that runs in single precision.
constexpr float kPiF = 3.1415927f;

// Multiplies before dividing; folding both steps into one precomputed factor could change the last
// bit of the result.
double ToRadians(double degrees) { return degrees * kPi / 180.0; }
double ToDegrees(double radians) { return radians * 180.0 / kPi; }

// Numbers just outside [-1, 1] by rounding are taken as the bound; anything further out is an
// error and leaves the result as it is.
bool InArcDomain(double* x, const char* errorText) {
    // Written as a negated range test so that NaN, for which both comparisons are false, also ends
    // up in the error branch.
    if (!(*x >= -1.0 - MathEpsilon && *x <= 1.0 + MathEpsilon)) {
        ReportRuntimeError("%s", errorText);
        return false;
    }
    // asin and acos return NaN just past 1, so the tolerated excess has to be removed: with an
    // epsilon of 0.00001, 1.000001 is accepted and becomes 1.
    if (*x > 1.0) *x = 1.0;
    if (*x < -1.0) *x = -1.0;
    return true;
}

// Ties go to the even neighbour whatever the floating-point rounding mode is; NaN, the infinities
// and anything outside the 64-bit range give 0.
double RoundHalfEven(double x) {
    // The upper bound is exclusive because 2^63 itself does not fit a signed 64-bit integer, and
    // the cast at the end would be undefined for it. The negation catches NaN.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return 0.0;
    double lower = std::floor(x);
    double difference = x - lower;
    // An odd floor on a tie moves up to the even neighbour: 2.5 has floor 2 and stays 2, 3.5 has
    // floor 3 and becomes 4, and -2.5 has floor -3 and becomes -2.
    if (difference > 0.5 || (difference == 0.5 && std::fmod(lower, 2.0) != 0.0)) lower += 1.0;
    // The trip through an integer also turns a negative zero into a plain 0.
    return static_cast<double>(static_cast<int64_t>(lower));
}

// A single-precision result whose fractional part is noise left by the trigonometry.
float SnapIntegral(float v) {
    // Truncation goes toward zero, so what gets dropped is a small excess beyond the whole number:
    // 5.00005 becomes 5, while 4.99995 stays as it is.
    float whole = std::trunc(v);
    return std::fabs(v - whole) < 0.0001f ? whole : v;
}

// Returns the sign of the difference instead of casting it, since a difference of 0.5 cast to int
// would be 0 and pass for equality.
int CompareDoubles(const void* a, const void* b) {
    double difference = *static_cast<const double*>(a) - *static_cast<const double*>(b);
    if (difference < 0) return -1;
    return difference == 0 ? 0 : 1;
}

// The values min, max and choose look at: a call's argument array, or the pointers engine code
// passes. Numbers are read with the argument readers, so that errors name the argument.
struct ValueList {
    // One of the two sources is set and the other is null; a non-null pointers decides. The list
    // borrows them and must not outlive the call that built it.
    RValue* arguments;
    RValue** pointers;
    int32_t count;

    RValue* At(int32_t i) const { return pointers != nullptr ? pointers[i] : &arguments[i]; }
    double NumberAt(int32_t i) const {
        // A value behind a pointer is read as element 0 of its own one-element array, while an
        // argument keeps its position in the call.
        return pointers != nullptr ? ArgGetReal(pointers[i], 0) : ArgGetReal(arguments, i);
    }
};

// The result is the value itself, not a number made from it; the first of equal extremes wins.
void PickExtreme(RValue* result, const ValueList& values, bool wantLarger) {
    // An empty list gives 0 rather than an error, which is why F_Min and F_Max need no argument
    // check.
    if (values.count <= 0) {
        RValue_SetReal(result, 0.0);
        return;
    }
    int32_t best = 0;
    // The number is kept beside the index, so each value goes through the reader just once.
    double bestNumber = values.NumberAt(0);
    for (int32_t i = 1; i < values.count; ++i) {
        double number = values.NumberAt(i);
        // The strict comparison keeps the earlier of two equals: min(3, 1, 1) picks index 1.
        // Comparisons with NaN are false, so a NaN in first place stays and a later one is passed
        // over.
        if (wantLarger ? number > bestNumber : number < bestNumber) {
            best = i;
            bestNumber = number;
        }
    }
    RValue_Assign(result, values.At(best));
}

void PickAtRandom(RValue* result, const ValueList& values) {
    // Set first, so an empty list leaves 0.
    RValue_SetReal(result, 0.0);
    if (values.count <= 0) return;
    int32_t k = Random_IntBelow(values.count);
    // Keeps the index inside the list even if the generator returned the bound itself.
    if (k > values.count - 1) k = values.count - 1;
    RValue_Assign(result, values.At(k));
}

void SetNumber(RValue* result, double number) { RValue_SetReal(result, number); }

// Fixes the parameter names that NEEDS and the routine bodies refer to. The two object parameters
// stay unnamed because nothing here uses them.
#define MATH_ROUTINE(name) void name(RValue* result, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments)
// Returns from the enclosing routine, so it has to come before the first argument read. On that
// path result keeps whatever it held.
#define NEEDS(count)                                                                                                   \
    if (ArgumentsMissing(argumentCount, count)) return

// One double in, one double out.
#define UNARY(name, expression)                                                                                        \
    MATH_ROUTINE(name) {                                                                                               \
        NEEDS(1);                                                                                                      \
        double x = ArgGetReal(arguments, 0);                                                                           \
        SetNumber(result, expression);                                                                                 \
    }

// Trigonometry.
UNARY(F_Sin, Math_Snap(std::sin(x)))
UNARY(F_Tan, Math_Snap(std::tan(x)))
UNARY(F_ArcTan, Math_Snap(std::atan(x)))
UNARY(F_DSin, Math_Snap(std::sin(ToRadians(x))))
UNARY(F_DCos, Math_Snap(std::cos(ToRadians(x))))
UNARY(F_DTan, Math_Snap(std::tan(ToRadians(x))))
UNARY(F_DArcTan, Math_Snap(ToDegrees(std::atan(x))))
UNARY(F_DegToRad, ToRadians(x))
UNARY(F_RadToDeg, ToDegrees(x))

MATH_ROUTINE(F_Cos) {
    NEEDS(1);
    // Narrowing to float makes this cosine run in single precision, unlike F_Sin. At a quarter
    // turn it leaves about -4.4e-8, which snapping turns into 0 while MathEpsilon is larger than
    // that.
    float x = static_cast<float>(ArgGetReal(arguments, 0));
    SetNumber(result, Math_Snap(static_cast<double>(std::cos(x))));
}

MATH_ROUTINE(F_ArcSin) {
    NEEDS(1);
    // The argument is read in single precision and then widened, so the arcsine is computed in
    // double on a rounded input. F_DArcSin reads a full double.
    double x = ArgGetFloat(arguments, 0);
    // Outside the domain the result is not written at all, in contrast to the arccosine routines.
    if (InArcDomain(&x, "Error in function arcsin().")) SetNumber(result, Math_Snap(std::asin(x)));
}

MATH_ROUTINE(F_ArcCos) {
    NEEDS(1);
    double x = ArgGetReal(arguments, 0);
    // Gives a defined 0 in case the domain check fails; the arcsine routines have no such default.
    SetNumber(result, 0.0);
    if (InArcDomain(&x, "Error in function arccos().")) SetNumber(result, Math_Snap(std::acos(x)));
}

MATH_ROUTINE(F_DArcSin) {
    NEEDS(1);
    double x = ArgGetReal(arguments, 0);
    // Converts to degrees before snapping, so the threshold is applied to the number the script
    // sees.
    if (InArcDomain(&x, "Error in function arcsin().")) SetNumber(result, Math_Snap(ToDegrees(std::asin(x))));
}

MATH_ROUTINE(F_DArcCos) {
    NEEDS(1);
    double x = ArgGetReal(arguments, 0);
    SetNumber(result, 0.0);
    if (InArcDomain(&x, "Error in function arccos().")) SetNumber(result, Math_Snap(ToDegrees(std::acos(x))));
}

MATH_ROUTINE(F_ArcTan2) {
    NEEDS(2);
    double y = ArgGetReal(arguments, 0);
    double x = ArgGetReal(arguments, 1);
    // y comes first, as in the C function: arctan2(1, 0) is a quarter turn. Passing both signs
    // lets the answer cover the full circle.
    SetNumber(result, Math_Snap(std::atan2(y, x)));
}

MATH_ROUTINE(F_DArcTan2) {
    NEEDS(2);
    double y = ArgGetReal(arguments, 0);
    double x = ArgGetReal(arguments, 1);
    SetNumber(result, Math_Snap(ToDegrees(std::atan2(y, x))));
}

// Exponentials and logarithms: out-of-domain values give NaN or infinities, never errors.
UNARY(F_Exp, std::exp(x))
UNARY(F_Ln, std::log(x))
UNARY(F_Log2, std::log(x) / std::log(2.0))
UNARY(F_Log10, std::log10(x))

MATH_ROUTINE(F_LogN) {
    NEEDS(2);
    // The value is argument 1 and the base argument 0: logn(2, 8) is ln 8 / ln 2, about 3. The
    // value is read first, so its type error is reported first.
    double x = ArgGetReal(arguments, 1);
    double n = ArgGetReal(arguments, 0);
    SetNumber(result, std::log(x) / std::log(n));
}

MATH_ROUTINE(F_Power) {
    NEEDS(2);
    double x = ArgGetReal(arguments, 0);
    double n = ArgGetReal(arguments, 1);
    SetNumber(result, std::pow(x, n));
}

// Rounding and simple functions.
UNARY(F_Abs, Math_Abs(x))
UNARY(F_Round, RoundHalfEven(x))
UNARY(F_Floor, std::floor(x))
UNARY(F_Ceil, std::ceil(x))
UNARY(F_Sign, Math_Sign(x))
MATH_ROUTINE(F_Frac) {
    NEEDS(1);
    double whole;
    // Unlike x - trunc(x), the split keeps the sign on an integral negative x: frac(-2) is -0.
    SetNumber(result, std::modf(ArgGetReal(arguments, 0), &whole));
}
UNARY(F_Sqr, x * x)

MATH_ROUTINE(F_Sqrt) {
    NEEDS(1);
    double x = ArgGetReal(arguments, 0);
    // NaN needs its own test, because x < 0 is false for it and it would otherwise reach the
    // square root. Both errors leave result unwritten, and MathEpsilon gives no leeway to small
    // negatives.
    if (std::isnan(x)) {
        ReportRuntimeError("Cannot apply sqrt to NaN");
    } else if (x < 0) {
        ReportRuntimeError("Cannot apply sqrt to negative number.");
    } else {
        SetNumber(result, std::sqrt(x));
    }
}

// Geometry and vectors.
MATH_ROUTINE(F_PointDistance) {
    NEEDS(4);
    // The whole calculation stays in single precision, including the root, so large coordinates
    // lose their fine detail before the subtraction.
    float x1 = ArgGetFloat(arguments, 0);
    float y1 = ArgGetFloat(arguments, 1);
    float x2 = ArgGetFloat(arguments, 2);
    float y2 = ArgGetFloat(arguments, 3);
    float dx = x2 - x1;
    float dy = y2 - y1;
    SetNumber(result, std::sqrt(dy * dy + dx * dx));
}

MATH_ROUTINE(F_PointDistance3D) {
    NEEDS(6);
    float x1 = ArgGetFloat(arguments, 0);
    float y1 = ArgGetFloat(arguments, 1);
    float z1 = ArgGetFloat(arguments, 2);
    float x2 = ArgGetFloat(arguments, 3);
    float y2 = ArgGetFloat(arguments, 4);
    float z2 = ArgGetFloat(arguments, 5);
    float dx = x2 - x1;
    float dy = y2 - y1;
    float dz = z2 - z1;
    // The grouping fixes the order of the single-precision additions; regrouping could change the
    // last bit.
    SetNumber(result, std::sqrt((dy * dy + dx * dx) + dz * dz));
}

MATH_ROUTINE(F_PointDirection) {
    NEEDS(4);
    // Arguments are read last to first, which decides which one is reported when several have a
    // wrong type.
    float y2 = ArgGetFloat(arguments, 3);
    float x2 = ArgGetFloat(arguments, 2);
    float y1 = ArgGetFloat(arguments, 1);
    float x1 = ArgGetFloat(arguments, 0);
    SetNumber(result, Math_PointDirection(x1, y1, x2, y2));
}

MATH_ROUTINE(F_LengthDirX) {
    NEEDS(2);
    float direction = ArgGetFloat(arguments, 1);
    float length = ArgGetFloat(arguments, 0);
    SetNumber(result, Math_LengthDirX(length, direction));
}

MATH_ROUTINE(F_LengthDirY) {
    NEEDS(2);
    float direction = ArgGetFloat(arguments, 1);
    float length = ArgGetFloat(arguments, 0);
    SetNumber(result, Math_LengthDirY(length, direction));
}

// Registered with one argument, as packages expect, but it reads two.
MATH_ROUTINE(F_AngleDifference) {
    NEEDS(2);
    float a = ArgGetFloat(arguments, 0);
    float b = ArgGetFloat(arguments, 1);
    // Adding 540, a turn and a half, makes the inner remainder positive before the second fmod;
    // subtracting 180 then centres the range on 0. For 10 and 350: -340, then 200, then 20.
    // Exactly opposite angles give -180.
    SetNumber(result, std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

MATH_ROUTINE(F_DotProduct) {
    NEEDS(4);
    // Works in double, whereas the normalised variants read and compute in single precision.
    double x1 = ArgGetReal(arguments, 0);
    double y1 = ArgGetReal(arguments, 1);
    double x2 = ArgGetReal(arguments, 2);
    double y2 = ArgGetReal(arguments, 3);
    SetNumber(result, x1 * x2 + y1 * y2);
}

MATH_ROUTINE(F_DotProduct3D) {
    NEEDS(6);
    double x1 = ArgGetReal(arguments, 0);
    double y1 = ArgGetReal(arguments, 1);
    double z1 = ArgGetReal(arguments, 2);
    double x2 = ArgGetReal(arguments, 3);
    double y2 = ArgGetReal(arguments, 4);
    double z2 = ArgGetReal(arguments, 5);
    SetNumber(result, (x1 * x2 + y1 * y2) + z1 * z2);
}

// A zero vector divides by zero: an infinite or NaN answer, not an error.
MATH_ROUTINE(F_DotProductNormalised) {
    NEEDS(4);
    float x1 = ArgGetFloat(arguments, 0);
    float y1 = ArgGetFloat(arguments, 1);
    float x2 = ArgGetFloat(arguments, 2);
    float y2 = ArgGetFloat(arguments, 3);
    // The product of both vector lengths. Dividing the dot product by it leaves the cosine of the
    // angle between the vectors, so parallel vectors give about 1.
    float lengths = std::sqrt(x2 * x2 + y2 * y2) * std::sqrt(x1 * x1 + y1 * y1);
    SetNumber(result, (x1 * x2 + y1 * y2) / lengths);
}

MATH_ROUTINE(F_DotProduct3DNormalised) {
    NEEDS(6);
    float x1 = ArgGetFloat(arguments, 0);
    float y1 = ArgGetFloat(arguments, 1);
    float z1 = ArgGetFloat(arguments, 2);
    float x2 = ArgGetFloat(arguments, 3);
    float y2 = ArgGetFloat(arguments, 4);
    float z2 = ArgGetFloat(arguments, 5);
    // The same product of lengths as in the plane, with z added under each root.
    float lengths = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2) * std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
    SetNumber(result, ((x1 * x2 + y1 * y2) + z1 * z2) / lengths);
}

// hi wins when lo > hi.
MATH_ROUTINE(F_Clamp) {
    NEEDS(3);
    double x = ArgGetReal(arguments, 0);
    double lo = ArgGetReal(arguments, 1);
    double hi = ArgGetReal(arguments, 2);
    // The lower bound is applied first and the upper one last: x = 5, lo = 10, hi = 3 gives m = 10
    // and then 3. A NaN x fails the comparison and takes lo.
    double m = x > lo ? x : lo;
    SetNumber(result, hi < m ? hi : m);
}

MATH_ROUTINE(F_Lerp) {
    NEEDS(3);
    double a = ArgGetReal(arguments, 0);
    double b = ArgGetReal(arguments, 1);
    double t = ArgGetReal(arguments, 2);
    // t is not limited to 0-1, so it can run past either end: lerp(10, 20, 1.5) gives 25.
    SetNumber(result, t * (b - a) + a);
}

// Aggregates over any number of arguments.
MATH_ROUTINE(F_Min) { PickExtreme(result, ValueList{arguments, nullptr, argumentCount}, false); }
// Wraps the argument array without copying it; the null second member tells ValueList to index the
// array directly.
MATH_ROUTINE(F_Max) { PickExtreme(result, ValueList{arguments, nullptr, argumentCount}, true); }
MATH_ROUTINE(F_Choose) { PickAtRandom(result, ValueList{arguments, nullptr, argumentCount}); }

MATH_ROUTINE(F_Mean) {
    double sum = 0.0;
    for (int32_t i = 0; i < argumentCount; ++i) sum += ArgGetReal(arguments, i);
    // The test avoids dividing 0 by 0 when the call has no arguments.
    SetNumber(result, argumentCount > 0 ? sum / argumentCount : 0.0);
}

// The upper middle for an even count, never an average.
MATH_ROUTINE(F_Median) {
    if (argumentCount <= 0) {
        SetNumber(result, 0.0);
        return;
    }
    // Up to 32 numbers sort in a stack buffer; longer calls allocate. Both buffers live in this
    // scope, so the pointer stays valid through the sort.
    constexpr int32_t kInline = 32;
    double inlineBuffer[kInline];
    std::vector<double> heap;
    double* numbers = inlineBuffer;
    if (argumentCount > kInline) {
        heap.resize(static_cast<size_t>(argumentCount));
        numbers = heap.data();
    }
    // Sorting a copy leaves the script's own arguments in their order.
    for (int32_t i = 0; i < argumentCount; ++i) numbers[i] = ArgGetReal(arguments, i);
    std::qsort(numbers, static_cast<size_t>(argumentCount), sizeof(double), CompareDoubles);
    // Integer division picks the slot: of 1, 2, 3, 4 it takes index 2, which is 3; of five numbers
    // it takes the true middle.
    SetNumber(result, numbers[argumentCount / 2]);
}

// Random numbers.
MATH_ROUTINE(F_Random) {
    NEEDS(1);
    SetNumber(result, Math_Random(ArgGetReal(arguments, 0)));
}

MATH_ROUTINE(F_RandomRange) {
    NEEDS(2);
    double b = ArgGetReal(arguments, 1);
    double a = ArgGetReal(arguments, 0);
    SetNumber(result, Math_RandomRange(a, b));
}

MATH_ROUTINE(F_IRandom) {
    NEEDS(1);
    // The draw is made on 64-bit integers and converted last, so results beyond 2^53 are rounded
    // to the nearest double.
    SetNumber(result, static_cast<double>(Math_IRandom(ArgGetInt64(arguments, 0))));
}

MATH_ROUTINE(F_IRandomRange) {
    NEEDS(2);
    int64_t a = ArgGetInt64(arguments, 0);
    int64_t b = ArgGetInt64(arguments, 1);
    SetNumber(result, static_cast<double>(Math_IRandomRange(a, b)));
}

// The common gate for the two routines that change the seed. It raises the error itself, so a
// caller has only to return, and result stays unwritten.
bool SeedWritable() {
    if (!SeedReadOnly) return true;
    ReportRuntimeError("The random number seed is set to be read-only");
    return false;
}

MATH_ROUTINE(F_RandomSetSeed) {
    NEEDS(1);
    if (!SeedWritable()) return;
    SetNumber(result, 0.0);
    Random_SetSeed(ArgGetUInt32(arguments, 0));
}

MATH_ROUTINE(F_RandomGetSeed) {
    (void)argumentCount;
    (void)arguments;
    RandomState state;
    // Fetches the whole generator state, of which just the seed is returned.
    Random_GetState(&state);
    SetNumber(result, state.seed);
}

// The seed mixes the two halves of the clock's absolute counter with its middle bits.
MATH_ROUTINE(F_Randomise) {
    (void)argumentCount;
    (void)arguments;
    if (!SeedWritable()) return;
    // Adding the start counter turns the running time into the absolute counter, so two runs that
    // reach this point equally fast still differ.
    const int64_t t = Timing_Time() + Timing_StartCounter();
    const auto bits = static_cast<uint64_t>(t);
    const auto hi = static_cast<uint32_t>(bits >> 32);
    const auto lo = static_cast<uint32_t>(bits);
    // For t = 0x100020003, hi is 1 and lo is 0x20003: the sum 0x20004, xor 0x2, xor 0x30000, gives
    // 0x10006. Unsigned 32-bit arithmetic wraps without being undefined.
    const uint32_t seed = (hi + lo) ^ static_cast<uint32_t>((t >> 16) & 0xFFFF) ^ (lo << 16);
    Random_SetSeed(seed);
    // Returns the seed that was chosen, so a script can note which sequence it is running.
    SetNumber(result, seed);
}

// Epsilon: values outside [0, 1) are ignored without an error; 0 stands for 1e-11.
MATH_ROUTINE(F_MathSetEpsilon) {
    (void)result;
    NEEDS(1);
    double e = ArgGetReal(arguments, 0);
    // The negated range test also rejects NaN. The old epsilon stays in force and nothing is
    // reported.
    if (!(e >= 0.0 && e < 1.0)) return;
    // Takes effect at once for all later snapping and for the tolerance of the arc functions. A
    // stored 0 would make the strict comparison in Math_Snap match nothing.
    MathEpsilon = e == 0.0 ? 0.00000000001 : e;
}

MATH_ROUTINE(F_MathGetEpsilon) {
    (void)argumentCount;
    (void)arguments;
    // Returns the stored threshold, so after a script sets 0 it reads back 1e-11.
    SetNumber(result, MathEpsilon);
}

// Conversions: the converters raise their own errors.
MATH_ROUTINE(F_Real) {
    NEEDS(1);
    const RValue* x = &arguments[0];
    // A value that is already a plain number skips the converter; other kinds go through it.
    SetNumber(result, RValue_Kind(x) == KIND_NUMBER ? x->real : RValue_ToReal(x));
}

MATH_ROUTINE(F_Bool) {
    NEEDS(1);
    RValue_SetBool(result, RValue_ToBool(&arguments[0]));
}

MATH_ROUTINE(F_Int64) {
    NEEDS(1);
    // Converted into a local before result is cleared, so the input is still intact if both are
    // the same slot.
    int64_t value = RValue_ToInt64(&arguments[0]);
    RValue_SetUndefined(result);
    // Payload and kind are written by hand and must agree: readers choose the union member by the
    // kind.
    result->i64 = value;
    result->kind = KIND_INT64;
}

MATH_ROUTINE(F_Ptr) {
    NEEDS(1);
    void* value = RValue_ToPtr(&arguments[0]);
    // Follows the same order as F_Int64: convert, clear, then set payload and kind together.
    RValue_SetUndefined(result);
    result->ptr = value;
    result->kind = KIND_PTR;
}

#undef UNARY
#undef NEEDS
#undef MATH_ROUTINE

// The math family's own names; two names of one routine share it.
const BuiltinName kMathRoutines[] = {
    {"random", F_Random},
    {"random_range", F_RandomRange},
    {"irandom", F_IRandom},
    {"irandom_range", F_IRandomRange},
    {"random_set_seed", F_RandomSetSeed},
    {"random_get_seed", F_RandomGetSeed},
    {"randomize", F_Randomise},
    {"randomise", F_Randomise},
    {"abs", F_Abs},
    {"round", F_Round},
    {"floor", F_Floor},
    {"ceil", F_Ceil},
    {"sign", F_Sign},
    {"frac", F_Frac},
    {"sqrt", F_Sqrt},
    {"sqr", F_Sqr},
    {"exp", F_Exp},
    {"ln", F_Ln},
    {"log2", F_Log2},
    {"log10", F_Log10},
    {"sin", F_Sin},
    {"cos", F_Cos},
    {"tan", F_Tan},
    {"arcsin", F_ArcSin},
    {"arccos", F_ArcCos},
    {"arctan", F_ArcTan},
    {"arctan2", F_ArcTan2},
    {"dsin", F_DSin},
    {"dcos", F_DCos},
    {"dtan", F_DTan},
    {"darcsin", F_DArcSin},
    {"darccos", F_DArcCos},
    {"darctan", F_DArcTan},
    {"darctan2", F_DArcTan2},
    {"degtorad", F_DegToRad},
    {"radtodeg", F_RadToDeg},
    {"power", F_Power},
    {"logn", F_LogN},
    {"min", F_Min},
    {"max", F_Max},
    {"mean", F_Mean},
    {"median", F_Median},
    {"choose", F_Choose},
    {"clamp", F_Clamp},
    {"lerp", F_Lerp},
    {"real", F_Real},
    {"bool", F_Bool},
    {"int64", F_Int64},
    {"ptr", F_Ptr},
    {"point_distance", F_PointDistance},
    {"point_direction", F_PointDirection},
    {"lengthdir_x", F_LengthDirX},
    {"lengthdir_y", F_LengthDirY},
    {"point_distance_3d", F_PointDistance3D},
    {"dot_product", F_DotProduct},
    {"dot_product_normalised", F_DotProductNormalised},
    {"dot_product_normalized", F_DotProductNormalised},
    {"dot_product_3d", F_DotProduct3D},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised},
    {"dot_product_3d_normalized", F_DotProduct3DNormalised},
    {"math_set_epsilon", F_MathSetEpsilon},
    {"math_get_epsilon", F_MathGetEpsilon},
    {"angle_difference", F_AngleDifference},
};

// The count stored here is what gets registered, separate from the check in each routine:
// angle_difference registers 1 while its body demands 2.
struct Registration {
    const char* name;
    int32_t argumentCount; // -1: any number
};

// The whole family in registration order, which fixes every function index: type tests and
// methods, arrays, random numbers, numbers, conversions, strings, geometry, epsilon and weak
// references.
const Registration kRegistrations[] = {
    {"is_bool", 1}, {"is_real", 1}, {"is_numeric", 1}, {"is_string", 1}, {"is_array", 1}, {"is_undefined", 1},
    {"is_int32", 1}, {"is_int64", 1}, {"is_ptr", 1}, {"is_vec3", 1}, {"is_vec4", 1}, {"is_matrix", 1},
    {"is_struct", 1}, {"cvAsm", 1}, {"method", 2}, {"method_get_index", 1}, {"method_get_self", 1},
    {"is_method", 1}, {"is_nan", 1}, {"is_infinity", 1}, {"typeof", 1}, {"instanceof", 1},
    {"array_length", 1}, {"array_length_1d", 1}, {"array_length_2d", 2}, {"array_height_2d", 1},
    {"array_get", 2}, {"array_set", 3}, {"array_set_pre", 3}, {"array_set_post", 3}, {"array_get_2D", 2},
    {"array_set_2D", 3}, {"array_set_2D_pre", 3}, {"array_set_2D_post", 3}, {"array_equals", 2},
    {"array_create", -1}, {"array_copy", 5}, {"array_resize", 2}, {"array_push", -1}, {"array_pop", 1},
    {"array_insert", -1}, {"array_delete", 3}, {"array_sort", 2}, {"@@array_set_owner@@", 1},
    {"random", 1}, {"random_range", 2}, {"irandom", 1}, {"irandom_range", 2}, {"random_set_seed", 1},
    {"random_get_seed", 0}, {"randomize", 0}, {"randomise", 0}, {"abs", 1}, {"round", 1}, {"floor", 1},
    {"ceil", 1}, {"sign", 1}, {"frac", 1}, {"sqrt", 1}, {"sqr", 1}, {"exp", 1}, {"ln", 1}, {"log2", 1},
    {"log10", 1}, {"sin", 1}, {"cos", 1}, {"tan", 1}, {"arcsin", 1}, {"arccos", 1}, {"arctan", 1},
    {"arctan2", 2}, {"dsin", 1}, {"dcos", 1}, {"dtan", 1}, {"darcsin", 1}, {"darccos", 1}, {"darctan", 1},
    {"darctan2", 2}, {"degtorad", 1}, {"radtodeg", 1}, {"power", 2}, {"logn", 2}, {"min", -1}, {"max", -1},
    {"mean", -1}, {"median", -1}, {"choose", -1}, {"clamp", 3}, {"lerp", 3}, {"real", 1}, {"bool", 1},
    {"string", 1}, {"int64", 1}, {"ptr", 1}, {"string_format", 3}, {"chr", 1}, {"ansi_char", 1}, {"ord", 1},
    {"string_length", 1}, {"string_pos", 2}, {"string_pos_ext", 3}, {"string_last_pos", 2},
    {"string_last_pos_ext", 3}, {"string_copy", 3}, {"string_char_at", 2}, {"string_ord_at", 2},
    {"string_byte_length", 1}, {"string_byte_at", 2}, {"string_set_byte_at", 3}, {"string_delete", 3},
    {"string_insert", 3}, {"string_lower", 1}, {"string_upper", 1}, {"string_repeat", 2},
    {"string_letters", 1}, {"string_digits", 1}, {"string_lettersdigits", 1}, {"string_replace", 3},
    {"string_replace_all", 3}, {"string_count", 2}, {"string_hash_to_newline", 1}, {"point_distance", 4},
    {"point_direction", 4}, {"lengthdir_x", 2}, {"lengthdir_y", 2}, {"point_distance_3d", 6},
    {"dot_product", 4}, {"dot_product_normalised", 4}, {"dot_product_normalized", 4}, {"dot_product_3d", 6},
    {"dot_product_3d_normalised", 6}, {"dot_product_3d_normalized", 6}, {"math_set_epsilon", 1},
    {"math_get_epsilon", 0}, {"angle_difference", 1}, {"weak_ref_create", 1}, {"weak_ref_alive", 1},
    {"weak_ref_any_alive", -1},
};
// Catches a row lost or added by accident, which would shift the index of all the names after it.
// Two swapped rows pass unnoticed, so keep the order by hand.
static_assert(sizeof kRegistrations / sizeof kRegistrations[0] == 138, "the family registers 138 names");

BuiltinFn FindInFamilies(const char* name) {
    // The first family with an answer wins, so a name listed in both the math table and a later
    // family resolves to the math routine.
    for (BuiltinFn (*find)(const char*) : {MathFamily_Find, StringFamily_Find, ArrayFamily_Find, TypeFamily_Find}) {
        BuiltinFn routine = find(name);
        if (routine != nullptr) return routine;
    }
    // A name without a routine still gets a callable entry, which keeps its place in the table and
    // the indexes behind it.
    return Function_NotAvailable;
}

} // namespace

BuiltinFn MathFamily_Find(const char* name) {
    // The table has no end marker, so its length is computed here and grows with the rows.
    return BuiltinName_Find(kMathRoutines, sizeof kMathRoutines / sizeof kMathRoutines[0], name);
}

void RegisterMathFunctions() {
    for (const Registration& entry : kRegistrations)
        Function_Add(entry.name, FindInFamilies(entry.name), entry.argumentCount);
}

bool ArgumentsMissing(int32_t argumentCount, int32_t needed) {
    return !Builtin_HasArguments(argumentCount, needed);
}

// Strictly below the threshold becomes 0, which also removes the sign of a tiny negative: sin(pi)
// leaves about 1.2e-16 and gives 0. NaN compares false and passes through.
double Math_Snap(double value) { return std::fabs(value) < MathEpsilon ? 0.0 : value; }
double Math_Sin(double radians) { return Math_Snap(std::sin(radians)); }
// Runs in double throughout, so its last digits can differ from the script's cos, which works in
// single precision.
double Math_Cos(double radians) { return Math_Snap(std::cos(radians)); }
double Math_DegToRad(double degrees) { return ToRadians(degrees); }

// Takes either sign: 5 asks for a draw below 6, giving 0 to 5, and -3 uses the bound -4. At the
// two ends of the 64-bit range the bound stays at n.
int64_t Math_IRandom(int64_t n) {
    // The bound is one past n on n's side of 0, so that n itself can come out; it never wraps.
    int64_t bound = n >= 0 ? (n == INT64_MAX ? n : n + 1) : (n == INT64_MIN ? n : n - 1);
    return Random_Int64Below(bound);
}

int64_t Math_IRandomRange(int64_t a, int64_t b) {
    int64_t lo = a < b ? a : b;
    // The span in unsigned arithmetic: the whole 64-bit range must not overflow on the way.
    uint64_t distance = a < b ? static_cast<uint64_t>(b) - static_cast<uint64_t>(a)
                              : static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
    // One more than the distance makes both ends possible: for 3 and 7 the distance is 4, the span
    // 5 and the offset 0 to 4. The cap keeps the span inside the signed type that the generator
    // takes.
    uint64_t span = distance < static_cast<uint64_t>(INT64_MAX) ? distance + 1 : static_cast<uint64_t>(INT64_MAX);
    uint64_t offset = static_cast<uint64_t>(Random_Int64Below(static_cast<int64_t>(span)));
    // Adding in unsigned arithmetic wraps correctly for a negative lower end: -5 plus 3 comes back
    // as -2.
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + offset);
}

// Scales a draw on the unit range, so a negative n gives results between n and 0.
double Math_Random(double n) { return n * Random_Real(1.0); }

double Math_RandomRange(double a, double b) {
    // Sorts the bounds, so they may come in either order: 10 and 4 give a lower end of 4 and a
    // span of 6.
    double lo = a < b ? a : b;
    double span = std::fabs(a - b);
    return Random_Real(1.0) * span + lo;
}

double Math_Sign(double x) {
    // NaN needs the explicit test, as it fails x < 0; it is deliberately grouped with the
    // negatives. Negative zero compares equal to 0 and gives 0.
    if (x < 0 || std::isnan(x)) return -1.0;
    return x == 0 ? 0.0 : 1.0;
}

double Math_Abs(double x) { return std::fabs(x); }

float Math_LengthDirX(float length, float direction) {
    // Computed in single precision with kPiF; the snap removes the residue a right angle leaves,
    // which would otherwise shift positions by a tiny amount.
    return SnapIntegral(length * std::cos(direction * kPiF / 180.0f));
}

float Math_LengthDirY(float length, float direction) {
    // Negated because y grows downward while angles turn counter-clockwise: length 10 at direction
    // 90 gives -10, which is up.
    return SnapIntegral(-(length * std::sin(direction * kPiF / 180.0f)));
}

float Math_PointDirection(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1;
    float dy = y2 - y1;
    // Vertical lines are answered exactly, without rounding from the arctangent: down is 270 and
    // up is 90. Two equal points give 0.
    if (dx == 0.0f) {
        if (dy > 0.0f) return 270.0f;
        return dy < 0.0f ? 90.0f : 0.0f;
    }
    float r = std::atan2(dy, dx) * 180.0f / kPiF;
    // Flips the arctangent's downward-positive angle into a counter-clockwise one: dx = 1, dy = 1
    // has r = 45 and gives 315, while dy = -1 has r = -45 and gives 45.
    return r > 0.0f ? 360.0f - r : -r;
}

// Engine code passes an array of pointers, so the values may lie apart in memory. The selection
// rules are those of the script routine, including 0 for an empty list.
void Math_Min(RValue* result, int32_t count, RValue** values) {
    PickExtreme(result, ValueList{nullptr, values, count}, false);
}
void Math_Max(RValue* result, int32_t count, RValue** values) {
    PickExtreme(result, ValueList{nullptr, values, count}, true);
}
// Draws from the same generator as the script's choose, so a call from the engine also advances
// the sequence scripts see.
void Math_Choose(RValue* result, int32_t count, RValue** values) {
    PickAtRandom(result, ValueList{nullptr, values, count});
}

double ArgGetRealCaptured(const RValue* arguments, int32_t i) {
    // The scope stays alive until the return value has been computed, so errors raised by the
    // reader fall inside it.
    ErrorCaptureScope capture;
    return ArgGetReal(arguments, i);
}
