/*
 * Prints json-c trees in one fixed layout and parses the first JSON value of a text. Json_ToText
 * owns a single string that Append and its helpers extend in place, with Append calling itself
 * once per nesting level. Json_Parse uses a fresh tokener for each call and frees it before
 * returning, so the tree is all that the caller must release.
 */
#include "files/json_text.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

void AppendString(std::string& out, const char* text, size_t length) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, so that bytes of 0x80 and up do not turn negative and fall into the
        // control-character branch.
        auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// Kept apart from `Append`, whose frames stack up as deep as the tree nests.
[[gnu::noinline]] void AppendInteger(std::string& out, int64_t number) {
    // The longest int64 takes 20 characters with its sign, plus the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, number);
    out += text;
}

[[gnu::noinline]] void AppendDouble(std::string& out, double number) {
    // JSON has no number for NaN or the infinities, so they are written as strings.
    if (std::isnan(number)) {
        out += "\"nan\"";
        return;
    }
    if (std::isinf(number)) {
        out += number > 0 ? "\"infinity\"" : "\"-infinity\"";
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.32g", number);
    out += text;
    // Keeps whole doubles distinct from integers: 3 prints as "3" and becomes "3.0", while 2.5
    // already has its point.
    if (std::strchr(text, '.') == nullptr) out += ".0";
}

void Append(std::string& out, const json_object* tree) {
    switch (json_object_get_type(tree)) {
    case json_type_null:
        out += "null";
        return;
    case json_type_boolean:
        out += json_object_get_boolean(tree) ? "true" : "false";
        return;
    case json_type_int:
        AppendInteger(out, json_object_get_int64(tree));
        return;
    case json_type_double:
        AppendDouble(out, json_object_get_double(tree));
        return;
    case json_type_string:
        AppendString(out, json_object_get_string(const_cast<json_object*>(tree)),
                      static_cast<size_t>(json_object_get_string_len(tree)));
        return;
    case json_type_array: {
        out += '[';
        size_t count = json_object_array_length(tree);
        for (size_t i = 0; i < count; ++i) {
            // The leading space with the closing " ]" gives "[ 1.0, 2.0 ]", and "[ ]" when there
            // are no items.
            out += i == 0 ? " " : ", ";
            Append(out, json_object_array_get_idx(tree, i));
        }
        out += " ]";
        return;
    }
    case json_type_object: {
        out += '{';
        bool first = true;
        for (const lh_entry* entry = json_object_get_object(tree)->head; entry != nullptr; entry = entry->next) {
            if (!first) out += ',';
            first = false;
            out += ' ';
            const auto* name = static_cast<const char*>(lh_entry_k(entry));
            AppendString(out, name, std::strlen(name));
            out += ": ";
            Append(out, static_cast<const json_object*>(lh_entry_v(entry)));
        }
        out += " }";
        return;
    }
    }
}

} // namespace

std::string Json_ToText(const json_object* tree) {
    std::string out;
    Append(out, tree);
    return out;
}

json_object* Json_Parse(const char* text, bool* parsed, size_t* end) {
    *parsed = false;
    // Both outputs are set before the first early return, so callers can read them after any
    // failure.
    if (end != nullptr) *end = 0;
    if (text == nullptr) return nullptr;
    json_tokener* tokener = json_tokener_new_ex(kJsonReadDepth);
    if (tokener == nullptr) return nullptr;
    json_object* tree = json_tokener_parse_ex(tokener, text, -1);
    // The text null succeeds with a null tree; only `parsed` separates it from a failure.
    if (json_tokener_get_error(tokener) == json_tokener_success) {
        *parsed = true;
        // The offset lives in the tokener, so it is read before the tokener is freed.
        if (end != nullptr) *end = json_tokener_get_parse_end(tokener);
    } else {
        json_object_put(tree);
        tree = nullptr;
    }
    json_tokener_free(tokener);
    return tree;
}
