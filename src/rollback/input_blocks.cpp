/*
 * Packs this machine's keyboard, mouse and pad state into a block of bits, and turns the blocks
 * delivered for a step back into a struct of named values. Sizing comes first: it allocates the
 * buffers and records the player count and block size that the later steps rely on. For a step,
 * the frame buffer is filled, split into current and previous blocks per player, and then read by
 * the struct builder. Packing and unpacking walk the same definition list and advance by the same
 * widths, so the two loops must change together.
 */
#include "rollback/input_blocks.h"

#include <algorithm>
#include <cstring>

#include "rollback/core/bit_vector.h"
#include "rollback/rollback_globals.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"
#include "script/structs/struct_builders.h"
#include "system/input/gamepad_table.h"
#include "system/input/key_state.h"
#include "system/window/view_conversions.h"

namespace {

// A pad value scaled into its field, truncated; clamped so that a device reporting past its range
// cannot reach an undefined conversion.
uint32_t Quantise(float scaled, int32_t scale) {
    // Written as a negation so that NaN, for which > is false, also gives 0.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= static_cast<float>(scale)) return static_cast<uint32_t>(scale);
    return static_cast<uint32_t>(scaled);
}

// Window pixels to a room position; where no view converts the point the window position stands.
void MouseToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    *roomX = x;
    *roomY = y;
    Window_DeviceToRoom(x, y, roomX, roomY);
}

// The value of one field of this machine's block.
uint32_t DeviceField(int32_t code, InputSource source) {
    if (source == InputSource::Key) return IO_KeyDown(code) ? 1 : 0;
    CGamepad* pad = source == InputSource::PadButton || source == InputSource::PadTrigger || source == InputSource::PadAxis
                        ? GamePad_Get(0)
                        : nullptr;
    int32_t x = 0;
    int32_t y = 0;
    switch (source) {
    case InputSource::MouseButton:
        return IO_ButtonDown(code, 0) ? 1 : 0;
    case InputSource::PadButton:
        // Without a pad the button reads as up, so the field is still present and the fields after
        // it keep their positions.
        return pad != nullptr && GamePad_ButtonDown(*pad, GamePad_MapButtonConstant(0, code)) ? 1 : 0;
    case InputSource::PadTrigger:
        if (pad == nullptr) return 0;
        return Quantise(GamePad_ButtonValue(*pad, GamePad_MapButtonConstant(0, code)) * static_cast<float>(kTriggerScale),
                        kTriggerScale);
    case InputSource::PadAxis:
        if (pad == nullptr) return 0;
        // Shifts -1..1 onto 0..500: a centred axis gives (0 + 1) * 500 * 0.5 = 250, which the
        // struct builder turns back into 250 / 500 * 2 - 1 = 0.
        return Quantise((GamePad_AxisValue(*pad, GamePad_MapAxisConstant(0, code)) + 1.0f) * static_cast<float>(kAxisScale) * 0.5f,
                        kAxisScale);
    case InputSource::RoomX:
        MouseToRoom(IO_GetDeviceRawX(0), 0, &x, &y);
        // The cast keeps the bit pattern, so a negative coordinate survives its 32-bit field: -1
        // travels as 0xFFFFFFFF and is cast back to int32_t when read.
        return static_cast<uint32_t>(x);
    case InputSource::RoomY:
        MouseToRoom(0, IO_GetDeviceRawY(0), &x, &y);
        return static_cast<uint32_t>(y);
    case InputSource::WindowX:
        return static_cast<uint32_t>(IO_GetDeviceRawX(0));
    case InputSource::WindowY:
        return static_cast<uint32_t>(IO_GetDeviceRawY(0));
    case InputSource::Key:
        break;
    }
    return 0;
}

// Writes a member as step 3 of the build combines them: the first value that is not 0 stays.
void Combine(CVObjectBase* object, const std::string& name, float value) {
    RValue* slot = object->GetMemberByName(name.c_str());
    if (slot == nullptr) return;
    const uint32_t kind = RValue_Kind(slot);
    // Only an unset member or a number 0 may be replaced. With two keys under one label, the first
    // up and the second down, the member goes from 0 to 1; a later 0 cannot lower it again.
    if (kind != KIND_UNSET && !(kind == KIND_NUMBER && slot->real == 0.0)) return;
    RValue_SetReal(slot, static_cast<double>(value));
    slot->flags = kStructMemberAttributes;
}

// A mocked label read straight from this machine's devices, over whatever the block gave.
void WriteMock(CVObjectBase* object, const InputDefinition& mock) {
    const int32_t code = mock.code;
    CGamepad* pad = GamePad_Get(0);
    // The three members are written as booleans, where the block path stores the numbers 1 and 0,
    // and without Combine's test, so a 0 from the device also replaces a 1 from the block.
    auto edges = [&](bool down, bool pressed, bool released) {
        object->SetMemberBool(mock.label.c_str(), down, kStructMemberAttributes);
        object->SetMemberBool(mock.pressed.c_str(), pressed, kStructMemberAttributes);
        object->SetMemberBool(mock.released.c_str(), released, kStructMemberAttributes);
    };
    // Pad values are stored as the device gives them, not in the steps of 1/250 or 1/500 that a
    // block's field allows.
    auto number = [&](double value) { object->SetMemberReal(mock.label.c_str(), value, kStructMemberAttributes); };
    int32_t x = 0;
    int32_t y = 0;
    switch (mock.source) {
    case InputSource::MouseButton:
        return edges(IO_ButtonDown(code, 0), IO_ButtonPressed(code, 0), IO_ButtonReleased(code, 0));
    case InputSource::PadButton:
        // Without a pad nothing is written, and the members keep what the block gave.
        if (pad == nullptr) return;
        {
            const int32_t button = GamePad_MapButtonConstant(0, code);
            return edges(GamePad_ButtonDown(*pad, button), GamePad_ButtonPressed(*pad, button),
                         GamePad_ButtonReleased(*pad, button));
        }
    case InputSource::PadTrigger:
        if (pad != nullptr) number(GamePad_ButtonValue(*pad, GamePad_MapButtonConstant(0, code)));
        return;
    case InputSource::PadAxis:
        if (pad != nullptr) number(GamePad_AxisValue(*pad, GamePad_MapAxisConstant(0, code)));
        return;
    case InputSource::RoomX:
    case InputSource::RoomY:
        MouseToRoom(IO_GetDeviceRawX(0), IO_GetDeviceRawY(0), &x, &y);
        return number(mock.source == InputSource::RoomX ? x : y);
    case InputSource::WindowX:
        return number(IO_GetDeviceRawX(0));
    case InputSource::WindowY:
        return number(IO_GetDeviceRawY(0));
    case InputSource::Key:
        return edges(IO_KeyDown(code), IO_KeyPressed(code), IO_KeyReleased(code));
    }
}

} // namespace

void InputBuffer::Resize(int32_t newSize) {
    if (newSize < 0) newSize = 0;
    // An equal size keeps the old contents as well as the array, so a caller that needs zeros has
    // to clear the buffer itself.
    if (newSize == size) return;
    bytes.reset(newSize > 0 ? new uint8_t[static_cast<size_t>(newSize)]() : nullptr);
    size = newSize;
}

// Bits are numbered as the core's bit vector numbers them; a field runs most significant bit first.
uint32_t Rollback_ReadBits(const uint8_t* bytes, int32_t position, int32_t width) {
    uint32_t value = 0;
    int offset = position;
    // Relies on each read moving offset on by one bit. Bits 1, 0, 1 build up as 1, 2, 5.
    for (int32_t i = 0; i < width; ++i) value = (value << 1) | static_cast<uint32_t>(BitVector_ReadBit(bytes, &offset));
    return value;
}

void Rollback_WriteBits(uint8_t* bytes, int32_t position, int32_t width, uint32_t value) {
    int offset = position;
    for (int32_t i = 0; i < width; ++i) {
        // Takes the value from its top bit down: 5 in a width of 3 writes 1, 0, 1. Zero bits are
        // cleared explicitly, so the field may hold old data beforehand.
        if (((value >> (width - 1 - i)) & 1u) != 0)
            BitVector_SetBit(bytes, &offset);
        else
            BitVector_ClearBit(bytes, &offset);
    }
}

// Must run again after the input size or the player count changes, because splitting and reading
// use the count and size recorded here, not the current definitions.
void Rollback_SizeInputBlocks(int32_t playerCount) {
    InputBlocks& blocks = Rollback_Globals().blocks;
    const int32_t size = Rollback_GetInputSize();
    if (playerCount < 0) playerCount = 0;
    blocks.playerCount = playerCount;
    blocks.blockSize = size;
    // Clears after resizing because Resize leaves a buffer of unchanged size as it was; an empty
    // buffer has no array to clear.
    auto sized = [](InputBuffer& buffer, int32_t bytes) {
        buffer.Resize(bytes);
        if (buffer.size > 0) std::memset(buffer.data(), 0, static_cast<size_t>(buffer.size));
    };
    sized(blocks.localInput, size);
    for (std::vector<InputBuffer>* list : {&blocks.current, &blocks.previous}) {
        list->resize(static_cast<size_t>(playerCount));
        for (InputBuffer& buffer : *list) sized(buffer, size);
    }
    // The shared buffers hold the players back to back: two players with the twelve default inputs
    // need 2 * 2 = 4 bytes.
    sized(blocks.frameInputs, playerCount * size);
    sized(blocks.lastInputs, playerCount * size);
}

// The reference is to the shared local block, so its contents last only until the next collection
// or sizing.
const InputBuffer& Rollback_CollectLocalInput() {
    RollbackGlobals& globals = Rollback_Globals();
    InputBuffer& local = globals.blocks.localInput;
    if (local.size == 0) return local;
    // Needed because the one-bit path below only sets bits; without it a released key would stay
    // down.
    std::memset(local.data(), 0, static_cast<size_t>(local.size));
    // Definitions changed after the blocks were sized write only the fields that still fit.
    const int32_t limit = local.size * 8;
    int32_t position = 0;
    for (const InputDefinition& definition : globals.definitions.list) {
        const int32_t width = definition.width;
        // Stops at the first field that does not fit, even if a narrower one follows, as the
        // struct builder does. In a 2-byte block a 9-bit field at position 8 would end at 17, past
        // the limit of 16.
        if (position + width > limit) break;
        const uint32_t value = DeviceField(definition.code, definition.source);
        if (width == 1) {
            if (value != 0) {
                int offset = position;
                BitVector_SetBit(local.data(), &offset);
            }
        } else {
            Rollback_WriteBits(local.data(), position, width, value);
        }
        position += width;
    }
    return local;
}

InputBuffer& Rollback_GetFrameInputs() { return Rollback_Globals().blocks.frameInputs; }

InputBuffer& Rollback_GetLastInputs() { return Rollback_Globals().blocks.lastInputs; }

// Call once for each step. A second call on the same frame inputs would make previous equal to
// current, and all pressed and released edges would be lost.
void Rollback_SplitFrameInputs() {
    InputBlocks& blocks = Rollback_Globals().blocks;
    const int32_t size = blocks.blockSize;
    if (size <= 0) return;
    for (int32_t i = 0; i < blocks.playerCount; ++i) {
        const size_t at = static_cast<size_t>(i) * static_cast<size_t>(size);
        // Previous comes from lastInputs and not from the old current block, because lastInputs is
        // the copy saved with the state; after a state is restored the edges still compare against
        // the right step.
        std::memcpy(blocks.previous[static_cast<size_t>(i)].data(), blocks.lastInputs.data() + at, static_cast<size_t>(size));
        std::memcpy(blocks.current[static_cast<size_t>(i)].data(), blocks.frameInputs.data() + at, static_cast<size_t>(size));
    }
    // Has to come after the loop, which still reads the step before from lastInputs.
    std::memcpy(blocks.lastInputs.data(), blocks.frameInputs.data(), static_cast<size_t>(blocks.frameInputs.size));
}

void Rollback_BuildInputStruct(RValue* result, int32_t playerId, bool syncTest) {
    RollbackGlobals& globals = Rollback_Globals();
    // The struct is made before the player is checked, so the result holds a struct even when the
    // error below is raised.
    CVObjectBase* object = PlainStruct_New(result);
    const InputBlocks& blocks = globals.blocks;
    if (playerId < 0 || playerId >= blocks.playerCount)
        return ReportRuntimeError("Input player_id %d is out of range.", playerId);
    const InputBuffer& current = blocks.current[static_cast<size_t>(playerId)];
    const InputBuffer& previous = blocks.previous[static_cast<size_t>(playerId)];
    // The smaller of the two sizes, in bits, bounds the walk, since one-bit fields are read from
    // both blocks.
    const int32_t limit = std::min(current.size, previous.size) * 8;
    int32_t position = 0;
    for (const InputDefinition& definition : globals.definitions.list) {
        const int32_t width = definition.width;
        if (position + width > limit) break;
        switch (definition.source) {
        case InputSource::RoomX:
        case InputSource::RoomY:
        case InputSource::WindowX:
        case InputSource::WindowY:
            // The cast to int32_t restores the sign of a 32-bit room coordinate; a 14-bit window
            // field never reaches the sign bit and stays at 0 or above.
            Combine(object, definition.label,
                    static_cast<float>(static_cast<int32_t>(Rollback_ReadBits(current.data(), position, width))));
            break;
        case InputSource::PadTrigger:
            Combine(object, definition.label,
                    static_cast<float>(Rollback_ReadBits(current.data(), position, width)) / static_cast<float>(kTriggerScale));
            break;
        case InputSource::PadAxis:
            Combine(object, definition.label,
                    static_cast<float>(Rollback_ReadBits(current.data(), position, width)) / static_cast<float>(kAxisScale) *
                            2.0f -
                        1.0f);
            break;
        // One-bit inputs: keys, mouse buttons and pad buttons. Each block gets its own offset
        // because a read moves it.
        default: {
            int nowAt = position;
            int beforeAt = position;
            const bool now = BitVector_ReadBit(current.data(), &nowAt) != 0;
            const bool before = BitVector_ReadBit(previous.data(), &beforeAt) != 0;
            Combine(object, definition.label, now ? 1.0f : 0.0f);
            // An edge is a difference between the two blocks: up before and down now gives pressed
            // 1 and released 0. Each definition is combined separately, so with two keys under one
            // label both edges can be 1 in the same step.
            Combine(object, definition.pressed, now && !before ? 1.0f : 0.0f);
            Combine(object, definition.released, before && !now ? 1.0f : 0.0f);
            break;
        }
        }
        position += width;
    }
    if (!syncTest) return;
    // Looked up with find, since indexing the map would add an empty mock list for the player.
    const auto mocks = globals.definitions.mocks.find(playerId);
    if (mocks == globals.definitions.mocks.end()) return;
    for (const InputDefinition& mock : mocks->second) WriteMock(object, mock);
}
