#pragma once

#include <functional>
#include <string>
#include <vector>

#include "curve_test_support.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "script/values/value.h"

// What the suite's struct tests read from script values.

// The runtime error an action raises, or "" when it raises none.
inline std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CVVTLException& error) {
        return error.Message();
    }
    return "";
}

inline bool Reports(const std::string& error, const char* message) {
    return error.find(message) != std::string::npos;
}

// The objects of an array value, in order; none for any other value.
inline std::vector<CVObjectBase*> ObjectsOf(const RValue& value) {
    std::vector<CVObjectBase*> objects;
    if (RValue_Kind(&value) != KIND_ARRAY || value.arr == nullptr) return objects;
    for (int32_t i = 0; i < value.arr->m_length; ++i) objects.push_back(value.arr->m_items[i].obj);
    return objects;
}

// The numbers of an array value, in order.
inline std::vector<double> NumbersOf(const RValue& value) {
    std::vector<double> numbers;
    if (RValue_Kind(&value) != KIND_ARRAY || value.arr == nullptr) return numbers;
    for (int32_t i = 0; i < value.arr->m_length; ++i) numbers.push_back(value.arr->m_items[i].real);
    return numbers;
}

// A new array value of the numbers.
inline RValue NumberArray(const std::vector<double>& numbers) {
    RValue value;
    RValue_InitUndefined(&value);
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(&value, array);
    if (!numbers.empty() && RefDynamicArray_Resize(array, static_cast<int32_t>(numbers.size())))
        for (size_t i = 0; i < numbers.size(); ++i) RValue_SetReal(&array->m_items[i], numbers[i]);
    return value;
}

// A text written to a member as a script writes it; the test's own string goes after.
inline void WriteText(CVObjectBase* object, const char* member, const char* text) {
    RValue value = TextValue(text);
    WriteMember(object, member, value);
    RValue_SetUndefined(&value);
}
