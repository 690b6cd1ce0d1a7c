#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/run/run_state.h"
#include "game/start/game_start.h"
#include "rollback/rollback_globals.h"
#include "support/engine_variables.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

// tests/packages/rollback_state.kpk started in its room, with the rollback record, the consoles
// and the script records empty; all of it goes again at the end.
class RollbackPackage : public ::testing::Test {
protected:
    void SetUp() override {
        Rollback_ResetGlobals();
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
