/*
 * Turns the description of a native export into a wrapper that can call it through an untyped
 * pointer. Two tables are filled at compile time with one instantiated wrapper per signature, and
 * ExternalShape_Select computes an index into one of them. Mixed wrappers are keyed by a decimal
 * signature code, which SlotCode and CodeSlot map from and to dense slots; numeric ones need only
 * the count and the result kind. A wrapper casts the entry, takes each argument from the array its
 * type calls for and packs the result into an ExternalAnswer.
 */
#include "system/extensions/external_call_shapes.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace {

// Digit `place` of a signature code: 0 the result kind, a + 1 the kind of argument a.
constexpr int32_t CodeDigit(int32_t code, int32_t place) {
    for (int32_t i = 0; i < place; ++i) code /= 10;
    return code % 10;
}

constexpr int32_t CodeArguments(int32_t code) {
    // Starts at -1 because the lowest digit is the result: 1222 has four digits and three
    // arguments.
    int32_t count = -1;
    for (; code > 0; code /= 10) ++count;
    return count;
}

// 1 stands for a double, 2 for a text pointer.
template <int32_t Kind>
using ShapeType = std::conditional_t<Kind == 1, double, const char*>;

template <typename T>
ExternalAnswer Answer(T value) {
    // The half that the result type does not use is filled with 0.0 or null.
    if constexpr (std::is_same_v<T, double>)
        return {value, nullptr};
    else
        return {0.0, value};
}

template <typename T, size_t A>
T Argument(const double* numbers, const char* const* texts) {
    if constexpr (std::is_same_v<T, double>)
        return numbers[A];
    else
        return texts[A];
}

template <int32_t Code, size_t... A>
ExternalAnswer CallMixed(void* entry, [[maybe_unused]] const double* numbers, [[maybe_unused]] const char* const* texts, std::index_sequence<A...>) {
    using Result = ShapeType<CodeDigit(Code, 0)>;
    using Function = Result (*)(ShapeType<CodeDigit(Code, A + 1)>...);
    // The cast checks nothing at run time: the entry must really have this signature, or the call
    // is undefined.
    return Answer(reinterpret_cast<Function>(entry)(
        Argument<ShapeType<CodeDigit(Code, A + 1)>, A>(numbers, texts)...));
}

template <int32_t Code>
ExternalAnswer MixedShape(void* entry, const double* numbers, const char* const* texts) {
    return CallMixed<Code>(entry, numbers, texts, std::make_index_sequence<CodeArguments(Code)>());
}

template <typename Result, size_t... A>
ExternalAnswer CallNumeric(void* entry, const double* numbers, std::index_sequence<A...>) {
    using Function = Result (*)(std::conditional_t<true, double, decltype(A)>...);
    // The parameter type is double for each A; it mentions A only so that the pack expands to that
    // many parameters.
    return Answer(reinterpret_cast<Function>(entry)(numbers[A]...));
}

template <size_t Count, int32_t ResultKind>
ExternalAnswer NumericShape(void* entry, const double* numbers, const char* const*) {
    return CallNumeric<ShapeType<ResultKind>>(entry, numbers, std::make_index_sequence<Count>());
}

// The mixed shapes in a dense order: all patterns of n arguments follow those of n - 1, each
// pattern as a binary number (bit a set for a text), each with its number result first.
constexpr int32_t MixedSlot(int32_t count, int32_t pattern, int32_t resultKind) {
    // The shorter counts take 2^count - 1 patterns together, hence the offset. Code 1222 has three
    // arguments, pattern binary 011 and a text result: (7 + 3) * 2 + 1 = slot 21.
    return (((1 << count) - 1) + pattern) * 2 + (resultKind - 1);
}

constexpr int32_t SlotCode(int32_t slot) {
    const int32_t resultKind = slot % 2 + 1;
    int32_t patternIndex = slot / 2;
    int32_t count = 0;
    // Takes off the 1, 2, 4... patterns of the shorter counts. Slot 21 starts with index 10, which
    // falls to 9, 7 and then 3 at count 3, and so gives back 1222.
    while (patternIndex >= (1 << count)) {
        patternIndex -= 1 << count;
        ++count;
    }
    int32_t code = resultKind;
    int32_t place = 10;
    for (int32_t a = 0; a < count; ++a, place *= 10) code += place * (((patternIndex >> a) & 1) + 1);
    return code;
}

constexpr int32_t CodeSlot(int32_t code) {
    const int32_t count = CodeArguments(code);
    int32_t pattern = 0;
    for (int32_t a = 0; a < count; ++a) pattern |= (CodeDigit(code, a + 1) - 1) << a;
    return MixedSlot(count, pattern, CodeDigit(code, 0));
}

template <size_t... Slot>
constexpr std::array<ExternalShape, sizeof...(Slot)> MakeMixedShapes(std::index_sequence<Slot...>) {
    // Checks the round trip for each slot, so changing one mapping without the other stops the
    // build instead of selecting a wrapper of another signature.
    static_assert(((CodeSlot(SlotCode(static_cast<int32_t>(Slot))) == static_cast<int32_t>(Slot)) && ...));
    return {&MixedShape<SlotCode(static_cast<int32_t>(Slot))>...};
}

constexpr auto kMixedShapes = MakeMixedShapes(std::make_index_sequence<kExternalMixedShapes>());
static_assert(SlotCode(kExternalMixedShapes - 1) == 22222 && SlotCode(0) == 1 && CodeSlot(1222) < kExternalMixedShapes);

// Numeric shapes by (count - 5) * 2 + result kind - 1.
template <size_t... Slot>
constexpr std::array<ExternalShape, sizeof...(Slot)> MakeNumericShapes(std::index_sequence<Slot...>) {
    return {&NumericShape<Slot / 2 + kExternalMostMixedArguments + 1, static_cast<int32_t>(Slot % 2) + 1>...};
}

constexpr auto kNumericShapes = MakeNumericShapes(std::make_index_sequence<kExternalNumericShapes>());

} // namespace

int32_t ExternalShape_SignatureCode(int32_t count, const int32_t* kinds, bool textResult) {
    int32_t code = textResult ? 2 : 1;
    int32_t place = 10;
    // ExternalShape_Select asks for at most 4 arguments, which keeps the code at 22222 or below.
    for (int32_t a = 0; a < count; ++a, place *= 10) code += place * (kinds[a] != 0 ? 2 : 1);
    return code;
}

ExternalShape ExternalShape_Select(int32_t count, const int32_t* kinds, bool textResult) {
    // Must come first, as the table lookups below have no bounds check of their own.
    if (count < 0 || count > kExternalMostArguments) return nullptr;
    if (count <= kExternalMostMixedArguments)
        return kMixedShapes[static_cast<size_t>(CodeSlot(ExternalShape_SignatureCode(count, kinds, textResult)))];
    for (int32_t a = 0; a < count; ++a)
        if (kinds[a] != 0) return nullptr;
    // Five arguments with a number result take slot 0; sixteen with a text result take (16 - 4 -
    // 1) * 2 + 1 = 23, the last one.
    return kNumericShapes[static_cast<size_t>((count - kExternalMostMixedArguments - 1) * 2 + (textResult ? 1 : 0))];
}
