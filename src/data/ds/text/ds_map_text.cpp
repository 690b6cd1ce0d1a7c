// The text forms of a map: the hex stream with markers 401 to 403, and the older colon-separated
// form, which is only read.
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/ds/containers/ds_map.h"
#include "data/ds/text/ds_text.h"
#include "script/values/ref_string.h"

namespace {

// One field of the colon form: the text from `start` up to the next ':' or ',' or the end.
struct Field {
    const char* start;
    size_t length;
};

Field NextField(const char* text, size_t length, size_t* at) {
    Field field{text + *at, 0};
    while (*at < length && text[*at] != ':' && text[*at] != ',') {
        ++*at;
        ++field.length;
    }
    return field;
}

constexpr const char* kHexDigits = "0123456789ABCDEFabcdef";

bool AllHex(Field field) {
    return std::string(field.start, field.length).find_first_not_of(kHexDigits) == std::string::npos;
}

// A string field: its bytes as pairs of hex digits. False for a stray digit or character.
bool StringField(Field field, RValue* out) {
    if (field.length % 2 != 0 || !AllHex(field)) return false;
    std::string text;
    if (field.length > 0) {
        CStream bytes;
        bytes.FromHex(std::string(field.start, field.length).c_str());
        text.assign(reinterpret_cast<const char*>(bytes.Data()), static_cast<size_t>(bytes.Size()));
    }
    RValue_InitString(out, text.c_str());
    return true;
}

// A real field: the double's 8 bytes as at most 16 hex digits, most significant first.
bool RealField(Field field, RValue* out) {
    if (field.length == 0 || field.length > 16 || !AllHex(field)) return false;
    uint64_t bits = std::strtoull(std::string(field.start, field.length).c_str(), nullptr, 16);
    out->flags = 0;
    out->kind = KIND_NUMBER;
    std::memcpy(&out->real, &bits, sizeof bits);
    return true;
}

bool ReadField(Field field, bool isString, RValue* out) {
    return isString ? StringField(field, out) : RealField(field, out);
}

} // namespace

char* CDS_Map::WriteText() const {
    CStream stream;
    stream.WriteInteger(DS_MARKER_MAP + 3);
    stream.WriteInteger(Size());
    for (Table::Element* element = FirstElement(); element != nullptr; element = NextElement(element)) {
        WriteValue(&stream, &element->value->key);
        WriteValue(&stream, &element->value->value);
    }
    return DsText_Finish(&stream);
}

bool CDS_Map::ReadText(const char* text) {
    Clear();
    if (text == nullptr || text[0] == 0 || text[1] == 0) return false;
    size_t length = std::strlen(text);
    if (text[1] == ':') {
        // flag ':' key ':' value [',' next entry]; bit 0 of the flag digit marks a string key,
        // bit 1 a string value. A malformed entry rejects the text and leaves the map empty.
        size_t at = 0;
        while (at < length) {
            int flag = text[at] - '0';
            if (flag < 0 || flag > 9 || at + 1 >= length) break;
            at += 2;
            Field keyField = NextField(text, length, &at);
            if (at >= length || text[at] != ':') break;
            ++at;
            Field valueField = NextField(text, length, &at);
            RValue key, value;
            RValue_InitUndefined(&key);
            RValue_InitUndefined(&value);
            bool ok = ReadField(keyField, (flag & 1) != 0, &key) && ReadField(valueField, (flag & 2) != 0, &value);
            if (ok) AppendUnchecked(&key, &value);
            RValue_SetUndefined(&key);
            RValue_SetUndefined(&value);
            if (!ok) break;
            if (at == length) return true;
            ++at; // the ',' before the next entry
        }
        Clear();
        return false;
    }
    CStream stream;
    stream.FromHex(text);
    int32_t version = DsText_Version(stream.ReadInteger(), DS_MARKER_MAP, false);
    if (version < 0) return false;
    int64_t count = static_cast<uint32_t>(stream.ReadInteger());
    for (int64_t i = 0; i < count && DsText_Remaining(&stream) > 0; ++i) {
        RValue key, value;
        RValue_InitUndefined(&value);
        bool ok = ReadValue(&stream, version, &key);
        ok = ok && ReadValue(&stream, version, &value);
        if (ok) Add(&key, &value);
        RValue_SetUndefined(&key);
        RValue_SetUndefined(&value);
        if (!ok) {
            Clear();
            return false;
        }
    }
    return true;
}
