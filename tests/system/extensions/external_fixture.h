#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/run/game_settings.h"
#include "support/command_line_reset.h"
#include "support/package_fixture.h"
#include "support/temp_directory.h"
#include "system/extensions/extension_packages.h"

// A game folder of the test's own, the package path pointing into it, and the extensions' record
// empty before and after. Every folder is new, so a library copied into it is a library of its
// own to the loader, loaded and freed apart from any other test's.
class ExternalFixture : public testing::Test {
protected:
    void SetUp() override {
        ResetGamePaths();
        Extension_FreePackages();
        GameSettings_SetPackagePath(m_game.File("data.win").c_str());
    }
    void TearDown() override {
        Extension_FreePackages();
        ResetGamePaths();
    }

    // Copies a test library (by default the one of every call shape) into the game folder under `name`.
    void Install(const std::string& name, const std::string& built = "tests/external_test_library.so") const {
        const std::string library = BinaryPath(built);
        ASSERT_TRUE(std::filesystem::exists(library)) << library;
        std::filesystem::create_directories(std::filesystem::path(m_game.File(name)).parent_path());
        std::filesystem::copy_file(library, m_game.File(name), std::filesystem::copy_options::overwrite_existing);
    }
    std::string GamePath(const std::string& name) const { return m_game.File(name); }

    TempDirectory m_game;
};
