#pragma once

#include <cstdint>
#include <vector>

class MemberOrders;

// Which array or struct a saved state's RefID named when the state was saved: its address and the
// collector cycle it was made in, which together tell it from a later object at the same address.
struct StateIdentity {
    const void* address;
    uint32_t birth;
};

// What a load may keep of what lives instead of making it again: the objects each RefID named
// when the state was saved (an array or a struct still in its slot, being that object and holding
// what the state holds, is kept as it is), and the members' orders the saves keep (a member's slot
// found without a lookup in its map). Either may be missing: the load then makes and looks up
// everything, as it does for a state from elsewhere.
struct StateReuse {
    const std::vector<StateIdentity>* identities = nullptr;
    MemberOrders* orders = nullptr;
};
