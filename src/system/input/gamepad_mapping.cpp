/*
 * Parses controller mapping strings, keeps them in a linked list, looks them up by GUID and writes
 * them back as text. Every source, whether built-in text, file, environment variable or script,
 * goes through `GamepadMapping_Parse` and then to the front of the list in `g_mappings`. Since
 * lookup walks from the front, the record added last wins, and the order of filling is therefore
 * an order of priority. The list owns its records: they are freed when script mappings are
 * forgotten or the database is reset, so a pointer obtained from a lookup must not outlive that.
 */
#include "system/input/gamepad_mapping.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "system/os/os_variables.h"

namespace {

// Indexed by `GamepadControl`, so the order must match that enum exactly; "back" stands last,
// after the sticks. The same names serve for reading and for writing.
constexpr const char* kControlNames[GAMEPAD_CONTROLS] = {
    "a",      "b",     "x",         "y",          "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "guide", "start", "leftstick", "rightstick", "dpup", "dpdown",
    "dpleft", "dpright", "leftx", "lefty", "rightx", "righty", "back",
};

// The database: newest first, filled once.
struct GamepadMappingDatabase {
    // Owns the whole chain through plain `next` pointers; records enter through `AddFront`.
    CGamepadMapping* head = nullptr;
    // Tells that filling was begun, not that anything was found, so a missing file is not looked
    // for again.
    bool filled = false;
};
GamepadMappingDatabase g_mappings;

// The engine's own lines: the DirectInput product-GUID form for Windows (vendor and product,
// least significant byte first, six zero bytes, "PIDVID"), and SDL's Linux form (bus 3, vendor,
// product and version, each least significant byte first with two zero bytes after it).
constexpr const char* kBuiltinMappings =
    "# Engine mappings, one controller a line\n"
    "6d0416c2000000000000504944564944,Twin-stick pad (DirectInput),platform:Windows,a:b1,b:b2,x:b0,y:b3,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,back:b8,start:b9,leftstick:b10,"
    "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,\n"
    "6d0418c2000000000000504944564944,Twin-stick pad with triggers (DirectInput),platform:Windows,a:b1,b:b2,"
    "x:b0,y:b3,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,back:b8,start:b9,"
    "leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,"
    "rightx:a2,righty:a5,\n"
    "4c05c405000000000000504944564944,Four-face pad (DirectInput),platform:Windows,a:b1,b:b2,x:b0,y:b3,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:a3,righttrigger:a4,back:b8,start:b9,guide:b12,"
    "leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,"
    "rightx:a2,righty:a5,\n"
    "79000600000000000000504944564944,Generic USB pad (DirectInput),platform:Windows,a:b2,b:b1,x:b3,y:b0,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,back:b8,start:b9,dpup:h0.1,"
    "dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a4,\n"
    "# Linux\n"
    "030000006d04000016c2000011010000,Twin-stick pad,platform:Linux,a:b1,b:b2,x:b0,y:b3,leftshoulder:b4,"
    "rightshoulder:b5,lefttrigger:b6,righttrigger:b7,back:b8,start:b9,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,\n"
    "030000006d04000018c2000010010000,Twin-stick pad with triggers,platform:Linux,a:b1,b:b2,x:b0,y:b3,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,back:b8,start:b9,leftstick:b10,"
    "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,\n"
    "03000000790000000600000010010000,Generic USB pad,platform:Linux,a:b2,b:b1,x:b3,y:b0,leftshoulder:b4,"
    "rightshoulder:b5,lefttrigger:b6,righttrigger:b7,back:b8,start:b9,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a4,\n";

// The numbers must agree with `GetOSType`, since `GamepadMapping_FindForGUID` compares the two
// directly. An unknown name counts as Windows.
int32_t PlatformOf(const std::string& value) {
    if (strcasecmp(value.c_str(), "windows") == 0) return 0;
    if (strcasecmp(value.c_str(), "mac os x") == 0) return 1;
    if (strcasecmp(value.c_str(), "linux") == 0) return 6;
    if (strcasecmp(value.c_str(), "android") == 0) return 4;
    return 0;
}

// The counterpart of `PlatformOf`: 0, 1, 4 and 6 survive being written and read again, because the
// names are compared without regard to case.
const char* PlatformName(int32_t platform) {
    switch (platform) {
    case 1: return "Mac OS X";
    case 4: return "android";
    case 6: return "Linux";
    default: return "Windows";
    }
}

// A linear search whose index is the enum value; -1 tells the parser to pass over the key.
int32_t ControlOf(const std::string& key) {
    for (int32_t c = 0; c < GAMEPAD_CONTROLS; ++c)
        if (strcasecmp(key.c_str(), kControlNames[c]) == 0) return c;
    return -1;
}

// The decimal number at `at`, read as far as digits go (0 when there are none), `at` moved past it.
int32_t ReadNumber(const char*& at) {
    int64_t n = 0;
    while (*at >= '0' && *at <= '9') {
        // Stops growing once the limit is reached, so the 64-bit value can't overflow however many
        // digits follow, while the digits are still consumed. "99999999999" ends as 2147483647,
        // and "12~" gives 12 with `at` on the '~'.
        if (n < 0x7FFFFFFF) n = n * 10 + (*at - '0');
        ++at;
    }
    return static_cast<int32_t>(n > 0x7FFFFFFF ? 0x7FFFFFFF : n);
}

// One control's value; never reads past its end.
void ParseValue(const std::string& value, GamepadControlSource* source) {
    const char* at = value.c_str();
    source->flags = *at == '-' ? kGamepadSourceMinus : *at == '+' ? kGamepadSourcePlus : 0;
    if (*at == '-' || *at == '+') ++at;
    // The end of the text is tested before stepping, so a lone sign falls to the default case
    // without `at` moving beyond the terminator.
    const char kind = *at != '\0' ? *at++ : '\0';
    switch (kind) {
    case 'a':
        source->kind = GAMEPAD_SOURCE_AXIS;
        source->index = ReadNumber(at);
        // After a number of any length.
        if (*at == '~') source->flags |= kGamepadSourceInverted;
        break;
    case 'b':
        source->kind = GAMEPAD_SOURCE_BUTTON;
        source->index = ReadNumber(at);
        break;
    case 'h':
        source->kind = GAMEPAD_SOURCE_HAT;
        source->index = ReadNumber(at);
        // The dot is optional. "h0" has no digits left for the mask, which becomes 0 and matches
        // no direction.
        if (*at == '.') ++at;
        source->mask = ReadNumber(at);
        break;
    default: ErrorConsole->Output("Unable to parse gamepad mapping value - %s", value.c_str());
    }
}

// Takes over a bare pointer that the list will later delete, so the record must come from `new`
// and be in no other list.
void AddFront(CGamepadMapping* mapping) {
    mapping->inDatabase = true;
    mapping->next = g_mappings.head;
    g_mappings.head = mapping;
}

} // namespace

const char* GamepadControl_Name(int32_t control) {
    return control >= 0 && control < GAMEPAD_CONTROLS ? kControlNames[control] : "";
}

// Everything before the first comma is the GUID and everything up to the second is the name;
// neither is checked. In "03ab,Pad,a:b0,platform:Linux," the loop then reads two pairs and stops
// at the empty piece after the last comma, which has no colon.
std::unique_ptr<CGamepadMapping> GamepadMapping_Parse(const char* text) {
    if (text == nullptr) return nullptr;
    const char* first = std::strchr(text, ',');
    if (first == nullptr) return nullptr;
    const char* second = std::strchr(first + 1, ',');
    if (second == nullptr) return nullptr;
    auto mapping = std::make_unique<CGamepadMapping>();
    mapping->guidText.assign(text, first);
    mapping->name.assign(first + 1, second);
    // Set before the pairs are read, so that a "platform" pair can replace it wherever it stands
    // in the string.
    mapping->platform = static_cast<int32_t>(GetOSType());
    const char* at = second + 1;
    while (true) {
        const char* end = std::strchr(at, ',');
        const std::string pair = end != nullptr ? std::string(at, end) : std::string(at);
        const size_t colon = pair.find(':');
        if (colon == std::string::npos) break;
        const std::string key = pair.substr(0, colon);
        const std::string value = pair.substr(colon + 1);
        if (strcasecmp(key.c_str(), "platform") == 0) {
            mapping->platform = PlatformOf(value);
        } else if (!value.empty()) {
            if (const int32_t control = ControlOf(key); control >= 0) ParseValue(value, &mapping->controls[control]);
        }
        // The last piece has no comma after it; it has been handled by now, so the loop ends here
        // instead of stepping from a null pointer.
        if (end == nullptr) break;
        at = end + 1;
    }
    return mapping;
}

// Null is accepted and ignored, which lets `GamepadMapping_FillDatabase` pass a parse result
// straight in.
void GamepadMapping_AddToDatabase(std::unique_ptr<CGamepadMapping> mapping, bool fromScript) {
    if (mapping == nullptr) return;
    mapping->fromScript = fromScript;
    AddFront(mapping.release());
}

int32_t GamepadMapping_ParseDatabase(const char* text, int32_t length, bool fromScript) {
    if (text == nullptr || length <= 0) return 0;
    // The text comes with a length and need not end in a zero byte, as with file contents, so it
    // is copied into a string first.
    const std::string copy(text, static_cast<size_t>(length));
    int32_t added = 0;
    size_t at = 0;
    while (at < copy.size()) {
        const size_t end = copy.find_first_of("\r\n", at);
        const std::string line = copy.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Skips the whole run of line ends, so CR LF and blank lines produce no empty lines. The
        // search gives `npos` when the text ends with the run, and the next step turns that into
        // the end of the text.
        at = end == std::string::npos ? copy.size() : copy.find_first_not_of("\r\n", end);
        if (at == std::string::npos) at = copy.size();
        // An empty line can still occur when the text begins with a line end. The '#' counts only
        // as the very first character.
        if (line.empty() || line[0] == '#') continue;
        std::unique_ptr<CGamepadMapping> mapping = GamepadMapping_Parse(line.c_str());
        if (mapping == nullptr) {
            OutputConsole->Output("Unable to parse mapping string - %s\n", line.c_str());
            continue;
        }
        // Each line goes in front of the one before it, so of two lines with the same GUID and
        // platform the later one is found.
        GamepadMapping_AddToDatabase(std::move(mapping), fromScript);
        ++added;
    }
    return added;
}

int32_t GamepadMapping_AddFromFile(const char* fileName, bool fromScript) {
    if (fileName == nullptr) return 0;
    int32_t size = 0;
    uint8_t* bytes = SaveFileExists(fileName) ? LoadSaveAreaFile(fileName, &size) : nullptr;
    // The bundle is tried when the save area has no such file and also when loading it from there
    // gave nothing.
    if (bytes == nullptr && BundleFileExists(fileName)) bytes = LoadBundleFile(fileName, &size);
    if (bytes == nullptr) return 0;
    const int32_t added = GamepadMapping_ParseDatabase(reinterpret_cast<const char*>(bytes), size, fromScript);
    // The parser works on its own copy, so nothing in the database refers to these bytes and they
    // can be freed here.
    MemoryManager_Free(bytes);
    return added;
}

// Records for other platforms are passed over even when the GUID matches. The result still belongs
// to the database.
const CGamepadMapping* GamepadMapping_FindForGUID(const char* guidText) {
    if (guidText == nullptr) return nullptr;
    const auto platform = static_cast<int32_t>(GetOSType());
    for (const CGamepadMapping* m = g_mappings.head; m != nullptr; m = m->next)
        if (m->platform == platform && strcasecmp(m->guidText.c_str(), guidText) == 0) return m;
    return nullptr;
}

// Controls are written in enum order, not in the order they were read, so "back:b8,start:b9" comes
// out with start first and back at the very end.
std::string GamepadMapping_ToString(const CGamepadMapping& mapping) {
    std::string text = mapping.guidText + "," + mapping.name + ",platform:" + PlatformName(mapping.platform) + ",";
    for (int32_t c = 0; c < GAMEPAD_CONTROLS; ++c) {
        const GamepadControlSource& source = mapping.controls[c];
        switch (source.kind) {
        case GAMEPAD_SOURCE_AXIS: text += std::string(kControlNames[c]) + ":a" + std::to_string(source.index) + ","; break;
        case GAMEPAD_SOURCE_BUTTON: text += std::string(kControlNames[c]) + ":b" + std::to_string(source.index) + ","; break;
        case GAMEPAD_SOURCE_HAT:
            text += std::string(kControlNames[c]) + ":h" + std::to_string(source.index) + "." + std::to_string(source.mask) + ",";
            break;
        default: break;
        }
    }
    return text;
}

// Reading this text back with `GamepadMapping_ParseDatabase` would reverse the order, as each line
// read goes to the front.
std::string GamepadMapping_DatabaseText() {
    std::string text;
    for (const CGamepadMapping* m = g_mappings.head; m != nullptr; m = m->next) text += GamepadMapping_ToString(*m) + "\n";
    return text;
}

const char* GamepadMapping_BuiltinText() { return kBuiltinMappings; }

void GamepadMapping_FillDatabase() {
    if (g_mappings.filled) return;
    // Set before loading, so that the work is done once whatever the sources below yield.
    g_mappings.filled = true;
    GamepadMapping_ParseDatabase(kBuiltinMappings, static_cast<int32_t>(std::strlen(kBuiltinMappings)));
    // Later sources take precedence: a line in this file overrides a built-in one with the same
    // GUID and platform, and the environment variable overrides both. None is marked as a
    // script's, so all of them stay when script mappings are forgotten.
    GamepadMapping_AddFromFile("gamecontrollerdb.txt");
    if (const char* variable = std::getenv("SDL_GAMECONTROLLERCONFIG"); variable != nullptr)
        GamepadMapping_AddToDatabase(GamepadMapping_Parse(variable), false);
}

void GamepadMapping_ForgetScriptMappings() {
    // Points at the pointer that leads to the current record, so removing the head needs no
    // special case.
    CGamepadMapping** link = &g_mappings.head;
    while (*link != nullptr) {
        CGamepadMapping* mapping = *link;
        if (mapping->fromScript) {
            *link = mapping->next;
            // After a removal `link` stays where it is, because it already leads to the next
            // record. In a list of script, built-in, script, the head becomes the built-in record,
            // `link` moves to its `next`, and the last one is then cut off.
            delete mapping;
        } else {
            link = &mapping->next;
        }
    }
}

void GamepadMappings_Reset() {
    while (g_mappings.head != nullptr) {
        // Saved first, since the record can't be read once it is deleted.
        CGamepadMapping* next = g_mappings.head->next;
        delete g_mappings.head;
        g_mappings.head = next;
    }
    // Also clears `filled`, so the next `GamepadMapping_FillDatabase` loads every source again.
    g_mappings = GamepadMappingDatabase{};
}
