#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Gamepad mapping strings: for one controller product, which raw button, axis or hat drives each
// of 21 named controls. One mapping a line: GUID, name, then pairs of a key and a value joined by
// ':' and separated by commas ("a:b0,leftx:a0,dpup:h0.1,platform:Linux,"). The engine keeps a
// database of them, newest first, filled once from a text of its own, "gamecontrollerdb.txt" and
// the variable SDL_GAMECONTROLLERCONFIG, and extended by scripts; what a script added goes with
// the package.

// The controls, in record order; their names are the keys of the text.
enum GamepadControl : int32_t {
    GAMEPAD_A,
    GAMEPAD_B,
    GAMEPAD_X,
    GAMEPAD_Y,
    GAMEPAD_LEFT_SHOULDER,
    GAMEPAD_RIGHT_SHOULDER,
    GAMEPAD_LEFT_TRIGGER,
    GAMEPAD_RIGHT_TRIGGER,
    GAMEPAD_GUIDE,
    GAMEPAD_START,
    GAMEPAD_LEFT_STICK,
    GAMEPAD_RIGHT_STICK,
    GAMEPAD_DPAD_UP,
    GAMEPAD_DPAD_DOWN,
    GAMEPAD_DPAD_LEFT,
    GAMEPAD_DPAD_RIGHT,
    GAMEPAD_LEFT_X,
    GAMEPAD_LEFT_Y,
    GAMEPAD_RIGHT_X,
    GAMEPAD_RIGHT_Y,
    GAMEPAD_BACK,
    GAMEPAD_CONTROLS,
};

// "a", "leftshoulder"...: the key of a control in the text.
const char* GamepadControl_Name(int32_t control);

enum GamepadSourceKind : int32_t {
    GAMEPAD_SOURCE_NONE = 0,
    GAMEPAD_SOURCE_AXIS = 1,
    GAMEPAD_SOURCE_BUTTON = 2,
    GAMEPAD_SOURCE_HAT = 3,
};

// Flags of a source's value: a leading '+' or '-' (half of an axis), a '~' after it (inverted).
constexpr int32_t kGamepadSourcePlus = 1;
constexpr int32_t kGamepadSourceMinus = 2;
constexpr int32_t kGamepadSourceInverted = 4;

struct GamepadControlSource {
    int32_t kind = GAMEPAD_SOURCE_NONE;
    int32_t index = -1; // the raw axis, button or hat
    int32_t mask = -1;  // a hat's direction bits
    int32_t flags = 0;
};

struct CGamepadMapping {
    CGamepadMapping* next = nullptr;
    std::string guidText; // as written; compared without regard to case
    std::string name;
    int32_t platform = 0; // the os_type it is for
    bool inDatabase = false;
    bool fromScript = false; // added by the game, which it goes with
    GamepadControlSource controls[GAMEPAD_CONTROLS];
};

// One mapping string: null without two commas. A value of a kind the text does not know prints
// "Unable to parse gamepad mapping value - %s" and the rest of the pairs still count; a pair
// without ':' ends the string. The platform is the running one unless a "platform" pair names
// another. Not added to the database.
std::unique_ptr<CGamepadMapping> GamepadMapping_Parse(const char* text);

// A text of many mappings (null: none): lines end at any run of CR and LF, '#' starts a comment
// line; each other line that parses goes to the front of the database, else "Unable to parse
// mapping string - %s\n" is printed. Answers the count added. `fromScript` marks them the game's.
int32_t GamepadMapping_ParseDatabase(const char* text, int32_t length, bool fromScript = false);

// The file from the save area when it is there, else from the bundle, into the database; 0 when
// it is in neither.
int32_t GamepadMapping_AddFromFile(const char* fileName, bool fromScript = false);

// Adds a parsed record at the front of the database.
void GamepadMapping_AddToDatabase(std::unique_ptr<CGamepadMapping> mapping, bool fromScript);

// The newest database record for the running platform whose GUID text equals `guidText` without
// regard to case; null when none.
const CGamepadMapping* GamepadMapping_FindForGUID(const char* guidText);

// The mapping as text: GUID, name, "platform:" and its name ("Windows", "Mac OS X", "Linux",
// "android"), then every control that has a source, each pair ending with a comma. The '+', '-'
// and '~' marks are not written.
std::string GamepadMapping_ToString(const CGamepadMapping& mapping);

// Every database mapping, newest first, each followed by "\n".
std::string GamepadMapping_DatabaseText();

// The database filled from its sources in order (the engine's own text, "gamecontrollerdb.txt",
// SDL_GAMECONTROLLERCONFIG), once: later calls do nothing until the database is reset.
void GamepadMapping_FillDatabase();

// The engine's own mapping text: its Windows lines and a Linux section.
const char* GamepadMapping_BuiltinText();

// The package went: the mappings the game added go with it.
void GamepadMapping_ForgetScriptMappings();

// Every record freed and the database empty and unfilled.
void GamepadMappings_Reset();
