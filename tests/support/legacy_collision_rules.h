#pragma once

#include <cstdint>

#include "game/game_options.h"

// The game's legacy collision option, on or off, for the life of the guard; put back after.
class LegacyRules {
public:
    explicit LegacyRules(bool on) : m_saved(g_Options.flags) {
        if (on)
            g_Options.flags |= OPTION_LEGACY_COLLISION;
        else
            g_Options.flags &= ~OPTION_LEGACY_COLLISION;
    }
    ~LegacyRules() { g_Options.flags = m_saved; }
    LegacyRules(const LegacyRules&) = delete;
    LegacyRules& operator=(const LegacyRules&) = delete;

private:
    uint32_t m_saved;
};
