#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class CVObjectBase;

// What the link sends a debugger in place of an array's or an object's address: a number it hands
// back to read the array (command 12) or the struct (command 8) again. A handle is looked up, never
// read back as an address: one the table does not know, or whose object the collector has freed,
// names nothing. The table keeps one handle per object, forgets an entry as soon as its object is
// found gone, and is emptied when the debugger leaves.
class DebugHandles {
public:
    // The object's handle, 0 for null; the first time an object is shown it is given the next one.
    uint64_t HandleOf(CVObjectBase* object);
    // The live object behind the handle, or null (an unknown handle, a freed object). With
    // `arrayWanted`, only an array answers; without it, anything but an array.
    CVObjectBase* Find(uint64_t handle, bool arrayWanted);
    void Clear();
    size_t Count() const { return m_byHandle.size(); }

private:
    // Drops every entry whose object the collector has freed; run when the table has doubled since
    // the last sweep, so that a long session shows the same objects without growing the table.
    void ForgetDead();

    std::unordered_map<uint64_t, CVObjectBase*> m_byHandle;
    std::unordered_map<CVObjectBase*, uint64_t> m_byObject;
    uint64_t m_next = 1;
    size_t m_sweepAt = 1024;
};
