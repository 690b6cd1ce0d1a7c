#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/run/run_settings.h"
#include "graphics/graphics_registrars.h"
#include "graphics/state/graphics_state.h"
#include "script/builtins/builtin_functions.h"
#include "script/values/ref_array.h"
#include "support/call_builtin.h"

// The matrix, GPU state and light built-ins in the table as a package of the newer format has them
// (registered here when an earlier test left them out).
inline void RegisterMatrixAndGpuOfTheNewerFormat() {
    int32_t index;
    if (Function_Find("gpu_set_state", &index)) return;
    const bool newer = RunSettings_NewPackageFormat();
    RunSettings_SetNewPackageFormat(true);
    RegisterMatrixAndGPUFunctions();
    RunSettings_SetNewPackageFormat(newer);
}

// Those built-ins over the graphics state as the program starts.
class MatrixAndGpuBuiltins : public testing::Test {
protected:
    void SetUp() override {
        RegisterMatrixAndGpuOfTheNewerFormat();
        GraphicsState_Reset();
    }
    void TearDown() override { GraphicsState_Reset(); }
};

// A script array of numbers, freed with the holder.
class ScriptArray {
public:
    explicit ScriptArray(const std::vector<double>& values) {
        CreateArrayOfReals(&m_value, 0);
        RefDynamicArray_Resize(m_value.arr, static_cast<int32_t>(values.size()));
        for (size_t i = 0; i < values.size(); ++i) RValue_SetReal(&m_value.arr->m_items[i], values[i]);
    }
    ScriptArray(std::initializer_list<double> values) : ScriptArray(std::vector<double>(values)) {}
    explicit ScriptArray(const Matrix44& m) : ScriptArray(std::vector<double>(m.m, m.m + 16)) {}
    ~ScriptArray() { RValue_SetUndefined(&m_value); }
    ScriptArray(const ScriptArray&) = delete;
    ScriptArray& operator=(const ScriptArray&) = delete;
    RValue value() const { return m_value; }

private:
    RValue m_value{};
};

// The numbers of an array result, which is freed; a result of another kind fails the test.
inline std::vector<double> ArrayValues(RValue result) {
    std::vector<double> values;
    EXPECT_EQ(RValue_Kind(&result), KIND_ARRAY);
    if (RValue_Kind(&result) == KIND_ARRAY && result.arr != nullptr) {
        for (int32_t i = 0; i < result.arr->m_length; ++i) values.push_back(result.arr->m_items[i].real);
    }
    RValue_SetUndefined(&result);
    return values;
}

inline std::vector<double> CallBuiltinArray(const char* name, std::vector<RValue> arguments) {
    return ArrayValues(CallBuiltin(name, std::move(arguments)));
}

inline std::vector<RValue> Numbers(std::initializer_list<double> values) {
    std::vector<RValue> out;
    for (double v : values) out.push_back(RValue_Number(v));
    return out;
}
