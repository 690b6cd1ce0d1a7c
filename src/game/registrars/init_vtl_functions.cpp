/*
 * Runs the start-up registration as a flat list of steps, each pairing a console label with one to
 * three registrars. A single helper prints the label before it runs them, so the last label on the
 * console names the step in progress. The registrars take no arguments and return nothing here, so
 * the list does not stop or branch on a result; what carries over from one step to the next is the
 * running order of the built-ins.
 */
#include "game/registrars/init_vtl_functions.h"

#include "audio/audio_registrars.h"
#include "data/buffer/builtins_buffer.h"
#include "data/ds/register_ds_functions.h"
#include "draw/draw_registrars.h"
#include "files/files_registrars.h"
#include "foundation/text/console.h"
#include "game/registrars/game_registrars.h"
#include "graphics/graphics_registrars.h"
#include "net/net_registrars.h"
#include "objects/objects_registrars.h"
#include "objects/saves/high_scores.h"
#include "physics/physics_registrars.h"
#include "rollback/rollback_registrars.h"
#include "rooms/rooms_registrars.h"
#include "script/builtins/runtime_registrars.h"
#include "system/system_registrars.h"

#include <initializer_list>

namespace {

void Step(const char* label, void (*first)(), void (*second)() = nullptr, void (*third)() = nullptr) {
    // The label goes through "%s" so that a percent sign in it would print as text and not be read
    // as a format.
    DebugConsole->Output("%s", label);
    // The braced list is walked left to right, so registrars run in argument order. An omitted one
    // stays null and is passed over: "Buffers.." runs two, "Corvel.." three.
    for (void (*registrar)() : {first, second, third}) {
        if (registrar != nullptr) registrar();
    }
}

// Gives "Action.." something to call, so its label prints while no index is used up: the file
// built-ins follow straight on from the graphics ones.
void NoFamily() {}

} // namespace

void InitVTLFunctions() {
    Step("HighScore..", Highscore_Load);
    Step("Game..", RegisterGameFunctions);
    Step("Math..", RegisterMathFunctions);
    Step("Graphic..", RegisterGraphicsFunctions);
    Step("Action..", NoFamily);
    Step("File..", RegisterFileFunctions);
    Step("Resource..", RegisterResourceFunctions);
    Step("Interaction..", RegisterInteractionFunctions);
    Step("3D..", RegisterMatrixAndGPUFunctions);
    Step("Particle..", RegisterParticleFunctions);
    Step("Misc..", RegisterMiscFunctions);
    Step("Time..", RegisterTimeSourceFunctions);
    Step("DS..", RegisterDataStructureFunctions);
    Step("Sound..", RegisterAudioFunctions);
    Step("Physics..", RegisterPhysicsFunctions);
    Step("Gamepad..", RegisterGamepadFunctions);
    Step("Buffers..", RegisterBufferFunctions, RegisterVertexFunctions);
    Step("Networking..", RegisterNetworkFunctions);
    Step("Shaders..", RegisterShaderFunctions, RegisterVertexFormatFunctions);
    // One label covers three registrars, and their order counts as much as the order of the steps:
    // swapping two of them would renumber the built-ins of both.
    Step("Corvel..", RegisterCorvelFunctions, RegisterUWPStubs, RegisterLayerFunctions);
    Step("Multiplayer..", RegisterRollbackFunctions);
    DebugConsole->Output("Fini\n");
}
