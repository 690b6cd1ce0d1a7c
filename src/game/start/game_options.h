#pragma once

#include <cstdint>

// The game's options from its OPTN chunk: switches, the window colour and named constants, as the
// game's settings were made. `Options_Defaults` resets them at the start of every chunk walk;
// `OPTN_Load` then reads the chunk in either of its two layouts. The first word tells them apart:
// negative for the newer layout (a layout number, which must be 2, and a flag word), zero or more
// for the older one of one i32 per option.

// Bits of the flag word. The older layout fills the same bits from its own fields.
enum GameOptionFlag : uint32_t {
    OPTION_FULL_SCREEN = 1u << 0,      // off when "-inawindow" was given; nothing reads it here
    OPTION_AUDIO_GROUPS = 1u << 2,     // audio groups are set up and AGRP read; off with "-noaudio"
    OPTION_SHOW_CURSOR = 1u << 4,      // the window starts with the arrow cursor
    OPTION_ALT_ENTER = 1u << 9,        // Alt+Enter switches between full screen and window
    OPTION_PAUSE_INACTIVE = 1u << 15,  // the frame stops after the input update while inactive
    OPTION_ERRORS_FATAL = 1u << 21,    // every error report takes the path of a fatal error
    OPTION_LEGACY_COLLISION = 1u << 27, // the legacy edge rules of the collision tests
    OPTION_SANDBOX_OFF = 1u << 28,     // bundle and save paths are not checked
    OPTION_COPY_ON_WRITE = 1u << 29,   // shared arrays are copied on write
};

// A constant other than the two the engine acts on, copied from the chunk (null for no text).
struct GameOptionConstant {
    char* name;
    char* value;
};

struct GameOptions {
    uint32_t flags;
    // Values the settings store for other platforms: read by nothing here.
    int32_t valueA;
    int32_t valueB;
    int32_t valueC;
    int32_t valueD;
    uint32_t textOffset;
    uint32_t windowColour; // 0x00BBGGRR
    int32_t constantCount;
    GameOptionConstant* constants;
    // From the constants "VersionMajor" and "VersionMinor"; shown by the debug overlay.
    int32_t versionMajor;
    int32_t versionMinor;
};

extern GameOptions g_Options;

inline bool Options_Has(uint32_t flag) { return (g_Options.flags & flag) != 0; }

// The defaults: on for show cursor, Alt+Enter, copy-on-write and the stored bits 10 to 14, 16 and
// 18; audio groups, the legacy collision mode, the sandbox switch and bits 24 and 25 keep what
// they were (within the package: `Options_Forget` clears them when it goes); everything else off.
// Values A to D 100, 0, 0 and 255, window colour white (applied), no constants, and error dialogs
// on (unless "-noerrors" was given). The flag word's switches that code across the engine follows
// are written into the game settings (errors always fatal, the file sandbox, the audio engine)
// and the places that keep their own (arrays' copy-on-write, the window, the collision edges)
// whenever the word changes.
void Options_Defaults();

// Reads an OPTN body. False only for a newer layout whose layout number is not 2: nothing is read
// then. "@@SleepMargin" sets the sleep margin (over "-sleepmargin" and "options.ini"),
// "@@DrawColour" (read by strtol with base 0) the current and the default draw colour; both are
// then dropped, and every other constant is kept in chunk order. The window colour is applied at
// once. The chunk's fields and texts are checked against the package first: a damaged chunk is
// reported, changes nothing, and answers false.
bool OPTN_Load(uint8_t* body, uint32_t length, uint8_t* image);

// The walk's reader: an unknown layout number leaves the defaults without failing the load.
bool OPTN_ChunkReader(uint8_t* body, uint32_t length, uint8_t* image);

// Frees the constants (shut-down, and before every read).
void Options_FreeConstants();
// The package goes: nothing its options set stays for the next one (the "-exit" change of game),
// neither the flags the defaults keep, the sandbox switch and copy-on-write, nor the window and
// draw colours.
void Options_Forget();
