#pragma once

#include <cstdint>

class CInstance;

// A room's list of instances, linked through the instances' own room links, first to last.
struct RoomInstanceList {
    CInstance* first;
    CInstance* last;
    int32_t count;
};

// A live room: its active instances in ascending depth (instances of equal depth in the order
// they were placed) and its deactivated instances in the order of deactivation.
class CRoom {
public:
    CRoom() = default;
    // Lets every instance go, as `RemoveInstance` does (the instances themselves belong to the
    // collector).
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Places an instance made outside the room: a global root, the active list by depth, the id
    // map.
    void AddInstance(CInstance* instance);
    // Out of the id map and of the list that holds it (the inactive list while flag 0x80000 says
    // the instance is there; a deactivation still pending leaves it in the active list),
    // detached from its object's lists; with `dropRoot` it stops being a global root.
    void RemoveInstance(CInstance* instance, bool dropRoot);
    // Takes an instance out of the active list and places it again by its depth (its sort depth
    // becomes its depth).
    void PlaceAgainByDepth(CInstance* instance);
    // Moves an instance whose deactivated flag disagrees with the list holding it: a deactivated
    // one to the end of the inactive list (flag 0x80000 set, off its object's lists), an active
    // one back into the active list by depth (flag cleared, on its object's lists again).
    void ApplyActivation(CInstance* instance);

    RoomInstanceList m_active{};
    RoomInstanceList m_inactive{};
};

// The room the game is in; null before the first room starts and after the game ends.
extern CRoom* CurrentRoom;
