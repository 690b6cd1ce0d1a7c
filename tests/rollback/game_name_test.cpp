/*
 * Runs a table of command lines through the process-wide game settings and checks which name
 * Rollback_GameName reads from each, with "debug" as the result when no parameter gives one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/run/game_settings.h"
#include "rollback/game_name.h"

namespace {

// The command line of each case (the program first), then the process's own put back.
TEST(RollbackGameName, TheFirstGameParameterWithAValueNamesTheGame) {
    const GameSettings& settings = GameSettings_Get();
    // Copied as strings before the first clear, so the restore does not depend on text the
    // settings may drop.
    std::vector<std::string> kept;
    for (int32_t i = 0; i < settings.parameterCount; ++i) kept.emplace_back(settings.parameters[i]);
    struct Case {
        std::vector<const char*> parameters;
        const char* expected;
    };
    // The first entry is skipped even as "game=program"; "gamemode=x" counts because only the
    // start has to match, and "a=b" shows the value begins after the first equals sign.
    const Case cases[] = {
        {{}, "debug"},
        {{"kestle"}, "debug"},
        {{"kestle", "game=arena"}, "arena"},
        {{"kestle", "game="}, "debug"},
        {{"kestle", "gamemode=x"}, "x"},
        {{"kestle", "game", "game=later"}, "later"},
        {{"kestle", "game=first", "game=second"}, "first"},
        {{"game=program"}, "debug"},
        {{"kestle", "-game", "data.win", "game=a=b"}, "a=b"},
    };
    for (const Case& c : cases) {
        GameSettings_ClearParameters();
        for (const char* parameter : c.parameters) GameSettings_AddParameter(parameter);
        std::string shown;
        for (const char* parameter : c.parameters) shown += std::string(parameter) + " ";
        // EXPECT lets a failed case carry on to the restore below.
        EXPECT_EQ(Rollback_GameName(), c.expected) << shown;
    }
    GameSettings_ClearParameters();
    for (const std::string& parameter : kept) GameSettings_AddParameter(parameter.c_str());
}

} // namespace
