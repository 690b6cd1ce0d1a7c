#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/run/run_state.h"
#include "game/frame/frame_tick.h"
#include "game/start/game_start.h"
#include "rollback/input_blocks.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_hooks.h"
#include "support/engine_variables.h"
#include "support/package_fixture.h"
#include "support/saved_floor_hooks.h"
#include "support/vm_fixture.h"

// tests/packages/rollback_state.kpk started in its room, with the rollback record, the consoles
// and the script records empty, no frame driver installed; all of it goes again at the end (a
// started game installs the rollback frame driver).
class RollbackPackage : public ::testing::Test {
protected:
    void SetUp() override {
        Rollback_ResetGlobals();
        Pacing.Driver = nullptr;
        m_package = std::make_unique<LoadedPackage>(ReadSource("tests/packages/rollback_state.kpk"));
        ASSERT_TRUE(m_package->Loaded()) << m_package->Errors();
        m_package->Prepare();
        g_Run.PendingRoom = ROOM_NONE;
        Run_GameStart();
        m_package->Fixture().Consoles().Take();
        g_records.clear();
    }
    void TearDown() override {
        Rollback_ResetGlobals();
        Pacing.Driver = nullptr;
        Run_SetCurrentFrame(0);
        Run_GameEnd();
        g_Run.PendingRoom = ROOM_NONE;
        m_package.reset();
        g_records.clear();
    }

    // What the output console said since the last call.
    std::string Said() { return m_package->Fixture().Consoles().Take(); }

    std::unique_ptr<LoadedPackage> m_package;
};

// The same with the engine's built-in variables registered first, so that the package's events
// read the rollback ones; the table outlives packages, so it goes again at the end.
class RollbackGamePackage : public RollbackPackage {
protected:
    void SetUp() override {
        EngineVariables_Register();
        RollbackPackage::SetUp();
    }
    void TearDown() override {
        RollbackPackage::TearDown();
        EngineVariables_Forget();
    }
};

// The same with frame pieces of the test's own in place of the game's (put back at the end), and a
// one-player session on a backend of the test's own.
class RollbackScriptedFrames : public RollbackGamePackage {
protected:
    explicit RollbackScriptedFrames(const RollbackFrameSteps* steps) : m_steps(steps) {}
    void SetUp() override {
        RollbackGamePackage::SetUp();
        m_hooks = std::make_unique<SavedFloorHooks>();
        RollbackHooks_SetFrameSteps(m_steps);
    }
    void TearDown() override {
        m_hooks.reset();
        Run_SetConfirmedFrame(-1);
        RollbackGamePackage::TearDown();
    }

    // A one-player session of the default inputs on `backend`, this machine player 0.
    template <typename BackendType>
    BackendType* StartOn(std::unique_ptr<BackendType> backend, bool running) {
        RollbackGlobals& globals = Rollback_Globals();
        Rollback_InstallDefaultInputs();
        Rollback_SizeInputBlocks(1);
        globals.numPlayers = 1;
        globals.localPlayerId = 0;
        globals.gameRunning = running ? 1 : 0;
        globals.session = std::make_unique<RollbackSession>();
        BackendType* made = backend.get();
        globals.session->backend = std::move(backend);
        return made;
    }

private:
    const RollbackFrameSteps* m_steps;
    std::unique_ptr<SavedFloorHooks> m_hooks;
};
