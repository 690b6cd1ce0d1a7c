#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CVObjectBase;

// Which inputs a rollback block carries and how wide each field is. The list's order fixes the
// bit layout of every block, so every machine of a session must build the same list from the same
// definition: members are walked in the slot order of the struct's member table, which for one
// package and one definition is the same in every process.

// A session's input record holds at most 30 bytes.
constexpr int32_t kRollbackMaxInputBits = 240;

// The number of halvings until the value reaches 0 (0 for 0).
constexpr int32_t Rollback_BitLength(uint32_t value) {
    int32_t length = 0;
    for (; value != 0; value >>= 1) ++length;
    return length;
}

// What an input code reads and how it travels.
enum class InputSource : uint8_t {
    Key,         // a keyboard key, one bit
    MouseButton, // 1 to 5, device 0, one bit
    PadButton,   // pad 0's button, one bit
    PadTrigger,  // pad 0's button as a value 0 to 1, sent as 0 to 250
    PadAxis,     // pad 0's axis -1 to 1, sent as 0 to 500
    RoomX,       // the mouse in room coordinates, 32 bits each
    RoomY,
    WindowX, // the mouse in window pixels, 14 bits each
    WindowY,
};

constexpr int32_t kTriggerScale = 250;
constexpr int32_t kAxisScale = 500;
constexpr int32_t kWindowRange = 16000;

InputSource Rollback_InputSource(int32_t code);
// The field width of a code: 1, 8, 9, 14 or 32 bits.
int32_t Rollback_FieldWidth(int32_t code);

// One input of the block: a member name of the struct `rollback_get_input` answers and the code
// of the device input behind it. What the code reads, its width and the two edge names are worked
// out once, when the definition is added, not for every frame's block.
struct InputDefinition {
    std::string label;
    int32_t code = 0;
    InputSource source = InputSource::Key;
    int32_t width = 1;
    std::string pressed;  // label + "_pressed"
    std::string released; // label + "_released"
};

InputDefinition MakeInputDefinition(const char* label, int32_t code);

struct InputDefinitions {
    std::vector<InputDefinition> list;
    // A sync test reads these players' labels from this machine's devices instead of the block.
    std::unordered_map<int32_t, std::vector<InputDefinition>> mocks;
    int32_t inputSize = 0; // bytes: the fields of every definition in the list, rounded up
};

// Replaces the list with the struct's members: a number is one code, an array one code per
// element, under the member's name. Raises the runtime error of the first member it cannot take
// (a struct without members, a value that is not a number or array of numbers, a code seen twice,
// a block past 240 bits); the list keeps what came before it and the size covers the list.
void Rollback_DefineInputs(CVObjectBase* definition);
// Replaces a player's mock list with the struct's members, each a number; codes may repeat.
void Rollback_DefineMockInputs(int32_t playerId, CVObjectBase* definition);
// The twelve defaults: w a s d z x c, space and the four arrows, one bit each.
void Rollback_InstallDefaultInputs();
int32_t Rollback_GetInputSize();
// The definitions, the mocks and the per-player blocks go; the shared blocks keep their arrays
// until they are next sized.
void Rollback_ResetInputs();
