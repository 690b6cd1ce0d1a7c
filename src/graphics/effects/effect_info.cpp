/*
 * Turns the JSON description of a filter or effect into an EffectInfo with typed parameters, their
 * defaults and their bounds. The parser walks the tree once, reading each parameter's type and
 * dimensions first, because the number and conversion of its defaults and bounds depend on them.
 * Numbers are held as doubles after being narrowed to the parameter's type, and sampler defaults
 * are held as names. What is kept is copied out of the tree, which is released at the end.
 */
#include "graphics/effects/effect_info.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/text/console.h"

namespace {

// The member is borrowed from its parent and must not be released by the caller. json-c represents
// a JSON null as a null pointer, so such a member looks the same as a missing one.
json_object* Member(json_object* object, const char* key) {
    json_object* member = nullptr;
    return json_object_object_get_ex(object, key, &member) ? member : nullptr;
}

// A member read as text: a string as it is, any other value in its JSON form, a missing one empty.
std::string TextMember(json_object* object, const char* key) {
    json_object* member = Member(object, key);
    if (member == nullptr) return {};
    const char* text = json_object_get_string(member);
    return text != nullptr ? text : "";
}

double NumberOf(json_object* value) {
    switch (json_object_get_type(value)) {
    case json_type_boolean:
        return json_object_get_boolean(value) ? 1.0 : 0.0;
    case json_type_int:
    case json_type_double:
        return json_object_get_double(value);
    case json_type_string:
        // strtod reads the leading number and ignores the rest: "12px" gives 12, and text without
        // a number gives 0.
        return std::strtod(json_object_get_string(value), nullptr);
    default:
        return 0.0;
    }
}

int32_t Int32Of(json_object* value) {
    const double number = NumberOf(value);
    // Casting NaN or a number outside the 32-bit range to an integer is undefined, so those give
    // INT32_MIN. Numbers in range lose their fraction: 3.9 becomes 3 and -3.9 becomes -3.
    if (!std::isfinite(number) || number >= 2147483648.0 || number < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(number);
}

// One value converted as a parameter of `type` stores it. Bools follow the script rule: above 0.5.
double Converted(int32_t type, json_object* value) {
    switch (type) {
    case EFFECT_PARAM_FLOAT:
        // The trip through float drops the digits a float cannot hold, so 0.1 is kept as about
        // 0.100000001.
        return static_cast<float>(NumberOf(value));
    case EFFECT_PARAM_INT:
        return Int32Of(value);
    case EFFECT_PARAM_BOOL:
        return NumberOf(value) > 0.5 ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

std::string NameOf(json_object* value) {
    return json_object_get_type(value) == json_type_string ? json_object_get_string(value) : "";
}

// Accepts the defaults under either key, as an array or as one value. An array is cut or padded to
// the parameter's value count: four elements with [1, 0.5] give 1, 0.5, 0, 0. Sampler lists are
// padded with empty names.
void FillDefaults(EffectParameter* p, json_object* entry) {
    const int32_t n = p->ValueCount();
    json_object* list = Member(entry, "defaults");
    // An array under either key wins over a single value; when neither holds one, the single-value
    // path below looks at both keys again.
    if (list == nullptr || !json_object_is_type(list, json_type_array)) list = Member(entry, "default");
    if (list != nullptr && json_object_is_type(list, json_type_array)) {
        if (n <= 0) return;
        const size_t given = std::min(static_cast<size_t>(n), json_object_array_length(list));
        if (p->type == EFFECT_PARAM_SAMPLER) {
            p->defaultNames.assign(static_cast<size_t>(n), std::string());
            for (size_t i = 0; i < given; ++i) p->defaultNames[i] = NameOf(json_object_array_get_idx(list, i));
        } else {
            p->defaults.assign(static_cast<size_t>(n), 0.0);
            for (size_t i = 0; i < given; ++i) p->defaults[i] = Converted(p->type, json_object_array_get_idx(list, i));
        }
        return;
    }
    // One value is accepted just for a parameter that is a single element and not an array;
    // otherwise the defaults stay empty.
    if (p->elements != 1 || p->arraySize != 0) return;
    json_object* single = Member(entry, "default");
    if (single == nullptr) single = Member(entry, "defaults");
    if (single == nullptr) return;
    if (p->type == EFFECT_PARAM_SAMPLER)
        p->defaultNames.push_back(NameOf(single));
    else
        p->defaults.push_back(Converted(p->type, single));
}

// Follows the same cutting and padding as the defaults, but converts float and int bounds alone; a
// bound given for another type is stored as 0. The output stays untouched when the key is missing.
void FillBound(const EffectParameter& p, json_object* entry, const char* key, std::vector<double>* out) {
    json_object* bound = Member(entry, key);
    if (bound == nullptr) return;
    const int32_t n = p.ValueCount();
    auto convert = [&](json_object* value) {
        if (p.type == EFFECT_PARAM_FLOAT) return static_cast<double>(static_cast<float>(NumberOf(value)));
        if (p.type == EFFECT_PARAM_INT) return static_cast<double>(Int32Of(value));
        return 0.0;
    };
    if (json_object_is_type(bound, json_type_array)) {
        if (n <= 0) return;
        out->assign(static_cast<size_t>(n), 0.0);
        const size_t given = std::min(static_cast<size_t>(n), json_object_array_length(bound));
        for (size_t i = 0; i < given; ++i) (*out)[i] = convert(json_object_array_get_idx(bound, i));
    } else if (p.elements == 1 && p.arraySize == 0) {
        out->push_back(convert(bound));
    }
}

void ReadOptions(EffectParameter* p, const std::string& options) {
    size_t start = 0;
    // The end position is allowed so that the last token is handled like the others. In
    // "repeat|filter", 13 characters long, the tokens start at 0 and 7, and the next start, 14,
    // ends the loop.
    while (start <= options.size()) {
        size_t end = options.find('|', start);
        if (end == std::string::npos) end = options.size();
        const std::string token = options.substr(start, end - start);
        if (token == "repeat") p->repeat = true;
        if (token == "filter") p->filter = true;
        start = end + 1;
    }
}

// The match is exact and case-sensitive. An unknown or missing type does not drop the parameter;
// it stays in the list as EFFECT_PARAM_OTHER.
int32_t ParameterType(const std::string& text) {
    if (text == "float") return EFFECT_PARAM_FLOAT;
    if (text == "int") return EFFECT_PARAM_INT;
    if (text == "bool") return EFFECT_PARAM_BOOL;
    if (text == "sampler") return EFFECT_PARAM_SAMPLER;
    return EFFECT_PARAM_OTHER;
}

} // namespace

int32_t EffectParameter::ValueCount() const {
    // An array size of 0 means not an array and counts as one: 4 elements give 4 values, and with
    // an array size of 3 they give 12. The product is taken in 64 bits because both factors come
    // from the description and could overflow 32.
    const int64_t count = static_cast<int64_t>(elements) * (arraySize == 0 ? 1 : arraySize);
    // A description asking for more values than any shader takes gets none rather than a huge block.
    return count < 0 || count > (1 << 20) ? 0 : static_cast<int32_t>(count);
}

// The result points into the parameter list, so it is valid just until that list changes.
const EffectParameter* EffectInfo::FindParameter(const char* parameterName) const {
    if (parameterName == nullptr) return nullptr;
    for (const EffectParameter& p : parameters)
        if (p.name == parameterName) return &p;
    return nullptr;
}

// Answers whether the text was valid JSON, not whether it described an effect: valid JSON that is
// not an object gives true and leaves info unchanged. Null text is parsed as empty and gives
// false.
bool EffectInfo_Parse(EffectInfo* info, const char* text) {
    json_tokener* tokener = json_tokener_new();
    json_object* tree = json_tokener_parse_ex(tokener, text != nullptr ? text : "", -1);
    const bool parsed = tree != nullptr && json_tokener_get_error(tokener) == json_tokener_success;
    json_tokener_free(tokener);
    if (!parsed) {
        json_object_put(tree);
        return false;
    }
    if (!json_object_is_type(tree, json_type_object)) {
        json_object_put(tree);
        return true;
    }
    info->name = TextMember(tree, "name");
    info->displayName = TextMember(tree, "displayname");
    const std::string type = TextMember(tree, "type");
    info->kind = type == "filter" ? EFFECT_INFO_FILTER : type == "effect" ? EFFECT_INFO_EFFECT : EFFECT_INFO_NONE;
    // An effect is implemented under its own name, anything else under the name with a suffix: a
    // filter called "blur" gets "blur_shader".
    info->implementation = info->kind == EFFECT_INFO_EFFECT ? info->name : info->name + "_shader";
    info->parameters.clear();
    json_object* list = Member(tree, "parameters");
    if (list != nullptr && json_object_is_type(list, json_type_array)) {
        const size_t count = json_object_array_length(list);
        for (size_t i = 0; i < count; ++i) {
            json_object* entry = json_object_array_get_idx(list, i);
            if (entry == nullptr || !json_object_is_type(entry, json_type_object)) {
                OutputConsole->Output("Malformed parameter in filter/effect %s\n", info->name.c_str());
                // A malformed entry is reported and skipped, so list positions can differ from
                // those in the description.
                continue;
            }
            EffectParameter p;
            p.name = TextMember(entry, "name");
            p.displayName = TextMember(entry, "displayname");
            p.type = ParameterType(TextMember(entry, "type"));
            // Without these members the sizes keep the values a new EffectParameter starts with.
            if (json_object* e = Member(entry, "elements")) p.elements = Int32Of(e);
            if (json_object* a = Member(entry, "arraysize")) p.arraySize = Int32Of(a);
            FillDefaults(&p, entry);
            FillBound(p, entry, "min", &p.minimum);
            FillBound(p, entry, "max", &p.maximum);
            if (p.type == EFFECT_PARAM_SAMPLER) ReadOptions(&p, TextMember(entry, "options"));
            info->parameters.push_back(std::move(p));
        }
    }
    // Releasing the root frees the whole tree, including the borrowed members, so none of them may
    // be used after this.
    json_object_put(tree);
    return true;
}
