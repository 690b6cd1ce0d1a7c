/*
 * Repeats ticks, testing every stop condition before each one, so a `maxTicks` of 0 runs none.
 */
#include "game/frame/main_loop.h"

#include "foundation/run/command_line_flags.h"
#include "foundation/run/run_state.h"
#include "game/frame/frame_tick.h"
#include "game/frame/process_messages.h"
#include "system/input/key_state.h"

int64_t MainLoop_Run(int64_t maxTicks) {
    int64_t ticks = 0;
    while (g_Run.RunState == RunLoopState::Running && !g_CommandLine.headless && (maxTicks < 0 || ticks < maxTicks)) {
        IO_CopyPointerBlock();
        Run_Tick();
        ++ticks;
        // A quit found here stops the loop at its next test.
        ProcessMessages();
    }
    return ticks;
}
