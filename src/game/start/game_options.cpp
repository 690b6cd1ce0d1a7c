/*
 * Turns an options chunk into g_Options and passes the results on to the window, drawing, timing
 * and settings code. Read works in two stages: fields and constants are first parsed and checked
 * on the side, then the old constants are freed and flags, window colour and new constants are put
 * in force, in that order. The defaults and the forgetting of a package go through the same
 * ApplyFlags, so code that changes the flag word must call it too or the copies held elsewhere go
 * stale. Some bits are carried over from the flags already in g_Options, so what ran before a read
 * matters.
 */
#include "game/start/game_options.h"

#include <cstdlib>
#include <cstring>

#include "debugger/overlay/debug_overlay_draw.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/timing.h"
#include "game/package/gen8_header.h"
#include "graphics/draw_colour.h"
#include "objects/collision/bounding_box.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/values/ref_array.h"
#include "system/window/main_window.h"

// Starts all zero, with no constants and a count of 0, so Options_FreeConstants can run before
// anything was read.
GameOptions g_Options = {};

namespace {

// Bits that the defaults switch on, and bits that keep their value through the defaults.
constexpr uint32_t kDefaultOn = OPTION_SHOW_CURSOR | OPTION_ALT_ENTER | (0x1Fu << 10) | (1u << 16) | (1u << 18) |
                                OPTION_COPY_ON_WRITE;
// Options_Defaults masks the old word with this before clearing it; a bit missing here and in
// kDefaultOn is off after the defaults.
constexpr uint32_t kKeptByDefaults = OPTION_AUDIO_GROUPS | (1u << 24) | (1u << 25) | OPTION_LEGACY_COLLISION |
                                     OPTION_SANDBOX_OFF;
// Bits the newer layout does not read.
constexpr uint32_t kUnread = (1u << 7) | (1u << 19) | (1u << 26) | (1u << 30) | (1u << 31);
// The bits the older layout leaves as they were.
constexpr uint32_t kOldLayoutKeeps = OPTION_LEGACY_COLLISION | OPTION_SANDBOX_OFF | OPTION_COPY_ON_WRITE;

// UNKNOWN_LAYOUT is separate from DAMAGED because OPTN_ChunkReader accepts the first and fails on
// the second, while OPTN_Load answers false for both.
enum class ReadResult { READ, UNKNOWN_LAYOUT, DAMAGED };

// Holds the text pointers Package_CheckText gives out. They are not freed here; TakeConstants
// duplicates those that go into g_Options.
struct Constant {
    const char* name;
    const char* value;
};

int32_t I32(const uint8_t* body, uint32_t offset) { return static_cast<int32_t>(Package_ReadU32(body + offset)); }

// The settings that other parts of the engine hold for themselves, and the game settings' switches,
// follow the flag word.
void ApplyFlags() {
    // The command line has the last word: its switches clear bits before the settings below are
    // derived from them, so "-noaudio" also reaches the audio engine setting.
    if (g_CommandLine.inAWindow) g_Options.flags &= ~OPTION_FULL_SCREEN;
    if (g_CommandLine.noAudio) g_Options.flags &= ~OPTION_AUDIO_GROUPS;
    GameSettings_SetErrorsAlwaysFatal(Options_Has(OPTION_ERRORS_FATAL));
    GameSettings_SetSandboxOff(Options_Has(OPTION_SANDBOX_OFF));
    GameSettings_SetAudioEngine(Options_Has(OPTION_AUDIO_GROUPS));
    Array_SetCopyOnWrite(Options_Has(OPTION_COPY_ON_WRITE));
    Window_SetOptions(Options_Has(OPTION_SHOW_CURSOR), Options_Has(OPTION_ALT_ENTER));
    Collision_SetLegacyMode(Options_Has(OPTION_LEGACY_COLLISION));
}

// The constants list: `count` pairs of text offsets from `at`, each checked.
bool ReadConstants(const uint8_t* body, uint32_t length, uint32_t at, Constant** out, uint32_t* count) {
    // The count is the word just before the list, so `at` must be at least 4 and the caller must
    // have checked the chunk up to `at`. Both layouts end their fixed part with it, at 60 and at
    // 140.
    uint32_t n = Package_ReadU32(body + at - 4);
    // The 8ull makes the sum 64 bits wide; in 32 bits a huge count could wrap round and pass the
    // check.
    if (!Chunk_CheckSize("OPTN", length, at + 8ull * n, "its list of constants")) return false;
    auto* constants = static_cast<Constant*>(MEMORY_ALLOC_ZERO(n == 0 ? 1 : n * sizeof(Constant)));
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* pair = body + at + 8ull * i;
        if (!Package_CheckText(Package_ReadU32(pair), "an option constant's name", &constants[i].name) ||
            !Package_CheckText(Package_ReadU32(pair + 4), "an option constant's value", &constants[i].value)) {
            // Only the array is freed, as the texts are not its own. `out` and `count` stay
            // untouched on failure.
            MemoryManager_Free(constants);
            return false;
        }
    }
    *out = constants;
    *count = n;
    return true;
}

bool Named(const Constant& c, const char* name) { return c.name != nullptr && std::strcmp(c.name, name) == 0; }

// Works in two passes: the first acts on the two engine constants and counts the rest, the second
// copies that rest into an array of exactly that size. Both passes must leave out the same names,
// or the copies would run past the array. With five constants, one of them "@@SleepMargin", `kept`
// ends at 4 and four are copied.
void TakeConstants(const Constant* constants, uint32_t count) {
    const char* empty = "";
    int32_t kept = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        // atoi and strtol must not be given null, so a constant without a value is read as empty
        // text.
        const char* value = constants[i].value != nullptr ? constants[i].value : empty;
        if (Named(constants[i], "@@SleepMargin")) {
            Timing_SetSleepMargin(std::atoi(value));
            --kept;
        } else if (Named(constants[i], "@@DrawColour")) {
            // Base 0 lets the prefix choose the number system: "0x10" gives 16, "10" gives 10 and
            // "010" gives 8.
            auto colour = static_cast<uint32_t>(std::strtol(value, nullptr, 0));
            Draw_SetColour(colour);
            Draw_SetDefaultColour(colour);
            --kept;
        }
    }
    g_Options.constants =
        static_cast<GameOptionConstant*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(kept > 0 ? kept : 1) * sizeof(GameOptionConstant)));
    int32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (Named(constants[i], "@@SleepMargin") || Named(constants[i], "@@DrawColour")) continue;
        g_Options.constants[n].name = String_Duplicate(constants[i].name);
        g_Options.constants[n].value = String_Duplicate(constants[i].value);
        const char* value = constants[i].value != nullptr ? constants[i].value : empty;
        // When the chunk names no version, the numbers already in g_Options stay; Options_Defaults
        // sets them to 0.
        if (Named(constants[i], "VersionMajor")) g_Options.versionMajor = std::atoi(value);
        if (Named(constants[i], "VersionMinor")) g_Options.versionMinor = std::atoi(value);
        DebugOverlay_SetGameVersion(g_Options.versionMajor, g_Options.versionMinor);
        ++n;
    }
    g_Options.constantCount = n;
}

// Where each layout keeps the stored values and the window colour.
struct ValueOffsets {
    // Byte offsets from the start of the chunk's body. The callers check the length of the whole
    // fixed part first, so ReadValues does no checks of its own.
    uint32_t valueA, windowColour, valueB, valueC, text, valueD;
};
constexpr ValueOffsets kNewerValues{16, 20, 36, 40, 52, 56};
constexpr ValueOffsets kOlderValues{20, 32, 56, 84, 104, 112};

void ReadValues(const uint8_t* body, const ValueOffsets& at, GameOptions* o) {
    o->valueA = I32(body, at.valueA);
    o->windowColour = Package_ReadU32(body + at.windowColour);
    o->valueB = I32(body, at.valueB);
    o->valueC = I32(body, at.valueC);
    o->textOffset = Package_ReadU32(body + at.text);
    o->valueD = I32(body, at.valueD) != 0 ? 1 : 0;
}

ReadResult ReadNewLayout(const uint8_t* body, uint32_t length, GameOptions* o) {
    if (!Chunk_CheckSize("OPTN", length, 8, "its layout number")) return ReadResult::DAMAGED;
    // The layout number is tested before the full size, so an unknown layout is reported as such
    // even when its chunk is shorter than 64 bytes.
    if (I32(body, 4) != 2) return ReadResult::UNKNOWN_LAYOUT;
    if (!Chunk_CheckSize("OPTN", length, 64, "the options of its newer layout")) return ReadResult::DAMAGED;
    uint32_t word = Package_ReadU32(body + 8) & ~kUnread;
    // Below header version 5, bit 23 is not taken from the chunk: the stored bit is cleared and
    // the one already in the options is put back. If it was off before, it stays off even when the
    // chunk has it set.
    if (g_GameHeader.headerVersion < 5) word = (word & ~(1u << 23)) | (o->flags & (1u << 23));
    o->flags = word;
    ReadValues(body, kNewerValues, o);
    return ReadResult::READ;
}

ReadResult ReadOldLayout(const uint8_t* body, uint32_t length, GameOptions* o) {
    if (!Chunk_CheckSize("OPTN", length, 144, "the options of its older layout")) return ReadResult::DAMAGED;
    struct BitField {
        uint32_t offset;
        uint32_t bit;
    };
    // Pairs a field's offset with the flag bit it fills; any non-zero value sets the bit. A 1 at
    // offset 24 sets bit 5, which adds 32 to the word. The offsets left out, such as 20 and 32,
    // hold values that ReadValues takes.
    static constexpr BitField kBits[] = {
        {0, 0},   {4, 1},   {8, 2},   {12, 3},  {16, 4},  {24, 5},  {28, 6},   {52, 8},   {60, 9},   {64, 10},
        {68, 11}, {72, 12}, {76, 13}, {80, 14}, {88, 15}, {92, 16}, {108, 17}, {116, 18}, {124, 20}, {128, 21},
        {132, 22},
    };
    // Starts from the bits this layout has no field for; the other bits start at 0, so a zero
    // field switches its option off.
    uint32_t flags = o->flags & kOldLayoutKeeps;
    for (const BitField& f : kBits) {
        if (I32(body, f.offset) != 0) flags |= 1u << f.bit;
    }
    if (g_GameHeader.headerVersion >= 5 && I32(body, 136) != 0) flags |= 1u << 23;
    // Bits 24 and 25 are off in this layout: the pause option at 88 stands for them.
    o->flags = flags;
    ReadValues(body, kOlderValues, o);
    return ReadResult::READ;
}

ReadResult Read(uint8_t* body, uint32_t length) {
    if (!Chunk_CheckSize("OPTN", length, 4, "its first word")) return ReadResult::DAMAGED;
    // Everything is read into a copy and checked first, so a damaged chunk changes nothing.
    GameOptions read = g_Options;
    // The sign of the first word picks the layout. In the older one this word is itself an option,
    // the field for bit 0.
    bool newer = I32(body, 0) < 0;
    ReadResult result = newer ? ReadNewLayout(body, length, &read) : ReadOldLayout(body, length, &read);
    if (result != ReadResult::READ) return result;
    Constant* constants = nullptr;
    uint32_t count = 0;
    if (!ReadConstants(body, length, newer ? 64 : 144, &constants, &count)) return ReadResult::DAMAGED;

    // From here on nothing can fail, so old and new options never mix. `read` still carries the
    // old constants' pointer and count, which this call has just freed; TakeConstants must replace
    // both before anything walks the list.
    Options_FreeConstants();
    g_Options = read;
    ApplyFlags();
    Window_SetColour(g_Options.windowColour);
    TakeConstants(constants, count);
    MemoryManager_Free(constants);
    return ReadResult::READ;
}

} // namespace

// Pointer and count are reset together, so a second call finds nothing left to free.
void Options_FreeConstants() {
    for (int32_t i = 0; i < g_Options.constantCount; ++i) {
        MemoryManager_Free(g_Options.constants[i].name);
        MemoryManager_Free(g_Options.constants[i].value);
    }
    MemoryManager_Free(g_Options.constants);
    g_Options.constants = nullptr;
    g_Options.constantCount = 0;
}

void Options_Defaults() {
    Options_FreeConstants();
    // Has to be taken before the whole structure is cleared on the next line. Likewise the
    // constants are freed first, since clearing would lose their pointer.
    uint32_t kept = g_Options.flags & kKeptByDefaults;
    g_Options = GameOptions{};
    g_Options.flags = kDefaultOn | kept;
    g_Options.valueA = 100;
    g_Options.valueD = 255;
    g_Options.windowColour = 0xFFFFFF;
    // "-noerrors" outlasts the defaults: nothing reads the setting before they are applied.
    GameSettings_SetErrorDialogs(!g_CommandLine.noErrors);
    ApplyFlags();
    Window_SetColour(g_Options.windowColour);
}

// Unlike Options_Defaults this carries no bits over: the flag word becomes 0 and ApplyFlags
// switches off what followed it.
void Options_Forget() {
    Options_FreeConstants();
    g_Options = GameOptions{};
    ApplyFlags();
    Window_SetColour(0xFFFFFF);
}

bool OPTN_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) { return Read(body, length) == ReadResult::READ; }

bool OPTN_ChunkReader(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    return Read(body, length) != ReadResult::DAMAGED;
}
