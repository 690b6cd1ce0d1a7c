/*
 * Keeps a table of on-screen rectangles and turns pointers held inside them into published key and
 * button flags. Each update builds a mask of the keys held now and compares it with the mask kept
 * from the previous update to tell press, hold and release apart. The same table can be written to
 * a buffer and restored from it; the held mask is not part of that block.
 */
#include "system/input/virtual_keys.h"

#include <cstring>
#include <initializer_list>

#include "data/buffer/buffer.h"
#include "foundation/memory/memory_manager.h"
#include "system/input/input_state.h"
#include "system/window/gui_transform.h"

namespace {

constexpr int32_t kSaveMagic = 852;
constexpr int32_t kHeldEntries = 32;

VirtualKeyTable& Table() { return Input().virtualKeys; }

// Handles are index + 1, so handle 1 is entries[0]. One outside the table gives null, which makes
// the delete, hide and show calls do nothing.
VirtualKey* Entry(int32_t handle) { return IO_IsVirtualKeyHandle(handle) ? &Table().entries[handle - 1] : nullptr; }

void WindowToGui(int32_t x, int32_t y, int32_t* gx, int32_t* gy) {
    float fx = 0;
    float fy = 0;
    Window_ToGuiPoint(static_cast<float>(x), static_cast<float>(y), &fx, &fy);
    *gx = static_cast<int32_t>(fx);
    *gy = static_cast<int32_t>(fy);
}

// Sets but never clears, so flags already published by the real keyboard or mouse survive.
void SetFlag(uint8_t* flags, int32_t at) { flags[at] = 1; }

void WriteKeyS32(IBuffer* buffer, int32_t value) { buffer->Write(BUFFER_S32, BufferValue_FromInteger(BUFFER_S32, value)); }
void WriteS16(IBuffer* buffer, int32_t value) { buffer->Write(BUFFER_S16, BufferValue_FromInteger(BUFFER_S16, value)); }

int32_t ReadValueInt(const RValue& value) {
    switch (RValue_Kind(&value)) {
    case KIND_INT32: return value.i32;
    case KIND_INT64: return static_cast<int32_t>(value.i64);
    default: return static_cast<int32_t>(value.real); // a read past the end gives -3
    }
}

} // namespace

void IO_AllocVirtualKeys() {
    // Frees an earlier table first, so a repeated call does not leak it.
    IO_FreeVirtualKeys();
    auto* entries = static_cast<VirtualKey*>(MEMORY_ALLOC_ZERO(sizeof(VirtualKey) * kVirtualKeyEntries));
    if (entries == nullptr) return;
    for (int32_t i = 0; i < kVirtualKeyEntries; ++i) entries[i].index = static_cast<int16_t>(i);
    Table().entries = entries;
    Table().count = kVirtualKeyEntries;
    Table().heldMask = 0;
}

void IO_FreeVirtualKeys() {
    MemoryManager_Free(Table().entries);
    Table() = VirtualKeyTable{};
}

int32_t IO_AddVirtualKey(int32_t x, int32_t y, int32_t width, int32_t height, int32_t keyCode) {
    VirtualKeyTable& table = Table();
    for (int32_t i = 0; i < table.count; ++i) {
        VirtualKey& key = table.entries[i];
        if (key.flags != 0) continue;
        key.left = x;
        key.top = y;
        key.width = width;
        key.height = height;
        // The right and bottom edges are exclusive: x 10 with width 20 gives right 30 and covers
        // columns 10 to 29.
        key.right = x + width;
        key.bottom = y + height;
        key.keyCode = keyCode;
        key.flags = VIRTUAL_KEY_IN_USE;
        key.reserved[0] = key.reserved[1] = 0;
        key.mouseButton = 0;
        return key.index + 1;
    }
    return -1;
}

int32_t IO_CountVisibleVirtualKeys() {
    int32_t visible = 0;
    for (int32_t i = 0; i < Table().count; ++i)
        if ((Table().entries[i].flags & VIRTUAL_KEY_VISIBLE) != 0) ++visible;
    return visible;
}

bool IO_IsVirtualKeyHandle(int32_t handle) {
    return Table().entries != nullptr && handle - 1 >= 0 && handle - 1 < Table().count;
}

void IO_DeleteVirtualKey(int32_t handle) {
    if (VirtualKey* key = Entry(handle)) key->flags = 0;
}
void IO_HideVirtualKey(int32_t handle) {
    // The in-use bit stays set, so a hidden key still responds to pointers.
    if (VirtualKey* key = Entry(handle)) key->flags &= static_cast<uint16_t>(~VIRTUAL_KEY_VISIBLE);
}
void IO_ShowVirtualKey(int32_t handle) {
    if (VirtualKey* key = Entry(handle)) key->flags |= VIRTUAL_KEY_VISIBLE;
}

void IO_ClearVirtualKeys() {
    for (int32_t i = 0; i < Table().count; ++i) Table().entries[i].flags = 0;
}

void IO_UpdateVirtualKeys() {
    VirtualKeyTable& table = Table();
    if (table.entries == nullptr) return;
    uint32_t held = 0;
    for (PointerRecord& pointer : PreviousPointers().records) {
        // The held value 0x80000003 has its sign bit set, so a held pointer reads as negative.
        if (pointer.state >= 0) continue;
        int32_t gx = 0;
        int32_t gy = 0;
        WindowToGui(pointer.x, pointer.y, &gx, &gy);
        // The mask has 32 bits, and shifting 1u by 32 or more would be undefined.
        for (int32_t i = 0; i < table.count && i < kHeldEntries; ++i) {
            const VirtualKey& key = table.entries[i];
            if ((key.flags & VIRTUAL_KEY_IN_USE) != 0 && key.left <= gx && gx < key.right && key.top <= gy &&
                gy < key.bottom)
                held |= 1u << i;
        }
        // Uses up the hold: unless IO_CopyPointerBlock refreshes the block before the next update,
        // that update sees the key as let go.
        pointer.state = 0;
    }
    // A set bit marks a key whose hold began or ended since the last update. With an old mask of
    // binary 011 and a new one of 110, changed is 101: key 0 is released, key 1 stays down and key
    // 2 is pressed.
    uint32_t changed = held ^ table.heldMask;
    PublishedKeyState& p = InputSnapshot_Get().keys;
    for (int32_t i = 0; i < table.count && i < kHeldEntries; ++i) {
        const VirtualKey& key = table.entries[i];
        if ((key.flags & VIRTUAL_KEY_IN_USE) == 0) continue;
        bool isHeld = (held >> i & 1u) != 0;
        bool isChanged = (changed >> i & 1u) != 0;
        uint8_t* pressed = nullptr;
        uint8_t* down = nullptr;
        uint8_t* released = nullptr;
        int32_t at = 0;
        if (key.keyCode >= 1 && key.keyCode <= 255) {
            pressed = p.keyPressed;
            down = p.keyDown;
            released = p.keyReleased;
            at = key.keyCode;
        } else if (key.keyCode == 0 && key.mouseButton >= 1 && key.mouseButton <= kMouseButtons) {
            pressed = p.buttonPressed;
            down = p.buttonDown;
            released = p.buttonReleased;
            // Device 0 owns the first five button slots, so button 1 is slot 0. IO_AddVirtualKey
            // sets mouseButton to 0, so a key added with code 0 sets no flags until it is given a
            // button.
            at = key.mouseButton - 1;
        } else {
            continue;
        }
        if (isHeld && isChanged) SetFlag(pressed, at);
        if (isHeld && !isChanged) SetFlag(down, at);
        if (!isHeld && isChanged) SetFlag(released, at);
    }
    table.heldMask = held;
}

void IO_WriteSaveState(IBuffer* buffer) {
    const VirtualKeyTable& table = Table();
    WriteKeyS32(buffer, kSaveMagic);
    WriteKeyS32(buffer, table.count);
    for (int32_t i = 0; i < table.count; ++i) {
        const VirtualKey& key = table.entries[i];
        // Each entry is two s16 values and then ten s32 values. IO_ReadSaveState reads them back
        // in this same order, so the two lists must change together.
        WriteS16(buffer, key.flags);
        WriteS16(buffer, key.index);
        for (int32_t value : {key.left, key.top, key.right, key.bottom, key.width, key.height, key.reserved[0],
                              key.reserved[1], key.keyCode, key.mouseButton})
            WriteKeyS32(buffer, value);
    }
}

bool IO_ReadSaveState(IBuffer* buffer) {
    // A block cut short changes nothing: every read is checked before the table is touched.
    bool whole = true;
    auto read = [&](int32_t type) {
        RValue value{};
        // After one failed read, whole stays false and later reads yield 0, so one check after a
        // group of reads is enough.
        if (buffer->Read(type, &value) != 0) whole = false;
        return whole ? ReadValueInt(value) : 0;
    };
    if (read(BUFFER_S32) != kSaveMagic || !whole) return false;
    int32_t count = read(BUFFER_S32);
    VirtualKeyTable& table = Table();
    if (!whole || count < 0 || count > kVirtualKeyEntries) return false;
    // Without a table (no input yet) only an empty block fits.
    if (table.entries == nullptr) return count == 0;
    VirtualKey restored[kVirtualKeyEntries];
    // Starting from the live table keeps entries at or above the saved count as they are when the
    // copy goes back.
    std::memcpy(restored, table.entries, sizeof restored);
    for (int32_t i = 0; i < count && whole; ++i) {
        VirtualKey& key = restored[i];
        key.flags = static_cast<uint16_t>(read(BUFFER_S16));
        key.index = static_cast<int16_t>(read(BUFFER_S16));
        for (int32_t* field : {&key.left, &key.top, &key.right, &key.bottom, &key.width, &key.height,
                               &key.reserved[0], &key.reserved[1], &key.keyCode, &key.mouseButton})
            *field = read(BUFFER_S32);
    }
    if (!whole) return false;
    std::memcpy(table.entries, restored, sizeof restored);
    // The saved count replaces the table's own, so later loops and handle checks stop there.
    table.count = count;
    return true;
}
