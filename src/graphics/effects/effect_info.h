#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// What a filter or an effect is, as its JSON description says: its kind, the shader or constructor
// script behind it and its parameters with their types, sizes, defaults and sampler options.

enum EffectInfoKind : int32_t { EFFECT_INFO_NONE = 0, EFFECT_INFO_FILTER = 1, EFFECT_INFO_EFFECT = 2 };

enum EffectParameterType : int32_t {
    EFFECT_PARAM_OTHER = 0,
    EFFECT_PARAM_FLOAT = 1,
    EFFECT_PARAM_INT = 2,
    EFFECT_PARAM_BOOL = 3,
    EFFECT_PARAM_SAMPLER = 4,
};

struct EffectParameter {
    std::string name;
    std::string displayName;
    int32_t type = EFFECT_PARAM_OTHER;
    int32_t elements = 0;
    int32_t arraySize = 0; // 0: a single entry
    // Defaults already converted by type (a float rounded to single precision, an int truncated to
    // 32 bits, a bool as 0 or 1); a sampler's are sprite names in `defaultNames`. Both empty: the
    // description gives none.
    std::vector<double> defaults;
    std::vector<std::string> defaultNames;
    std::vector<double> minimum; // floats for a float parameter, ints for an int one, zeros otherwise
    std::vector<double> maximum;
    bool repeat = false; // sampler: the texture wraps (else it clamps)
    bool filter = false; // sampler: linear filtering (else point)

    // elements x entries, an array size of 0 counting as one entry.
    int32_t ValueCount() const;
    bool HasDefaults() const { return !defaults.empty() || !defaultNames.empty(); }
};

struct EffectInfo {
    std::string name;
    std::string displayName;
    std::string implementation; // the shader's name for a filter, the constructor script's for an effect
    int32_t kind = EFFECT_INFO_NONE;
    std::vector<EffectParameter> parameters;

    const EffectParameter* FindParameter(const char* parameterName) const;
};

// Fills `info` from a description. Text that is not JSON leaves the info as it was and answers
// false (the caller says so, in the way that suits when it reads); anything else answers true.
// A parameter entry that is not an object is reported on the output console and dropped.
bool EffectInfo_Parse(EffectInfo* info, const char* text);

// Whether a name begins with the prefix (the default rules and the effect layers' names).
inline bool EffectName_HasPrefix(const char* name, const char* prefix) {
    return name != nullptr && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}
