/*
 * Implements the script number routines, from trigonometry, rounding and vectors to aggregates,
 * random numbers and conversions, and registers them in one table with string, array and type
 * routines defined elsewhere. A typical routine checks its argument count, reads the arguments,
 * computes and writes `result`; Unary does this for simple functions of one number. The Math_
 * functions at the end hold arithmetic that engine code can call directly. g_VM.MathEpsilon is
 * shared state: F_MathSetEpsilon changes it, and Math_Snap and InArcDomain use the new value from
 * then on. The random generator's seed is shared too, and SeedReadOnly blocks changes to it from
 * scripts.
 */
#include "script/builtins/builtins_math.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/random_well512.h"
#include "foundation/run/timing.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/builtins/builtins_array.h"
#include "script/builtins/builtins_string.h"
#include "script/builtins/builtins_type.h"
#include "script/builtins/runtime_registrars.h"
#include "script/errors/runtime_error.h"
#include "script/values/value_converters.h"
#include "script/vm/calls/vm_frame.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Pi rounded to single precision, for the geometry that runs in single precision.
constexpr float kPiF = 3.1415927f;

double ToRadians(double degrees) { return degrees * kPi / 180.0; }
double ToDegrees(double radians) { return radians * 180.0 / kPi; }

// Numbers just outside [-1, 1] by rounding are taken as the bound; anything further out is an
// error and leaves the result as it is. The degree forms report the radian forms' texts.
bool InArcDomain(double* x, const char* errorText) {
    // Written as a negated range test so that NaN, which fails both comparisons, counts as outside
    // and is reported.
    if (!(*x >= -1.0 - g_VM.MathEpsilon && *x <= 1.0 + g_VM.MathEpsilon)) {
        ReportRuntimeError("%s", errorText);
        return false;
    }
    // Without the clamp, a value such as 1.000001 that passed within the margin would make asin or
    // acos return NaN.
    if (*x > 1.0) *x = 1.0;
    if (*x < -1.0) *x = -1.0;
    return true;
}

// Ties go to the even neighbour whatever the floating-point rounding mode is; NaN, the infinities
// and anything outside the 64-bit range give 0.
double RoundHalfEven(double x) {
    // The upper bound is exclusive because 2^63 does not fit in an int64_t, and the cast below is
    // undefined for values out of range. The negated form also catches NaN.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return 0.0;
    double lower = std::floor(x);
    double difference = x - lower;
    // 2.5 has lower 2, which is even, and stays 2; 3.5 has lower 3 and goes up to 4. For -2.5,
    // lower is -3 and fmod gives -1, so it goes up to -2.
    if (difference > 0.5 || (difference == 0.5 && std::fmod(lower, 2.0) != 0.0)) lower += 1.0;
    // Going through an integer also turns -0 into plain 0.
    return static_cast<double>(static_cast<int64_t>(lower));
}

// A single-precision result whose fractional part is noise left by the trigonometry.
float SnapIntegral(float v) {
    // The distance is measured to the whole number on the side of zero: 3.00004 becomes 3, while
    // 2.5 stays as it is.
    float whole = std::trunc(v);
    return std::fabs(v - whole) < 0.0001f ? whole : v;
}

int CompareDoubles(const void* a, const void* b) {
    // The sign is turned into -1, 0 or 1 because qsort wants an int, and converting a difference
    // of 0.5 would give 0, meaning equal.
    double difference = *static_cast<const double*>(a) - *static_cast<const double*>(b);
    if (difference < 0) return -1;
    return difference == 0 ? 0 : 1;
}

// The values min, max and choose look at: a call's argument array, or the pointers engine code
// passes. Numbers are read with the argument readers, so that errors name the argument.
struct ValueList {
    // One of the two sources is in use: a null `pointers` selects `arguments`, and both accessors
    // branch on that.
    RValue* arguments;
    RValue** pointers;
    int32_t count;

    RValue* At(int32_t i) const { return pointers != nullptr ? pointers[i] : &arguments[i]; }
    // A pointed-to value is read as element 0 of its own one-value array, since the pointers need
    // not lead to neighbouring values.
    double NumberAt(int32_t i) const {
        return pointers != nullptr ? ArgGetReal(pointers[i], 0) : ArgGetReal(arguments, i);
    }
};

// The result is the value itself, not a number made from it; the first of equal extremes wins.
void PickExtreme(RValue* result, const ValueList& values, bool wantLarger) {
    if (values.count <= 0) {
        RValue_SetReal(result, 0.0);
        return;
    }
    int32_t best = 0;
    double bestNumber = values.NumberAt(0);
    for (int32_t i = 1; i < values.count; ++i) {
        double number = values.NumberAt(i);
        // The strict comparison keeps the earlier of equal values: for max(3, 7, 7) best moves
        // from 0 to 1 and stays there. NaN never compares as better, so a later NaN is passed
        // over, while a NaN in first place stays the answer.
        if (wantLarger ? number > bestNumber : number < bestNumber) {
            best = i;
            bestNumber = number;
        }
    }
    // Assigning the original value keeps its kind, so the winner among 64-bit integers is not
    // turned into a real.
    RValue_Assign(result, values.At(best));
}

void PickAtRandom(RValue* result, const ValueList& values) {
    // Set first so that an empty list gives 0.
    RValue_SetReal(result, 0.0);
    if (values.count <= 0) return;
    int32_t k = Random_IntBelow(values.count);
    // Holds the index inside the list even if the draw were to return the count itself.
    if (k > values.count - 1) k = values.count - 1;
    RValue_Assign(result, values.At(k));
}

// One number in, one number out.
void Unary(RValue* result, int32_t argc, RValue* args, double (*f)(double)) {
    // If the count check fails, `result` is left untouched. Because `f` is a plain function
    // pointer, the lambdas passed in cannot capture anything.
    if (!Builtin_HasArguments(argc, 1)) return;
    RValue_SetReal(result, f(ArgGetReal(args, 0)));
}

// Trigonometry.
BUILTIN(F_Sin, 1) { Unary(result, argc, args, [](double x) { return Math_Snap(std::sin(x)); }); }
BUILTIN(F_Tan, 1) { Unary(result, argc, args, [](double x) { return Math_Snap(std::tan(x)); }); }
BUILTIN(F_ArcTan, 1) { Unary(result, argc, args, [](double x) { return Math_Snap(std::atan(x)); }); }
// pi has no exact double, so the sine of 180 degrees comes out near 1.2e-16; Math_Snap turns such
// leftovers into 0 when they are below the epsilon.
BUILTIN(F_DSin, 1) { Unary(result, argc, args, [](double x) { return Math_Snap(std::sin(ToRadians(x))); }); }
BUILTIN(F_DCos, 1) { Unary(result, argc, args, [](double x) { return Math_Snap(std::cos(ToRadians(x))); }); }
// Snapping acts near zero only. At 90 degrees the tangent is a huge finite number, not infinity,
// because the converted angle is not exactly pi / 2.
BUILTIN(F_DTan, 1) { Unary(result, argc, args, [](double x) { return Math_Snap(std::tan(ToRadians(x))); }); }
BUILTIN(F_DArcTan, 1) { Unary(result, argc, args, [](double x) { return Math_Snap(ToDegrees(std::atan(x))); }); }
BUILTIN(F_DegToRad, 1) { Unary(result, argc, args, [](double x) { return ToRadians(x); }); }
BUILTIN(F_RadToDeg, 1) { Unary(result, argc, args, [](double x) { return ToDegrees(x); }); }

BUILTIN(F_Cos, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    // The float argument selects the single-precision cosine, so results carry about seven
    // significant digits, whereas F_Sin computes in double.
    float x = static_cast<float>(ArgGetReal(args, 0));
    RValue_SetReal(result, Math_Snap(static_cast<double>(std::cos(x))));
}

BUILTIN(F_ArcSin, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    // Read in single precision although asin then runs in double: 0.1 arrives as about
    // 0.1000000015. F_DArcSin reads the full double.
    double x = ArgGetFloat(args, 0);
    if (InArcDomain(&x, "Error in function arcsin().")) RValue_SetReal(result, Math_Snap(std::asin(x)));
}

BUILTIN(F_ArcCos, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    double x = ArgGetReal(args, 0);
    // Stored before the domain check, so a rejected argument leaves 0; the arcsine routines leave
    // `result` as it was.
    RValue_SetReal(result, 0.0);
    if (InArcDomain(&x, "Error in function arccos().")) RValue_SetReal(result, Math_Snap(std::acos(x)));
}

BUILTIN(F_DArcSin, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    double x = ArgGetReal(args, 0);
    if (InArcDomain(&x, "Error in function arcsin().")) RValue_SetReal(result, Math_Snap(ToDegrees(std::asin(x))));
}

BUILTIN(F_DArcCos, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    double x = ArgGetReal(args, 0);
    RValue_SetReal(result, 0.0);
    if (InArcDomain(&x, "Error in function arccos().")) RValue_SetReal(result, Math_Snap(ToDegrees(std::acos(x))));
}

BUILTIN(F_ArcTan2, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    double y = ArgGetReal(args, 0);
    double x = ArgGetReal(args, 1);
    // The vertical part comes first: arguments 1 and 0 give pi / 2, and 0 and -1 give pi.
    RValue_SetReal(result, Math_Snap(std::atan2(y, x)));
}

BUILTIN(F_DArcTan2, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    double y = ArgGetReal(args, 0);
    double x = ArgGetReal(args, 1);
    // The signs of both parts pick the quadrant, so 1 and -1 give 135 where a plain arctangent of
    // the quotient would give -45.
    RValue_SetReal(result, Math_Snap(ToDegrees(std::atan2(y, x))));
}

// Exponentials and logarithms: out-of-domain values give NaN or infinities, never errors.
BUILTIN(F_Exp, 1) { Unary(result, argc, args, [](double x) { return std::exp(x); }); }
BUILTIN(F_Ln, 1) { Unary(result, argc, args, [](double x) { return std::log(x); }); }
// Dividing two rounded logarithms can miss a whole answer by the last bit, so an exact power of
// two need not give an exact integer.
BUILTIN(F_Log2, 1) { Unary(result, argc, args, [](double x) { return std::log(x) / std::log(2.0); }); }
BUILTIN(F_Log10, 1) { Unary(result, argc, args, [](double x) { return std::log10(x); }); }

BUILTIN(F_LogN, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    // The base is argument 0 and the number argument 1: logn(2, 8) is ln 8 / ln 2 = 3. A base of 1
    // divides by zero and gives an infinity or NaN.
    double x = ArgGetReal(args, 1);
    double n = ArgGetReal(args, 0);
    RValue_SetReal(result, std::log(x) / std::log(n));
}

BUILTIN(F_Power, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    double x = ArgGetReal(args, 0);
    double n = ArgGetReal(args, 1);
    // A negative base with a fractional exponent gives NaN without a report.
    RValue_SetReal(result, std::pow(x, n));
}

// Rounding and simple functions.
BUILTIN(F_Abs, 1) { Unary(result, argc, args, [](double x) { return Math_Abs(x); }); }
BUILTIN(F_Round, 1) { Unary(result, argc, args, [](double x) { return RoundHalfEven(x); }); }
BUILTIN(F_Floor, 1) { Unary(result, argc, args, [](double x) { return std::floor(x); }); }
BUILTIN(F_Ceil, 1) { Unary(result, argc, args, [](double x) { return std::ceil(x); }); }
BUILTIN(F_Sign, 1) { Unary(result, argc, args, [](double x) { return Math_Sign(x); }); }
BUILTIN(F_Frac, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    double whole;
    // Unlike x - trunc(x), the split keeps the sign on an integral negative x: frac(-2) is -0.
    RValue_SetReal(result, std::modf(ArgGetReal(args, 0), &whole));
}
BUILTIN(F_Sqr, 1) { Unary(result, argc, args, [](double x) { return x * x; }); }

BUILTIN(F_Sqrt, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    double x = ArgGetReal(args, 0);
    // NaN needs its own test because `x < 0` is false for it. Both error returns leave `result`
    // unset by this routine.
    if (std::isnan(x)) return ReportRuntimeError("Cannot apply %s to NaN", CurrentBuiltinName);
    if (x < 0) return ReportRuntimeError("Cannot apply %s to negative number.", CurrentBuiltinName);
    RValue_SetReal(result, std::sqrt(x));
}

// Geometry and vectors.
BUILTIN(F_PointDistance, 4) {
    if (!Builtin_HasArguments(argc, 4)) return;
    // The whole computation stays in single precision, where whole numbers are exact only up to
    // 2^24: a coordinate of 16777217 is taken as 16777216.
    float x1 = ArgGetFloat(args, 0);
    float y1 = ArgGetFloat(args, 1);
    float x2 = ArgGetFloat(args, 2);
    float y2 = ArgGetFloat(args, 3);
    float dx = x2 - x1;
    float dy = y2 - y1;
    RValue_SetReal(result, std::sqrt(dy * dy + dx * dx));
}

BUILTIN(F_PointDistance3D, 6) {
    if (!Builtin_HasArguments(argc, 6)) return;
    float x1 = ArgGetFloat(args, 0);
    float y1 = ArgGetFloat(args, 1);
    float z1 = ArgGetFloat(args, 2);
    float x2 = ArgGetFloat(args, 3);
    float y2 = ArgGetFloat(args, 4);
    float z2 = ArgGetFloat(args, 5);
    float dx = x2 - x1;
    float dy = y2 - y1;
    float dz = z2 - z1;
    // The grouping fixes the order of the rounded additions; changing it can alter the last bit of
    // the distance.
    RValue_SetReal(result, std::sqrt((dy * dy + dx * dx) + dz * dz));
}

BUILTIN(F_PointDirection, 4) {
    if (!Builtin_HasArguments(argc, 4)) return;
    // Read from the last argument to the first, so when several are unreadable the last one is met
    // first.
    float y2 = ArgGetFloat(args, 3);
    float x2 = ArgGetFloat(args, 2);
    float y1 = ArgGetFloat(args, 1);
    float x1 = ArgGetFloat(args, 0);
    RValue_SetReal(result, Math_PointDirection(x1, y1, x2, y2));
}

BUILTIN(F_LengthDirX, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    // The direction is read before the length, which decides which of two bad arguments is met
    // first.
    float direction = ArgGetFloat(args, 1);
    float length = ArgGetFloat(args, 0);
    RValue_SetReal(result, Math_LengthDirX(length, direction));
}

BUILTIN(F_LengthDirY, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    float direction = ArgGetFloat(args, 1);
    float length = ArgGetFloat(args, 0);
    RValue_SetReal(result, Math_LengthDirY(length, direction));
}

// Registered with one argument, as packages expect, but it reads two.
BUILTIN(F_AngleDifference, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    float a = ArgGetFloat(args, 0);
    float b = ArgGetFloat(args, 1);
    // The inner fmod lies between -360 and 360, so adding 540 makes it positive and the outer fmod
    // cannot go negative. For 10 and 350: -340 + 540 = 200, then 200 - 180 = 20. The result runs
    // from -180 up to but not including 180, so a half turn gives -180.
    RValue_SetReal(result, std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

BUILTIN(F_DotProduct, 4) {
    if (!Builtin_HasArguments(argc, 4)) return;
    double x1 = ArgGetReal(args, 0);
    double y1 = ArgGetReal(args, 1);
    double x2 = ArgGetReal(args, 2);
    double y2 = ArgGetReal(args, 3);
    // Works in double throughout, unlike the normalised form, which reads and computes in single
    // precision.
    RValue_SetReal(result, x1 * x2 + y1 * y2);
}

BUILTIN(F_DotProduct3D, 6) {
    if (!Builtin_HasArguments(argc, 6)) return;
    double x1 = ArgGetReal(args, 0);
    double y1 = ArgGetReal(args, 1);
    double z1 = ArgGetReal(args, 2);
    double x2 = ArgGetReal(args, 3);
    double y2 = ArgGetReal(args, 4);
    double z2 = ArgGetReal(args, 5);
    RValue_SetReal(result, (x1 * x2 + y1 * y2) + z1 * z2);
}

// A zero vector divides by zero: an infinite or NaN answer, not an error.
BUILTIN(F_DotProductNormalised, 4) {
    if (!Builtin_HasArguments(argc, 4)) return;
    float x1 = ArgGetFloat(args, 0);
    float y1 = ArgGetFloat(args, 1);
    float x2 = ArgGetFloat(args, 2);
    float y2 = ArgGetFloat(args, 3);
    float lengths = std::sqrt(x2 * x2 + y2 * y2) * std::sqrt(x1 * x1 + y1 * y1);
    // For (3, 4) and (4, 3) this is 24 / (5 * 5) = 0.96. Rounding can take the answer for parallel
    // vectors slightly past 1.
    RValue_SetReal(result, (x1 * x2 + y1 * y2) / lengths);
}

BUILTIN(F_DotProduct3DNormalised, 6) {
    if (!Builtin_HasArguments(argc, 6)) return;
    float x1 = ArgGetFloat(args, 0);
    float y1 = ArgGetFloat(args, 1);
    float z1 = ArgGetFloat(args, 2);
    float x2 = ArgGetFloat(args, 3);
    float y2 = ArgGetFloat(args, 4);
    float z2 = ArgGetFloat(args, 5);
    float lengths = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2) * std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
    RValue_SetReal(result, ((x1 * x2 + y1 * y2) + z1 * z2) / lengths);
}

// hi wins when lo > hi.
BUILTIN(F_Clamp, 3) {
    if (!Builtin_HasArguments(argc, 3)) return;
    double x = ArgGetReal(args, 0);
    double lo = ArgGetReal(args, 1);
    double hi = ArgGetReal(args, 2);
    // clamp(5, 10, 3) makes m = 10, and then 3 < 10 gives 3. A NaN x fails the first comparison
    // and is replaced by lo.
    double m = x > lo ? x : lo;
    RValue_SetReal(result, hi < m ? hi : m);
}

BUILTIN(F_Lerp, 3) {
    if (!Builtin_HasArguments(argc, 3)) return;
    double a = ArgGetReal(args, 0);
    double b = ArgGetReal(args, 1);
    double t = ArgGetReal(args, 2);
    // t is not limited to 0..1, so values outside it extrapolate: a = 10, b = 20 and t = 1.5 give
    // 25.
    RValue_SetReal(result, t * (b - a) + a);
}

// Aggregates over any number of arguments.
BUILTIN(F_Min, 0) { PickExtreme(result, ValueList{args, nullptr, argc}, false); }
BUILTIN(F_Max, 0) { PickExtreme(result, ValueList{args, nullptr, argc}, true); }
BUILTIN(F_Choose, 0) { PickAtRandom(result, ValueList{args, nullptr, argc}); }

BUILTIN(F_Mean, 0) {
    double sum = 0.0;
    for (int32_t i = 0; i < argc; ++i) sum += ArgGetReal(args, i);
    // The count is tested before dividing, so a call with no arguments gives 0 instead of NaN.
    RValue_SetReal(result, argc > 0 ? sum / argc : 0.0);
}

// The upper middle for an even count, never an average.
BUILTIN(F_Median, 0) {
    if (argc <= 0) {
        RValue_SetReal(result, 0.0);
        return;
    }
    constexpr int32_t kInline = 32;
    double inlineBuffer[kInline];
    std::vector<double> heap;
    double* numbers = inlineBuffer;
    // Up to 32 numbers are sorted in the stack buffer; a longer list moves to the vector, which
    // must stay alive and unresized while `numbers` points into it.
    if (argc > kInline) {
        heap.resize(static_cast<size_t>(argc));
        numbers = heap.data();
    }
    for (int32_t i = 0; i < argc; ++i) numbers[i] = ArgGetReal(args, i);
    std::qsort(numbers, static_cast<size_t>(argc), sizeof(double), CompareDoubles);
    // For four sorted numbers 1, 2, 3, 4 the index is 2 and the answer 3; for five it is also 2,
    // the true middle.
    RValue_SetReal(result, numbers[argc / 2]);
}

// Random numbers.
BUILTIN(F_Random, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    RValue_SetReal(result, Math_Random(ArgGetReal(args, 0)));
}

BUILTIN(F_RandomRange, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    double b = ArgGetReal(args, 1);
    double a = ArgGetReal(args, 0);
    // b was read before a, but the two are passed on in script order; the callee accepts them
    // either way round.
    RValue_SetReal(result, Math_RandomRange(a, b));
}

BUILTIN(F_IRandom, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    // The draw is made on 64-bit integers and then stored as a real, so results beyond 2^53 are
    // rounded.
    RValue_SetReal(result, static_cast<double>(Math_IRandom(ArgGetInt64(args, 0))));
}

BUILTIN(F_IRandomRange, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    int64_t a = ArgGetInt64(args, 0);
    int64_t b = ArgGetInt64(args, 1);
    RValue_SetReal(result, static_cast<double>(Math_IRandomRange(a, b)));
}

bool SeedWritable() {
    // F_RandomSetSeed and F_Randomise both ask here first and return at once on false, before they
    // touch `result` or the generator.
    if (!SeedReadOnly) return true;
    ReportRuntimeError("The random number seed is set to be read-only");
    return false;
}

BUILTIN(F_RandomSetSeed, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    if (!SeedWritable()) return;
    RValue_SetReal(result, 0.0);
    Random_SetSeed(ArgGetUInt32(args, 0));
}

BUILTIN(F_RandomGetSeed, 0) {
    RandomState state;
    Random_GetState(&state);
    RValue_SetReal(result, state.seed);
}

// The seed mixes the two halves of the clock's absolute counter with its middle bits.
BUILTIN(F_Randomise, 0) {
    if (!SeedWritable()) return;
    const int64_t t = Timing_Time() + Timing_StartCounter();
    const auto bits = static_cast<uint64_t>(t);
    const auto hi = static_cast<uint32_t>(bits >> 32);
    const auto lo = static_cast<uint32_t>(bits);
    // The sum and shift wrap at 32 bits. With hi = 1 and lo = 0x00020003 the terms are 0x00020004,
    // 0x00000002 and 0x00030000, which combine to 0x00010006.
    const uint32_t seed = (hi + lo) ^ static_cast<uint32_t>((t >> 16) & 0xFFFF) ^ (lo << 16);
    Random_SetSeed(seed);
    // The seed is returned so that a script can record it and repeat the sequence with
    // random_set_seed; 32 bits fit exactly in a real.
    RValue_SetReal(result, seed);
}

// Epsilon: values outside [0, 1) are ignored without an error; 0 stands for 1e-11.
BUILTIN(F_MathSetEpsilon, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    double e = ArgGetReal(args, 0);
    // The negated test also turns away NaN.
    if (!(e >= 0.0 && e < 1.0)) return;
    // A stored 0 would switch off Math_Snap, whose comparison is strict, and leave InArcDomain no
    // margin for rounding.
    g_VM.MathEpsilon = e == 0.0 ? 0.00000000001 : e;
}

BUILTIN(F_MathGetEpsilon, 0) { RValue_SetReal(result, g_VM.MathEpsilon); }

// Conversions: the converters raise their own errors.
BUILTIN(F_Real, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    const RValue* x = &args[0];
    // A value that already is a plain number is taken directly; other kinds go through the
    // converter.
    RValue_SetReal(result, RValue_Kind(x) == KIND_NUMBER ? x->real : RValue_ToReal(x));
}

BUILTIN(F_Bool, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    RValue_SetBool(result, RValue_ToBool(&args[0]));
}

BUILTIN(F_Int64, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    RValue_SetInt64(result, RValue_ToInt64(&args[0]));
}

BUILTIN(F_Ptr, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    RValue_SetPtr(result, RValue_ToPtr(&args[0]));
}

// Four families in one interleaved order, which fixes every function index: type tests and
// methods, arrays, random numbers, numbers, conversions, strings, geometry, epsilon and weak
// references. The string, array and type routines stay in their own families' files.
constexpr BuiltinRow kMathBuiltins[] = {
    {"is_bool", F_IsBool, 1},
    {"is_real", F_IsReal, 1},
    {"is_numeric", F_IsNumeric, 1},
    {"is_string", F_IsString, 1},
    {"is_array", F_IsArray, 1},
    {"is_undefined", F_IsUndefined, 1},
    {"is_int32", F_IsInt32, 1},
    {"is_int64", F_IsInt64, 1},
    {"is_ptr", F_IsPtr, 1},
    {"is_vec3", F_IsVec3, 1},
    {"is_vec4", F_IsVec4, 1},
    {"is_matrix", F_IsMatrix, 1},
    {"is_struct", F_IsStruct, 1},
    {"cvAsm", F_CvAsm, 1},
    {"method", F_Method, 2},
    {"method_get_index", F_MethodGetIndex, 1},
    {"method_get_self", F_MethodGetSelf, 1},
    {"is_method", F_IsMethod, 1},
    {"is_nan", F_IsNaN, 1},
    {"is_infinity", F_IsInfinity, 1},
    {"typeof", F_TypeOfValue, 1},
    {"instanceof", F_InstanceOfValue, 1},
    {"array_length", F_ArrayLength, 1},
    {"array_length_1d", F_ArrayLength, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet, 3},
    {"array_set_pre", F_ArraySetPre, 3},
    {"array_set_post", F_ArraySetPost, 3},
    {"array_get_2D", F_ArrayGet2D, 2},
    {"array_set_2D", F_ArraySet2D, 3},
    {"array_set_2D_pre", F_ArraySet2DPre, 3},
    {"array_set_2D_post", F_ArraySet2DPost, 3},
    {"array_equals", F_ArrayEquals, 2},
    {"array_create", F_ArrayCreate, -1},
    {"array_copy", F_ArrayCopy, 5},
    {"array_resize", F_ArrayResize, 2},
    {"array_push", F_ArrayPush, -1},
    {"array_pop", F_ArrayPop, 1},
    {"array_insert", F_ArrayInsert, -1},
    {"array_delete", F_ArrayDelete, 3},
    {"array_sort", F_ArraySort, 2},
    {"@@array_set_owner@@", F_ArraySetOwner, 1},
    {"random", F_Random, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomise, 0},
    {"randomise", F_Randomise, 0},
    {"abs", F_Abs, 1},
    {"round", F_Round, 1},
    {"floor", F_Floor, 1},
    {"ceil", F_Ceil, 1},
    {"sign", F_Sign, 1},
    {"frac", F_Frac, 1},
    {"sqrt", F_Sqrt, 1},
    {"sqr", F_Sqr, 1},
    {"exp", F_Exp, 1},
    {"ln", F_Ln, 1},
    {"log2", F_Log2, 1},
    {"log10", F_Log10, 1},
    {"sin", F_Sin, 1},
    {"cos", F_Cos, 1},
    {"tan", F_Tan, 1},
    {"arcsin", F_ArcSin, 1},
    {"arccos", F_ArcCos, 1},
    {"arctan", F_ArcTan, 1},
    {"arctan2", F_ArcTan2, 2},
    {"dsin", F_DSin, 1},
    {"dcos", F_DCos, 1},
    {"dtan", F_DTan, 1},
    {"darcsin", F_DArcSin, 1},
    {"darccos", F_DArcCos, 1},
    {"darctan", F_DArcTan, 1},
    {"darctan2", F_DArcTan2, 2},
    {"degtorad", F_DegToRad, 1},
    {"radtodeg", F_RadToDeg, 1},
    {"power", F_Power, 2},
    {"logn", F_LogN, 2},
    {"min", F_Min, -1},
    {"max", F_Max, -1},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"choose", F_Choose, -1},
    {"clamp", F_Clamp, 3},
    {"lerp", F_Lerp, 3},
    {"real", F_Real, 1},
    {"bool", F_Bool, 1},
    {"string", F_String, 1},
    {"int64", F_Int64, 1},
    {"ptr", F_Ptr, 1},
    {"string_format", F_StringFormat, 3},
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    {"string_length", F_StringLength, 1},
    {"string_pos", F_StringPos, 2},
    {"string_pos_ext", F_StringPosExt, 3},
    {"string_last_pos", F_StringLastPos, 2},
    {"string_last_pos_ext", F_StringLastPosExt, 3},
    {"string_copy", F_StringCopy, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_ord_at", F_StringOrdAt, 2},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_lower", F_StringLower, 1},
    {"string_upper", F_StringUpper, 1},
    {"string_repeat", F_StringRepeat, 2},
    {"string_letters", F_StringLetters, 1},
    {"string_digits", F_StringDigits, 1},
    {"string_lettersdigits", F_StringLettersDigits, 1},
    {"string_replace", F_StringReplace, 3},
    {"string_replace_all", F_StringReplaceAll, 3},
    {"string_count", F_StringCount, 2},
    {"string_hash_to_newline", F_StringHashToNewline, 1},
    {"point_distance", F_PointDistance, 4},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthDirX, 2},
    {"lengthdir_y", F_LengthDirY, 2},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_normalized", F_DotProductNormalised, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
    {"dot_product_3d_normalized", F_DotProduct3DNormalised, 6},
    {"math_set_epsilon", F_MathSetEpsilon, 1},
    {"math_get_epsilon", F_MathGetEpsilon, 0},
    {"angle_difference", F_AngleDifference, 1},
    {"weak_ref_create", F_WeakRefCreate, 1},
    {"weak_ref_alive", F_WeakRefAlive, 1},
    {"weak_ref_any_alive", F_WeakRefAnyAlive, -1},
};

} // namespace

// Alternative spellings such as randomize and randomise have rows of their own, so dropping one
// would move the index of every routine after it.
void RegisterMathFunctions() { Function_AddTable(kMathBuiltins); }

// NaN fails the comparison and passes through, and a tiny negative value becomes plain 0 rather
// than -0.
double Math_Snap(double value) { return std::fabs(value) < g_VM.MathEpsilon ? 0.0 : value; }
double Math_Sin(double radians) { return Math_Snap(std::sin(radians)); }
// Computed in double, so it can differ in the late digits from what F_Cos gives a script for the
// same angle.
double Math_Cos(double radians) { return Math_Snap(std::cos(radians)); }
double Math_DegToRad(double degrees) { return ToRadians(degrees); }

// For n = 5 the bound is 6, for n = -5 it is -6, and for n = 0 it is 1. At the two extremes of the
// 64-bit range the bound stays at n.
int64_t Math_IRandom(int64_t n) {
    // The bound is one past n on n's side of 0, so that n itself can come out; it never wraps.
    int64_t bound = n >= 0 ? (n == INT64_MAX ? n : n + 1) : (n == INT64_MIN ? n : n - 1);
    return Random_Int64Below(bound);
}

int64_t Math_IRandomRange(int64_t a, int64_t b) {
    // The ends may come in either order, because the offset is added to the smaller one.
    int64_t lo = a < b ? a : b;
    // The span in unsigned arithmetic: the whole 64-bit range must not overflow on the way.
    uint64_t distance = a < b ? static_cast<uint64_t>(b) - static_cast<uint64_t>(a)
                              : static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
    // One is added so that the upper end is included: -2 and 3 are 5 apart, the span is 6, and
    // offsets 0 to 5 reach -2 to 3. The cap is there because the generator takes a signed bound.
    uint64_t span = distance < static_cast<uint64_t>(INT64_MAX) ? distance + 1 : static_cast<uint64_t>(INT64_MAX);
    uint64_t offset = static_cast<uint64_t>(Random_Int64Below(static_cast<int64_t>(span)));
    // Added as unsigned because lo may be negative and the offset large; unsigned addition wraps
    // by definition, where signed overflow would be undefined.
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + offset);
}

// Scaling a unit draw lets n have either sign: a draw of 0.5 with n = -4 gives -2.
double Math_Random(double n) { return n * Random_Real(1.0); }

double Math_RandomRange(double a, double b) {
    double lo = a < b ? a : b;
    double span = std::fabs(a - b);
    // For 5 and 2, lo is 2 and the span 3, so a draw of 0.5 gives 3.5.
    return Random_Real(1.0) * span + lo;
}

double Math_Sign(double x) {
    // NaN is deliberately grouped with the negatives, while -0 is not below zero and falls through
    // to the 0 result.
    if (x < 0 || std::isnan(x)) return -1.0;
    return x == 0 ? 0.0 : 1.0;
}

double Math_Abs(double x) { return std::fabs(x); }

float Math_LengthDirX(float length, float direction) {
    // At length 10 and direction 90 the single-precision cosine leaves roughly -0.0000004, which
    // SnapIntegral removes. Its tolerance is a fixed 0.0001 and does not follow the script's
    // epsilon.
    return SnapIntegral(length * std::cos(direction * kPiF / 180.0f));
}

float Math_LengthDirY(float length, float direction) {
    // Negated because y grows downwards while angles turn counter-clockwise: direction 90 gives a
    // negative y, in agreement with Math_PointDirection.
    return SnapIntegral(-(length * std::sin(direction * kPiF / 180.0f)));
}

float Math_PointDirection(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1;
    float dy = y2 - y1;
    // Vertical directions are answered exactly instead of through rounded trigonometry, and two
    // equal points give 0.
    if (dx == 0.0f) {
        if (dy > 0.0f) return 270.0f;
        return dy < 0.0f ? 90.0f : 0.0f;
    }
    float r = std::atan2(dy, dx) * 180.0f / kPiF;
    // Turns the signed angle into a counter-clockwise one with y pointing down: dx = 1, dy = 1
    // gives r = 45 and the answer 315, while dx = 1, dy = -1 gives r = -45 and the answer 45.
    return r > 0.0f ? 360.0f - r : -r;
}

// Takes pointers, so engine code can compare values that are not stored side by side. None of the
// first `count` pointers may be null, and a count of 0 or less gives 0.
void Math_Min(RValue* result, int32_t count, RValue** values) {
    PickExtreme(result, ValueList{nullptr, values, count}, false);
}
void Math_Max(RValue* result, int32_t count, RValue** values) {
    PickExtreme(result, ValueList{nullptr, values, count}, true);
}
void Math_Choose(RValue* result, int32_t count, RValue** values) {
    PickAtRandom(result, ValueList{nullptr, values, count});
}

double ArgGetRealCaptured(const RValue* arguments, int32_t i) {
    // Declared before the read so that it is in force while the argument is converted; the return
    // value is computed before the scope ends.
    ErrorCaptureScope capture;
    return ArgGetReal(arguments, i);
}
