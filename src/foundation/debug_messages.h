#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Short messages for the remote debugger, collected between two of its status requests: the
// game's own output and notable engine events. They live on the foundation floor because their
// writers stand on every floor; the debugger takes them with its status reply. At most 4,096 are
// held (a message beyond drops and marks the list overflowed until it is taken); a text is cut at
// 511 characters. Nothing is added unless the game package allows its debugger.

enum DebugMessageKind : uint16_t {
    DEBUG_MESSAGE_OUTPUT = 1,   // show_debug_message, debug_event, error and modal dialogs
    DEBUG_MESSAGE_FLOW = 2,     // restart, load, save, room switch
    DEBUG_MESSAGE_SURFACES = 4, // surfaces made, freed and resized, textures flushed
};

inline constexpr int32_t DEBUG_MESSAGES_MAX = 4096;
inline constexpr int32_t DEBUG_MESSAGE_TEXT_MAX = 511;

struct DebugMessage {
    uint16_t kind;
    std::string text;
};

// Set from the package's debugger-disabled byte when the game starts: messages are kept only
// while on. Off until then.
void DebugMessages_SetEnabled(bool on);
bool DebugMessages_Enabled();

void Debug_AddMessage(uint16_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same for the engine's own events (game flow, surfaces, textures), which only packages of the
// newer format report.
void Debug_AddEngineMessage(uint16_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Hands every held message over, oldest first, and empties the list; `overflowed` (when given)
// tells whether any was dropped since the last take.
std::vector<DebugMessage> DebugMessages_Take(bool* overflowed = nullptr);
int32_t DebugMessages_Count();
// Empties the list and turns collecting off.
void DebugMessages_Reset();
