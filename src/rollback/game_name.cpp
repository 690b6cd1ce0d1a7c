/*
 * Picks the session name out of the start parameters; the prefix test looks at four characters
 * only, so "gamepad=x" gives "x", while a bare "game" is passed over.
 */
#include "rollback/game_name.h"

#include <cstring>

#include "foundation/run/game_settings.h"

std::string Rollback_GameName() {
    const GameSettings& settings = GameSettings_Get();
    for (int32_t i = 1; i < settings.parameterCount; ++i) {
        const char* parameter = settings.parameters[i];
        if (parameter == nullptr || std::strncmp(parameter, "game", 4) != 0) continue;
        const char* equals = std::strchr(parameter, '=');
        if (equals == nullptr) continue;
        return equals[1] != '\0' ? std::string(equals + 1) : std::string("debug");
    }
    return "debug";
}
