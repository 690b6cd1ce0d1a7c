/*
 * Holds the subsystem's one state object and resets it, closing the file and freeing the key table
 * before the fields that refer to them are overwritten.
 */
#include "system/input/input_state.h"

#include "foundation/memory/memory_manager.h"

namespace {

InputState g_input{};

} // namespace

InputState& Input() { return g_input; }

void Input_Reset() {
    if (g_input.legacy.file != nullptr) std::fclose(g_input.legacy.file);
    g_input.legacy = LegacyFrameFile{};
    MemoryManager_Free(g_input.virtualKeys.entries);
    g_input.virtualKeys = VirtualKeyTable{};
    g_input.recorder = InputRecorder{};
    IO_ResetKeyState();
}
