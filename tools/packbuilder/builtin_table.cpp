#include "packbuilder/builtin_table.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

namespace packbuilder {

extern const char* const kBuiltinTableText;
extern const char* const kBuiltinReferenceText;

namespace {

struct Row {
    std::string name;
    int32_t argumentCount;
    bool newerOnly;
};

// The golden file's rows: "NAME COUNT [newer] [not-steam]", where a name may hold a blank.
std::vector<Row> ParseRows() {
    std::vector<Row> rows;
    std::istringstream lines(kBuiltinTableText);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        Row row{"", -1, false};
        while (!words.empty() && (words.back() == "newer" || words.back() == "not-steam")) {
            if (words.back() == "newer") row.newerOnly = true;
            words.pop_back();
        }
        if (words.size() < 2) continue;
        row.argumentCount = static_cast<int32_t>(std::strtol(words.back().c_str(), nullptr, 10));
        words.pop_back();
        for (const std::string& word : words) row.name += (row.name.empty() ? "" : " ") + word;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Built-ins registered with an argument count that is not what their routines read: the rollback
// family registers each of its thirteen with 1 whatever it reads, and a few others keep a count
// their routines outgrew. These are the counts each routine reads (optional arguments included),
// which calls are checked against instead.
struct CallForms {
    const char* name;
    int32_t least, most;
};
constexpr int32_t kAny = INT32_MAX;
constexpr CallForms kCallForms[] = {
    {"rollback_define_player", 1, 1},            // object
    {"rollback_define_input", 1, 1},             // struct
    {"rollback_define_mock_input", 2, 2},        // player id, struct
    {"rollback_define_input_frame_delay", 1, 1}, // frames
    {"rollback_create_game", 1, 3},              // players [, sync test [, text]]
    {"rollback_join_game", 0, kAny},             // reads nothing
    {"rollback_start_game", 0, 0},
    {"rollback_leave_game", 0, 0},
    {"rollback_get_input", 0, 1},                // [player id]
    {"rollback_get_info", 0, 1},                 // [player id]
    {"rollback_use_random_input", 1, 1},         // flag
    {"rollback_display_events", 0, 1},           // [flag]
    {"rollback_sync_on_frame", 0, 0},
    {"angle_difference", 2, 2},
    {"audio_free_play_queue", 1, 1},
    {"audio_get_listener_info", 1, 1},
    {"audio_play_in_sync_group", 2, 2},      // group, sound
    {"device_mouse_dbclick_enable", 1, 1},
    {"display_reset", 1, 2},                 // antialiasing [, vsync]
    {"display_set_gui_maximise", 0, 4},      // [x scale, y scale, x offset, y offset]
    {"display_set_gui_maximize", 0, 4},
    {"game_get_speed", 1, 1},                // type
    {"gif_add_surface", 3, 6},               // recording, surface, delay [, x, y [, quality]]
    {"network_send_broadcast", 4, 4},        // socket, port, buffer, size
    {"network_send_raw", 3, 4},              // socket, buffer, size [, options]
    {"tilemap_set_width", 2, 2},             // tilemap, width
    {"tilemap_set_height", 2, 2},            // tilemap, height
    {"instance_create_depth", 4, 5},         // x, y, depth, object [, struct]
    {"instance_create_layer", 4, 5},         // x, y, layer, object [, struct]
    {"place_empty", 2, 3},                   // x, y [, object]
    {"camera_create_view", 4, 10},           // x, y, width, height [, angle, object, speeds, borders]
    {"layer_create", 1, 2},                  // depth [, name]
    {"layer_tile_exists", 1, 2},             // [layer,] tile
    {"asset_get_tags", 1, 2},                // name, or index and asset type
    {"asset_add_tags", 2, 3},                // name or index, tags [, asset type]
    {"asset_remove_tags", 2, 3},
    {"asset_has_tags", 2, 3},
    {"asset_has_any_tag", 2, 3},
    {"asset_clear_tags", 1, 2},              // name, or index and asset type
    {"array_get", 2, 3},                     // array, index [, for writing]
    {"array_get_2D", 3, 3},                  // array, index, index
    {"array_set_2D", 4, 4},                  // array, index, index, value
    {"array_set_2D_pre", 4, 4},
    {"array_set_2D_post", 4, 4},
    {"skeleton_animation_get", 0, 1},        // [track]
    {"skeleton_skin_set", 1, 2},             // skin [, unread]
    {"skeleton_skin_get", 0, 2},             // reads nothing
    {"skeleton_attachment_get", 1, 2},       // slot [, unread]
    {"draw_skeleton_instance", 11, 11},      // instance, animation, skin, frame, x, y, scales, angle, colour, alpha
    {"sprite_add", 6, 8},                    // the short form, or the long one with precise and preload
    {"sprite_replace", 7, 9},                // likewise
    {"sprite_create_from_surface", 8, 11},   // likewise, and the y origin optional in the short form
    {"sprite_collision_mask", 8, 9},         // ... kind [, tolerance]
    {"shader_reset", 0, 1},                  // reads nothing
    {"part_system_create_layer", 1, 2},      // layer [, persistent]
    {"matrix_stack_push", 0, 1},             // [matrix]
    {"ds_map_create", 0, 1},                 // [buckets]
    {"ds_stack_read", 2, 3},                 // structure, text [, legacy]
    {"ds_queue_read", 2, 3},
    {"ds_list_read", 2, 3},
    {"ds_map_read", 2, 3},
    {"ds_priority_read", 2, 3},
    {"ds_grid_read", 2, 3},
    {"physics_particle_group_circle", 1, 2}, // radius [, unread]
    {"physics_particle_group_box", 2, 3},    // half width, half height [, unread]
    {"physics_particle_group_polygon", 0, 1},
    {"physics_particle_group_add_point", 2, 3},
    {"debug_get_callstack", 0, 1},           // [depth]
    {"gc_get_target_frame_time", 0, 1},      // reads nothing
    {"os_is_network_connected", 0, 1},       // [probe]
};

// The reference's forms of one entry: its name and argument lists without the kinds
// ("x: real, y: real [, z: real]" gives "x, y [, z]"; alternatives stay: "(a: real) or (b: real)").
std::string FormsWithoutKinds(const std::string& name, std::string_view arguments) {
    std::string forms = name + "(";
    enum { NAME, BEFORE_KIND, KIND } at = NAME;
    for (char c : arguments) {
        if (at == NAME && c == ':') {
            at = BEFORE_KIND;
            continue;
        }
        if (at == BEFORE_KIND && c == ' ') continue;
        if (at != NAME) {
            // A kind ("real", "string|undefined") runs to a blank or the list's punctuation.
            if (c != ' ' && c != ',' && c != '[' && c != ']' && c != ')') {
                at = KIND;
                continue;
            }
            at = NAME;
        }
        forms += c;
    }
    return forms + ")";
}

// The entries of tools/builtin_names/descriptions.txt: "NAME(ARGUMENTS) -> KINDS | TEXT" under
// "@page SLUG TITLE", and "NAME = OTHER" for a name that is another's same call.
std::map<std::string, BuiltinReference, std::less<>> ParseReference() {
    std::map<std::string, BuiltinReference, std::less<>> entries;
    struct Alias {
        std::string name, other, page;
    };
    std::vector<Alias> aliases;
    std::string page;
    std::istringstream lines(kBuiltinReferenceText);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        // "$NAME: KIND | TEXT" is a variable's entry; "$NAME(...)" a function's.
        const size_t word = line.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", 1);
        if (line[0] == '$' && word != std::string::npos && line[word] == ':') continue;
        if (line.rfind("@page ", 0) == 0) {
            const size_t end = line.find(' ', 6);
            page = "docs/builtins/" + line.substr(6, end == std::string::npos ? end : end - 6) + ".md";
            continue;
        }
        if (line[0] == '@' && line.rfind("@@", 0) != 0) continue; // another directive; "@@NAME@@" is an entry
        const size_t open = line.find('(');
        const size_t arrow = line.find(") -> ");
        if (open != std::string::npos && arrow != std::string::npos && open < arrow) {
            const std::string name = line.substr(0, open);
            entries[name] = {FormsWithoutKinds(name, std::string_view(line).substr(open + 1, arrow - open - 1)), page};
            continue;
        }
        const size_t equals = line.find(" = ");
        if (equals != std::string::npos) aliases.push_back({line.substr(0, equals), line.substr(equals + 3), page});
    }
    for (const Alias& alias : aliases) {
        auto found = entries.find(alias.other);
        if (found == entries.end()) continue;
        entries[alias.name] = {alias.name + found->second.forms.substr(alias.other.size()), alias.page};
    }
    return entries;
}

BuiltinSignature SignatureOf(const std::string& name, int32_t argumentCount) {
    BuiltinSignature signature;
    signature.found = true;
    signature.argumentCount = argumentCount;
    if (argumentCount >= 0) signature.leastArguments = signature.mostArguments = argumentCount;
    for (const CallForms& forms : kCallForms) {
        if (name != forms.name) continue;
        signature.leastArguments = forms.least;
        signature.mostArguments = forms.most;
    }
    return signature;
}

// Name to the first row of that name, for one format.
using Index = std::map<std::string, int32_t, std::less<>>;

Index MakeIndex(bool newerFormat) {
    Index index;
    for (const Row& row : ParseRows()) {
        if (row.newerOnly && !newerFormat) continue;
        index.emplace(row.name, row.argumentCount);
    }
    return index;
}

} // namespace

BuiltinSignature Builtin_Lookup(const std::string& name, bool newerFormat) {
    static const Index newer = MakeIndex(true);
    static const Index older = MakeIndex(false);
    const Index& index = newerFormat ? newer : older;
    auto found = index.find(name);
    if (found == index.end()) return {};
    return SignatureOf(found->first, found->second);
}

const BuiltinReference* Builtin_Reference(const std::string& name) {
    static const auto entries = ParseReference();
    auto found = entries.find(name);
    return found == entries.end() ? nullptr : &found->second;
}

} // namespace packbuilder
