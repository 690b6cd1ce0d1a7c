#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "data/buffer/half_float.h"
#include "support/external_tools.h"

// Half floats against numpy's float16. Reading agrees everywhere. Writing agrees except where the
// engine's own rounding deliberately differs from numpy's round-to-nearest-even; each differing
// value must be one of these listed cases:
//   tie       a value exactly halfway between two halves rounds away from zero (numpy: to even);
//   denormal  results below the smallest normal half (2^-14) are truncated, one step under numpy;
//   tiny      values below 2^-24 become zero (numpy rounds those above 2^-25 up to 2^-24);
//   nan       every NaN becomes the quiet NaN 0x7E00 with its sign (numpy keeps payload bits).

namespace {

template <typename T>
void WriteFile(const std::string& path, const std::vector<T>& values) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(T)));
}

template <typename T>
std::vector<T> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

std::string Numpy(const std::string& statement) {
    return RunTool(std::string(kPython) + " -c \"import numpy as np, sys, warnings; warnings.simplefilter('ignore'); " + statement + "\"");
}

float FloatOfBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t BitsOfFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

bool IsHalfNan(uint16_t h) { return (h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0; }

TEST(HalfFloat, ReadingAgreesWithNumpyForEveryHalf) {
    ScratchDir dir;
    std::vector<uint16_t> halves(65536);
    for (uint32_t i = 0; i < 65536; ++i) halves[i] = static_cast<uint16_t>(i);
    WriteFile(dir.Path() + "/in", halves);
    Numpy("np.fromfile(sys.argv[1], dtype=np.uint16).view(np.float16).astype(np.float64).tofile(sys.argv[2])\" " +
          dir.Path() + "/in " + dir.Path() + "/out \"");
    std::vector<double> expected = ReadFile<double>(dir.Path() + "/out");
    ASSERT_EQ(expected.size(), 65536u);
    for (uint32_t i = 0; i < 65536; ++i) {
        double value = HalfFloat_ToDouble(static_cast<uint16_t>(i));
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(value)) << std::hex << i;
        } else {
            EXPECT_EQ(std::memcmp(&value, &expected[i], 8), 0) << std::hex << i << " " << value << " " << expected[i];
        }
    }
}

TEST(HalfFloat, WritingAgreesWithNumpyOutsideTheListedCases) {
    // A spread over every float bit pattern, every exact tie between neighbouring halves, and the
    // neighbours of every tie.
    std::vector<float> values;
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4093) values.push_back(FloatOfBits(static_cast<uint32_t>(bits)));
    for (uint32_t h = 0; h < 0x7C00; ++h) {
        uint32_t bits = BitsOfFloat(static_cast<float>(HalfFloat_ToDouble(static_cast<uint16_t>(h))));
        for (uint32_t delta : {0x0FFFu, 0x1000u, 0x1001u}) {
            values.push_back(FloatOfBits(bits + delta));
            values.push_back(FloatOfBits((bits + delta) | 0x80000000u));
        }
    }
    for (double v : std::initializer_list<double>{0.0, -0.0, 1e-10, 5.960464477539063e-08, 2.98023223876953125e-08, 3e-08, 6.1e-05, 65504.0,
                     65519.0, 65520.0, 70000.0, INFINITY, -INFINITY, NAN})
        values.push_back(static_cast<float>(v));

    ScratchDir dir;
    WriteFile(dir.Path() + "/in", values);
    Numpy("np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float16).view(np.uint16).tofile(sys.argv[2])\" " +
          dir.Path() + "/in " + dir.Path() + "/out \"");
    std::vector<uint16_t> expected = ReadFile<uint16_t>(dir.Path() + "/out");
    ASSERT_EQ(expected.size(), values.size());

    size_t agreed = 0, ties = 0, denormals = 0, tiny = 0, nans = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        uint16_t engine = HalfFloat_FromDouble(values[i]);
        uint16_t numpy = expected[i];
        if (engine == numpy) {
            ++agreed;
            continue;
        }
        uint32_t bits = BitsOfFloat(values[i]);
        int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF);
        int32_t e = engine & 0x7FFF, n = numpy & 0x7FFF;
        bool sameSign = (engine & 0x8000) == (numpy & 0x8000);
        if (IsHalfNan(numpy) && IsHalfNan(engine) && (engine & 0x7FFF) == 0x7E00) {
            ++nans;
        } else if (sameSign && (bits & 0x1FFF) == 0x1000 && exponent >= 113 && (n & 1) == 0 && e == n + 1) {
            ++ties;
        } else if (sameSign && exponent >= 103 && exponent <= 112 && e == n - 1) {
            ++denormals;
        } else if (sameSign && exponent < 103 && e == 0 && n == 1) {
            ++tiny;
        } else {
            ADD_FAILURE() << "value " << values[i] << " (bits 0x" << std::hex << bits << "): engine 0x" << engine
                          << ", numpy 0x" << numpy;
        }
    }
    // Every listed case really occurs, and agreement is the rule.
    EXPECT_GT(ties, 0u);
    EXPECT_GT(denormals, 0u);
    EXPECT_GT(tiny, 0u);
    EXPECT_GT(nans, 0u);
    EXPECT_GT(agreed, values.size() * 9 / 10);
}

TEST(HalfFloat, ListedDifferencesFromRoundToEven) {
    // 1 + 2^-11 lies halfway between 1 and 1 + 2^-10: rounded away from zero.
    EXPECT_EQ(HalfFloat_FromDouble(1.0 + std::ldexp(1.0, -11)), 0x3C01);
    EXPECT_EQ(HalfFloat_FromDouble(-(1.0 + std::ldexp(1.0, -11))), 0xBC01);
    // 2^-15 + 0.625 x 2^-24 is nearer 2^-15 + 2^-24, but the denormal is truncated after a rounding
    // on a finer bit.
    EXPECT_EQ(HalfFloat_FromDouble(std::ldexp(1.0, -15) + 0.625 * std::ldexp(1.0, -24)), 0x0200);
    // 0.75 x 2^-24 is below the smallest denormal: zero, where numpy gives 2^-24.
    EXPECT_EQ(HalfFloat_FromDouble(0.75 * std::ldexp(1.0, -24)), 0x0000);
    EXPECT_EQ(HalfFloat_FromDouble(std::ldexp(1.0, -24)), 0x0001);
    // The largest half, the first value that rounds past it, and a rounding carry into the exponent.
    EXPECT_EQ(HalfFloat_FromDouble(65504.0), 0x7BFF);
    EXPECT_EQ(HalfFloat_FromDouble(65519.0), 0x7BFF);
    EXPECT_EQ(HalfFloat_FromDouble(65520.0), 0x7C00);
    EXPECT_EQ(HalfFloat_FromDouble(2047.5), 0x6800); // 2048: the carry moves it up a binade
    EXPECT_EQ(HalfFloat_FromDouble(-NAN) & 0x8000, 0x8000);
}

} // namespace
