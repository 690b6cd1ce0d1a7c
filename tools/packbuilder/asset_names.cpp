/*
 * Turns words of a package source into numbers: asset names into slot indices and key names into
 * key codes. An asset lookup walks the entries that the chunk writers already hold in the Package,
 * so it sees just what has been added by the time of the call. Key names need no package: they go
 * through one constant table, which also feeds the suggestions for misspelt names. A lookup that
 * misses returns false and leaves its output untouched.
 */
#include "packbuilder/asset_names.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "packbuilder/backgrounds_writer.h"
#include "packbuilder/fonts_writer.h"
#include "packbuilder/objects_writer.h"
#include "packbuilder/package.h"
#include "packbuilder/paths_writer.h"
#include "packbuilder/rooms_writer.h"
#include "packbuilder/scripts_writer.h"
#include "packbuilder/shaders_writer.h"
#include "packbuilder/sounds_writer.h"
#include "packbuilder/sprites_writer.h"
#include "packbuilder/timelines_writer.h"

namespace packbuilder {

namespace {

// Entry types differ in how they hold a name. The overload below takes the optional ones, where an
// entry without a value matches no name, not even an empty one.
bool Named(const std::string& have, const std::string& name) { return have == name; }
bool Named(const std::optional<std::string>& have, const std::string& name) { return have == name; }

// The index of the first slot of that name among a writer's entries.
template <typename Writer, typename Entries>
bool FindIn(const Package& package, const char* tag, Entries Writer::*entries, const std::string& name,
            int32_t* index) {
    // The cast gives null both for a null chunk and for a writer of another type, so either counts
    // as a miss and FindAssetIndex goes on to the next kind of asset.
    const auto* writer = dynamic_cast<const Writer*>(package.FindChunk(TagFromText(tag)));
    if (writer == nullptr) return false;
    const auto& list = writer->*entries;
    for (size_t i = 0; i < list.size(); ++i) {
        // Entries that do not match still advance i, empty slots included, so the index is the
        // slot's position in the whole list.
        if (Named(list[i].name, name)) {
            *index = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

struct KeyName {
    const char* name;
    int32_t code;
};

// The order matters for suggestions, as UnknownKeyName keeps the earliest of equally near names.
// Names may share a code, as vk_enter and vk_return do with 13, because the lookup goes from name
// to code only.
constexpr KeyName kKeys[] = {
    {"vk_nokey", 0},       {"vk_anykey", 1},     {"vk_backspace", 8},  {"vk_tab", 9},
    {"vk_enter", 13},      {"vk_return", 13},    {"vk_shift", 16},     {"vk_control", 17},
    {"vk_alt", 18},        {"vk_pause", 19},     {"vk_escape", 27},    {"vk_space", 32},
    {"vk_pageup", 33},     {"vk_pagedown", 34},  {"vk_end", 35},       {"vk_home", 36},
    {"vk_left", 37},       {"vk_up", 38},        {"vk_right", 39},     {"vk_down", 40},
    {"vk_printscreen", 44}, {"vk_insert", 45},   {"vk_delete", 46},    {"vk_numpad0", 96},
    {"vk_numpad1", 97},    {"vk_numpad2", 98},   {"vk_numpad3", 99},   {"vk_numpad4", 100},
    {"vk_numpad5", 101},   {"vk_numpad6", 102},  {"vk_numpad7", 103},  {"vk_numpad8", 104},
    {"vk_numpad9", 105},   {"vk_multiply", 106}, {"vk_add", 107},      {"vk_subtract", 109},
    {"vk_decimal", 110},   {"vk_divide", 111},   {"vk_f1", 112},       {"vk_f2", 113},
    {"vk_f3", 114},        {"vk_f4", 115},       {"vk_f5", 116},       {"vk_f6", 117},
    {"vk_f7", 118},        {"vk_f8", 119},       {"vk_f9", 120},       {"vk_f10", 121},
    {"vk_f11", 122},       {"vk_f12", 123},      {"vk_lshift", 160},   {"vk_rshift", 161},
    {"vk_lcontrol", 162},  {"vk_rcontrol", 163}, {"vk_lalt", 164},     {"vk_ralt", 165},
};

// The sounds' slots live in a record the sound writers share.
bool FindSound(const Package& package, const std::string& name, int32_t* index) {
    const auto* writer = dynamic_cast<const SoundsWriter*>(package.FindChunk(TagFromText("SOND")));
    if (writer == nullptr || writer->assets == nullptr) return false;
    for (size_t i = 0; i < writer->assets->sounds.size(); ++i) {
        if (writer->assets->sounds[i].name == name) {
            *index = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

// Edits (a letter inserted, removed or changed, or two neighbours swapped) that turn one text into
// the other.
size_t SlipsBetween(const std::string& a, const std::string& b) {
    // d[i][j] is the fewest edits between the first i letters of a and the first j of b. Row 0 and
    // column 0 are the cost against an empty text: one edit per letter.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
            // A swap of neighbours costs 1 where two changes would cost 2, so vk_lfet is one slip
            // from vk_left.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

constexpr size_t kMostSlips = 2;

} // namespace

std::string UnknownKeyName(const std::string& word) {
    std::string lower = word;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    int32_t code = 0;
    // FindKeyCode gets the word as written and is case-sensitive. VK_LEFT is therefore unknown
    // here, yet its lower-case form is 0 slips from vk_left, which becomes the suggestion.
    if (lower.rfind("vk_", 0) != 0 || FindKeyCode(word, &code)) return "";
    const KeyName* nearest = nullptr;
    // Starting one above the limit lets the strict comparison below accept 0 to 2 slips. For
    // vk_f0, vk_f1 is found first with 1 slip, and vk_f2 to vk_f9 do not replace it.
    size_t fewest = kMostSlips + 1;
    for (const KeyName& key : kKeys) {
        const size_t slips = SlipsBetween(lower, key.name);
        if (slips < fewest) {
            fewest = slips;
            nearest = &key;
        }
    }
    std::string message = "unknown key name " + word;
    if (nearest != nullptr) message += std::string(" (did you mean ") + nearest->name + "?)";
    return message;
}

// The index is relative to the kind that matched, and the caller is not told which kind that was.
// The chain stops at the first match.
bool FindAssetIndex(const Package& package, const std::string& name, int32_t* index) {
    return FindIn(package, "OBJT", &ObjectsWriter::objects, name, index) ||
           FindIn(package, "SPRT", &SpritesWriter::sprites, name, index) || FindSound(package, name, index) ||
           FindIn(package, "ROOM", &RoomsWriter::rooms, name, index) ||
           FindIn(package, "BGND", &BackgroundsWriter::backgrounds, name, index) ||
           FindIn(package, "PATH", &PathsWriter::paths, name, index) ||
           FindIn(package, "SCPT", &ScriptsWriter::scripts, name, index) ||
           FindIn(package, "FONT", &FontsWriter::fonts, name, index) ||
           FindIn(package, "TMLN", &TimelinesWriter::timelines, name, index) ||
           FindIn(package, "SHDR", &ShadersWriter::shaders, name, index);
}

bool FindKeyCode(const std::string& name, int32_t* code) {
    for (const KeyName& key : kKeys) {
        if (name == key.name) {
            *code = key.code;
            return true;
        }
    }
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
        *code = name[0];
        return true;
    }
    // Small letters give the capital's code: for c, 99 - 97 + 65 = 67.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
        *code = name[0] - 'a' + 'A';
        return true;
    }
    return false;
}

} // namespace packbuilder
