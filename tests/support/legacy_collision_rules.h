#pragma once

#include "objects/collision/bounding_box.h"

// The game's legacy collision rules, on or off, for the life of the guard; put back after.
class LegacyRules {
public:
    explicit LegacyRules(bool on) : m_saved(Collision_LegacyMode()) { Collision_SetLegacyMode(on); }
    ~LegacyRules() { Collision_SetLegacyMode(m_saved); }
    LegacyRules(const LegacyRules&) = delete;
    LegacyRules& operator=(const LegacyRules&) = delete;

private:
    bool m_saved;
};
