// A native library of the project's own, for the tests of external functions: it exports every
// call shape the engine can call, by the names the tests define them under, and an export of the
// engine's own signature. Each answers a value that depends on every argument and on its place
// (texts by their bytes), which the tests compute in the same way:
//   answer = 1 * v(argument 0) + 2 * v(argument 1) + ..., added from the first argument on,
//   v(number) = the number, v(text) = 1000 * length + sum over its bytes of (position + 1) * byte,
//   v(null text) = -1; with no arguments the answer is 0.5.
// A text result is the answer written with "%.17g".
//
// Mixed shapes are named "shape_" and their signature code, numeric ones "numeric_COUNT_1" (a
// number result) and "numeric_COUNT_2" (a text result).
#include <cstdio>
#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

double Value(double number) { return number; }

double Value(const char* text) {
    if (text == nullptr) return -1.0;
    const size_t length = std::strlen(text);
    double value = 1000.0 * static_cast<double>(length);
    for (size_t i = 0; i < length; ++i) value += static_cast<double>(i + 1) * static_cast<unsigned char>(text[i]);
    return value;
}

char g_text[64];

double Number(double answer) { return answer; }

const char* Text(double answer) {
    std::snprintf(g_text, sizeof g_text, "%.17g", answer);
    return g_text;
}

} // namespace

#define N double
#define T const char*
#define NUMBER_TYPE double
#define TEXT_TYPE const char*
#define NUMBER_ANSWER Number
#define TEXT_ANSWER Text

#define MIXED0(code, r) EXPORT r##_TYPE shape_##code() { return r##_ANSWER(0.5); }
#define MIXED1(code, a0, r) \
    EXPORT r##_TYPE shape_##code(a0 x0) { return r##_ANSWER(1 * Value(x0)); }
#define MIXED2(code, a0, a1, r) \
    EXPORT r##_TYPE shape_##code(a0 x0, a1 x1) { return r##_ANSWER(1 * Value(x0) + 2 * Value(x1)); }
#define MIXED3(code, a0, a1, a2, r)                                                            \
    EXPORT r##_TYPE shape_##code(a0 x0, a1 x1, a2 x2) {                                        \
        return r##_ANSWER(1 * Value(x0) + 2 * Value(x1) + 3 * Value(x2));                      \
    }
#define MIXED4(code, a0, a1, a2, a3, r)                                                        \
    EXPORT r##_TYPE shape_##code(a0 x0, a1 x1, a2 x2, a3 x3) {                                 \
        return r##_ANSWER(1 * Value(x0) + 2 * Value(x1) + 3 * Value(x2) + 4 * Value(x3));      \
    }

MIXED0(1, NUMBER)
MIXED0(2, TEXT)
MIXED1(11, N, NUMBER)
MIXED1(12, N, TEXT)
MIXED1(21, T, NUMBER)
MIXED1(22, T, TEXT)
MIXED2(111, N, N, NUMBER)
MIXED2(112, N, N, TEXT)
MIXED2(121, T, N, NUMBER)
MIXED2(122, T, N, TEXT)
MIXED2(211, N, T, NUMBER)
MIXED2(212, N, T, TEXT)
MIXED2(221, T, T, NUMBER)
MIXED2(222, T, T, TEXT)
MIXED3(1111, N, N, N, NUMBER)
MIXED3(1112, N, N, N, TEXT)
MIXED3(1121, T, N, N, NUMBER)
MIXED3(1122, T, N, N, TEXT)
MIXED3(1211, N, T, N, NUMBER)
MIXED3(1212, N, T, N, TEXT)
MIXED3(1221, T, T, N, NUMBER)
MIXED3(1222, T, T, N, TEXT)
MIXED3(2111, N, N, T, NUMBER)
MIXED3(2112, N, N, T, TEXT)
MIXED3(2121, T, N, T, NUMBER)
MIXED3(2122, T, N, T, TEXT)
MIXED3(2211, N, T, T, NUMBER)
MIXED3(2212, N, T, T, TEXT)
MIXED3(2221, T, T, T, NUMBER)
MIXED3(2222, T, T, T, TEXT)
MIXED4(11111, N, N, N, N, NUMBER)
MIXED4(11112, N, N, N, N, TEXT)
MIXED4(11121, T, N, N, N, NUMBER)
MIXED4(11122, T, N, N, N, TEXT)
MIXED4(11211, N, T, N, N, NUMBER)
MIXED4(11212, N, T, N, N, TEXT)
MIXED4(11221, T, T, N, N, NUMBER)
MIXED4(11222, T, T, N, N, TEXT)
MIXED4(12111, N, N, T, N, NUMBER)
MIXED4(12112, N, N, T, N, TEXT)
MIXED4(12121, T, N, T, N, NUMBER)
MIXED4(12122, T, N, T, N, TEXT)
MIXED4(12211, N, T, T, N, NUMBER)
MIXED4(12212, N, T, T, N, TEXT)
MIXED4(12221, T, T, T, N, NUMBER)
MIXED4(12222, T, T, T, N, TEXT)
MIXED4(21111, N, N, N, T, NUMBER)
MIXED4(21112, N, N, N, T, TEXT)
MIXED4(21121, T, N, N, T, NUMBER)
MIXED4(21122, T, N, N, T, TEXT)
MIXED4(21211, N, T, N, T, NUMBER)
MIXED4(21212, N, T, N, T, TEXT)
MIXED4(21221, T, T, N, T, NUMBER)
MIXED4(21222, T, T, N, T, TEXT)
MIXED4(22111, N, N, T, T, NUMBER)
MIXED4(22112, N, N, T, T, TEXT)
MIXED4(22121, T, N, T, T, NUMBER)
MIXED4(22122, T, N, T, T, TEXT)
MIXED4(22211, N, T, T, T, NUMBER)
MIXED4(22212, N, T, T, T, TEXT)
MIXED4(22221, T, T, T, T, NUMBER)
MIXED4(22222, T, T, T, T, TEXT)

// Numeric shapes: the arguments are gathered through a variadic-free list of 16 names.
#define P5 double x0, double x1, double x2, double x3, double x4
#define P6 P5, double x5
#define P7 P6, double x6
#define P8 P7, double x7
#define P9 P8, double x8
#define P10 P9, double x9
#define P11 P10, double x10
#define P12 P11, double x11
#define P13 P12, double x12
#define P14 P13, double x13
#define P15 P14, double x14
#define P16 P15, double x15
#define S5 1 * x0 + 2 * x1 + 3 * x2 + 4 * x3 + 5 * x4
#define S6 S5 + 6 * x5
#define S7 S6 + 7 * x6
#define S8 S7 + 8 * x7
#define S9 S8 + 9 * x8
#define S10 S9 + 10 * x9
#define S11 S10 + 11 * x10
#define S12 S11 + 12 * x11
#define S13 S12 + 13 * x12
#define S14 S13 + 14 * x13
#define S15 S14 + 15 * x14
#define S16 S15 + 16 * x15
#define NUMERIC_NAME_NUMBER(count) numeric_##count##_1
#define NUMERIC_NAME_TEXT(count) numeric_##count##_2
#define NUMERIC(count, r) EXPORT r##_TYPE NUMERIC_NAME_##r(count)(P##count) { return r##_ANSWER(S##count); }

NUMERIC(5, NUMBER)
NUMERIC(5, TEXT)
NUMERIC(6, NUMBER)
NUMERIC(6, TEXT)
NUMERIC(7, NUMBER)
NUMERIC(7, TEXT)
NUMERIC(8, NUMBER)
NUMERIC(8, TEXT)
NUMERIC(9, NUMBER)
NUMERIC(9, TEXT)
NUMERIC(10, NUMBER)
NUMERIC(10, TEXT)
NUMERIC(11, NUMBER)
NUMERIC(11, TEXT)
NUMERIC(12, NUMBER)
NUMERIC(12, TEXT)
NUMERIC(13, NUMBER)
NUMERIC(13, TEXT)
NUMERIC(14, NUMBER)
NUMERIC(14, TEXT)
NUMERIC(15, NUMBER)
NUMERIC(15, TEXT)
NUMERIC(16, NUMBER)
NUMERIC(16, TEXT)

// Exports that announce themselves on the standard output, for the games that call them at their
// start and end; each answers its number.
#define SAY(n)                                    \
    EXPORT double say_##n() {                     \
        std::printf("library say %d\n", n);       \
        std::fflush(stdout);                      \
        return n;                                 \
    }
SAY(1)
SAY(2)
SAY(3)
SAY(4)
SAY(5)
SAY(6)

// Answers its text argument itself: a null pointer when it was given one.
EXPORT const char* text_or_null(const char* text) { return text; }

// The export the benchmark calls: its numbers added to its texts' lengths.
EXPORT double add_lengths(double a, double b, const char* s, const char* t) {
    return a + b + static_cast<double>(std::strlen(s)) + static_cast<double>(std::strlen(t));
}

// The engine's own signature, declared as an extension of the engine would declare it. Its
// answer counts the arguments and adds each one's number (a text its length) weighted by its
// place; the instances it was called for are kept for the test to read.
struct RValue {
    union {
        double real;
        long long i64;
        void* ptr;
        struct {
            char* text;
            int refs;
            int length;
        }* str;
    };
    unsigned flags;
    unsigned kind;
};
class CInstance;

extern "C" {
__attribute__((visibility("default"))) CInstance* engine_last_self = nullptr;
__attribute__((visibility("default"))) CInstance* engine_last_other = nullptr;
}

__attribute__((visibility("default"))) void engine_values(RValue& result, CInstance* self, CInstance* other,
                                                          int argumentCount, RValue* arguments) {
    engine_last_self = self;
    engine_last_other = other;
    double answer = 1000.0 * argumentCount;
    for (int a = 0; a < argumentCount; ++a) {
        const RValue& argument = arguments[a];
        const unsigned kind = argument.kind & 0xFFFFFF;
        const double value = kind == 0 ? argument.real : kind == 1 && argument.str != nullptr ? argument.str->length : -1.0;
        answer += (a + 1) * value;
    }
    result.real = answer;
    result.flags = 0;
    result.kind = 0;
}
