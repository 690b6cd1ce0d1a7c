/*
 * Takes input definitions through the full round trip: a script struct becomes a list of bit
 * fields, simulated devices are packed into a block, and the block is split and read back as a
 * struct. The cases sit in one table and share a single fixture, which offers helpers for
 * defining, driving the devices, stepping and reading. A case defines its inputs, sizes the
 * blocks, sets the devices, calls Step and then Read; sizing must follow the definition and come
 * before Step, since the block's length depends on the fields. Expected bits are worked out by a
 * separate reader, so a mistake shared by the engine's packing and unpacking would still show.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rollback/input_blocks.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "script/gc/object_base.h"
#include "script/gc/root_stack.h"
#include "script/script_fixture.h"
#include "script/structs/struct_builders.h"
#include "script/values/ref_array.h"
#include "support/async_events.h"
#include "support/console_capture.h"
#include "support/object_members.h"
#include "support/scripted_window.h"
#include "support/vm_fixture.h"
#include "system/input/gamepad_mapping.h"
#include "system/input/gamepad_table.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"

// The input blocks of a rollback game, from the definitions a script gives through this machine's
// devices into a block, and from the blocks a session delivers into the struct a script reads.

namespace {

constexpr int32_t kSpace = 32, kLeft = 37, kA = 65;
// The code decides the width of its field: 9 bits for the stick, 8 for the trigger, 32 for the
// room x, 14 for the window x and 1 for a key.
constexpr int32_t kLeftStickX = 32785, kLeftTrigger = 32775;
constexpr int32_t kRoomX = 40960, kWindowX = 40962;
// Pad 0's layout: the left stick's x is axis 0, the left trigger button 10.
constexpr int32_t kStickAxis = 0, kTriggerButton = 10;

// A member of a definition struct: a number, an array of numbers or a string.
struct Member {
    const char* label;
    std::vector<double> codes; // one number, or an array when `array` is set
    // Decides between a single number and an array, so one code can be given either way, and an
    // array with no codes stays an empty array.
    bool array = false;
    // When set, it wins over codes and array, and the member becomes a string.
    const char* text = nullptr;
};

// The helpers are public because the cases are lambdas outside the class that reach them through a
// reference.
class RollbackInputs : public testing::Test {
public:
    void SetUp() override {
        IO_Update();
        GamepadMappings_Reset();
        GamePad_Init();
        Rollback_ResetGlobals();
    }
    void TearDown() override {
        // Lets go of the structs made by Struct and Read before the rollback globals are reset and
        // the gamepads shut down.
        for (RValue& value : m_held) RValue_SetUndefined(&value);
        Rollback_ResetGlobals();
        GamePad_Shutdown();
        GamepadMappings_Reset();
        TakeAsyncEvents({});
    }

    // A definition struct with the members in the order given (the table's slot order decides the
    // layout), kept alive for the test.
    CVObjectBase* Struct(const std::vector<Member>& members) {
        // The slot in m_held is made first and the struct is created straight into it, so the
        // struct has an owner from the start. The address of the slot is used at once, because a
        // later emplace_back may move the elements.
        m_held.emplace_back();
        CVObjectBase* object = PlainStruct_New(&m_held.back());
        GCRootScope root(object);
        for (const Member& member : members) {
            if (member.text != nullptr) {
                object->SetMemberString(member.label, member.text, kStructMemberAttributes);
            } else if (!member.array) {
                // at() throws when a plain number member was given no code, where an index would
                // read past the end.
                object->SetMemberReal(member.label, member.codes.at(0), kStructMemberAttributes);
            } else {
                // The array is created at its final length as part of the struct, and the loop
                // then fills its items in place.
                RefDynamicArrayOfRValue* array = PlainStruct_AddArray(object, member.label, static_cast<int32_t>(member.codes.size()));
                for (size_t i = 0; i < member.codes.size(); ++i) RValue_SetReal(&array->m_items[i], member.codes[i]);
            }
        }
        return object;
    }
    std::string Define(const std::vector<Member>& members) {
        CVObjectBase* object = Struct(members);
        // Gives the text "(no error)" when nothing is raised, so success and failure are compared
        // in the same way.
        return RaisedMessage([&] { Rollback_DefineInputs(object); });
    }

    // Keys held from now on (the others released), published by one frame's update.
    void Hold(const std::vector<int32_t>& keys) {
        // Compares each key with its present state and sends an event only for a change. A key
        // that stays held gets no second key-down, and Hold({}) releases whatever is down.
        for (int32_t key = 1; key < 256; ++key) {
            const bool held = std::find(keys.begin(), keys.end(), key) != keys.end();
            if (held && !IO_KeyDown(key)) IO_OnKeyDown(key, false);
            if (!held && IO_KeyDown(key)) IO_OnKeyUp(key);
        }
        IO_Update();
    }
    // Pad 0 connected with the left stick's x and the left trigger at these values.
    void Pad(float stickX, float trigger) {
        CGamepad& pad = *GamePad_Get(0);
        pad.SetConnected(true);
        // Update takes complete arrays, so each button and axis not set here is reported at rest.
        // The pad must have more than ten buttons for the trigger's index to be valid.
        std::vector<float> buttons(static_cast<size_t>(pad.ButtonCount()), 0.0f);
        std::vector<float> axes(static_cast<size_t>(pad.AxisCount()), 0.0f);
        buttons[kTriggerButton] = trigger;
        axes[kStickAxis] = stickX;
        pad.Update(buttons.data(), axes.data());
    }
    void Mouse(int32_t x, int32_t y) {
        // The position goes both into the scripted window and into a move event, so the two
        // sources agree when IO_Update publishes it.
        ScriptedWindow::cursorX = x;
        ScriptedWindow::cursorY = y;
        IO_OnMouseMove(x, y);
        IO_Update();
    }

    // This machine's block delivered as every player's block of the next step, and split.
    std::vector<uint8_t> Step(int32_t players = 1) {
        const InputBuffer& local = Rollback_CollectLocalInput();
        // The frame's buffer holds the players' blocks back to back, player i starting at i *
        // local.size. Rollback_SizeInputBlocks must have been called for at least this many
        // players before the copy.
        InputBuffer& frame = Rollback_GetFrameInputs();
        for (int32_t i = 0; i < players; ++i)
            std::copy(local.data(), local.data() + local.size, frame.data() + i * local.size);
        Rollback_SplitFrameInputs();
        // Returns a copy, so a case can keep the bytes of one step while later steps refill the
        // local block.
        return {local.data(), local.data() + local.size};
    }
    // The struct of a player's inputs, as "label=value" texts of the members asked for.
    std::vector<std::string> Read(const std::vector<std::string>& labels, int32_t player = 0, bool syncTest = false) {
        m_held.emplace_back();
        // The reference holds only until m_held grows again, and nothing below adds to it.
        RValue& result = m_held.back();
        RValue_InitUndefined(&result);
        Rollback_BuildInputStruct(&result, player, syncTest);
        std::vector<std::string> texts;
        // The text carries the kind as well as the value, such as "number 1" or "bool 1", so a
        // wrong kind fails the comparison too.
        for (const std::string& label : labels) texts.push_back(label + "=" + Describe(ReadMember(result.obj, label.c_str())));
        return texts;
    }

private:
    ScriptedWindow m_window;
    ConsoleCapture m_consoles;
    std::vector<RValue> m_held;
};

// The bit position of the first definition of a code in the list.
int32_t PositionOf(int32_t code) {
    int32_t position = 0;
    for (const InputDefinition& definition : Rollback_Globals().definitions.list) {
        if (definition.code == code) return position;
        // Fields lie one after another with no gaps, so the widths of the definitions before a
        // code add up to its position. With an 8-bit trigger first and a key second, the key is at
        // bit 8. A code not in the list gives -1.
        position += Rollback_FieldWidth(definition.code);
    }
    return -1;
}

// A field's bits as the block lays them out, worked out without the engine's reader: bit b of the
// block is bit b % 8 of byte b / 8, and the field's most significant bit comes first.
uint32_t FieldByHand(const std::vector<uint8_t>& block, int32_t position, int32_t width) {
    uint32_t value = 0;
    for (int32_t i = 0; i < width; ++i) {
        const int32_t bit = position + i;
        // Doubling moves the earlier bits up, so the first bit read ends as the highest. For the
        // bytes 0xBE 0x00 and a width of 9 the bits come out as 0 1111 1010, which is 250.
        value = value * 2 + ((block[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1);
    }
    return value;
}

// Wraps the list in a call because the preprocessor does not treat braces as grouping: bare commas
// between them would split the arguments of EXPECT_EQ.
std::vector<std::string> Texts(std::initializer_list<std::string> texts) { return texts; }

struct Case {
    const char* name;
    // Returns void, so a failed ASSERT leaves only this case and the loop goes on to the next.
    std::function<void(RollbackInputs&)> run;
};

const Case kCases[] = {
    {"the defaults with only the space bar held pack to 0x80 0x00",
     [](RollbackInputs& c) {
         Rollback_InstallDefaultInputs();
         ASSERT_EQ(Rollback_GetInputSize(), 2);
         Rollback_SizeInputBlocks(1);
         c.Hold({kSpace});
         // 0x80 is bit 7 of byte 0, so the space bar's field is at bit 7 of the block. In the next
         // step 0x08 in byte 1 is bit 3, which gives 8 + 3 = 11.
         EXPECT_EQ(c.Step(), (std::vector<uint8_t>{0x80, 0x00}));
         c.Hold({39});
         EXPECT_EQ(c.Step(), (std::vector<uint8_t>{0x00, 0x08})) << "bit 11 is \"right\"";
     }},
    {"two keys under one label read as either, and each key's own edges show through the label",
     [](RollbackInputs& c) {
         ASSERT_EQ(c.Define({{"move", {kLeft, kA}, true}, {"jump", {kSpace}}}), "(no error)");
         // The list has an entry per code, not per label: two for "move" and one for "jump". Three
         // bits round up to one byte.
         ASSERT_EQ(Rollback_Globals().definitions.list.size(), 3u);
         EXPECT_EQ(Rollback_GetInputSize(), 1);
         Rollback_SizeInputBlocks(1);
         // Over the five steps the bits of A and left go 1 0, 1 1, 1 1, 0 1 and 0 0. Pressed
         // follows a rise of either bit and released a fall of either. Edges taken from the joined
         // value would miss the press of step two and the release of step four, as "move" stays 1
         // there.
         const std::vector<std::string> members = {"move", "move_pressed", "move_released", "jump"};
         c.Hold({kA});
         c.Step();
         EXPECT_EQ(c.Read(members), Texts({"move=number 1", "move_pressed=number 1", "move_released=number 0", "jump=number 0"}));
         c.Hold({kA, kLeft});
         c.Step();
         EXPECT_EQ(c.Read(members), Texts({"move=number 1", "move_pressed=number 1", "move_released=number 0", "jump=number 0"}))
             << "the second key's first frame";
         c.Hold({kA, kLeft});
         c.Step();
         EXPECT_EQ(c.Read(members), Texts({"move=number 1", "move_pressed=number 0", "move_released=number 0", "jump=number 0"}));
         c.Hold({kLeft});
         c.Step();
         EXPECT_EQ(c.Read(members), Texts({"move=number 1", "move_pressed=number 0", "move_released=number 1", "jump=number 0"}))
             << "one key let go while the other is held";
         c.Hold({});
         c.Step();
         EXPECT_EQ(c.Read(members), Texts({"move=number 0", "move_pressed=number 0", "move_released=number 1", "jump=number 0"}));
     }},
    {"a code twice, in one array or under two labels, is refused",
     [](RollbackInputs& c) {
         EXPECT_EQ(c.Define({{"fire", {kA, kA}, true}}), "Input definition contains constant 65 twice which is not allowed");
         EXPECT_EQ(c.Define({{"fire", {kA}}, {"shoot", {kA}}}), "Input definition contains constant 65 twice which is not allowed");
         // The first code was added before its repeat was met, so one entry, and the byte it
         // needs, remain after the refusal.
         EXPECT_EQ(Rollback_Globals().definitions.list.size(), 1u) << "the list keeps what came before the error";
         EXPECT_EQ(Rollback_GetInputSize(), 1);
     }},
    {"an axis at -1, 0 and 1 is sent as 0, 250 and 500 and read back",
     [](RollbackInputs& c) {
         ASSERT_EQ(c.Define({{"steer", {kLeftStickX}}}), "(no error)");
         EXPECT_EQ(Rollback_GetInputSize(), 2);
         Rollback_SizeInputBlocks(1);
         const struct {
             float axis;
             uint32_t sent;
             // The rows fit (axis + 1) * 250 on the way out and sent / 250 - 1 on the way back.
             // The largest value, 500, needs nine bits, hence the two bytes.
             const char* read;
         } axes[] = {{-1.0f, 0, "steer=number -1"}, {0.0f, 250, "steer=number 0"}, {1.0f, 500, "steer=number 1"}};
         for (const auto& axis : axes) {
             c.Pad(axis.axis, 0.0f);
             const std::vector<uint8_t> block = c.Step();
             EXPECT_EQ(FieldByHand(block, 0, 9), axis.sent) << axis.axis;
             EXPECT_EQ(c.Read({"steer"}), Texts({axis.read}));
         }
         // 250 in nine bits is 0 1111 1010, laid from bit 0 of byte 0 up: 1011 1110, then 0.
         c.Pad(0.0f, 0.0f);
         EXPECT_EQ(c.Step(), (std::vector<uint8_t>{0xBE, 0x00}));
         // 500 is 1 1111 0100: bits 0 to 7 of byte 0 read 1111 1010 from bit 0 up (0x5F), then 0.
         c.Pad(1.0f, 0.0f);
         EXPECT_EQ(c.Step(), (std::vector<uint8_t>{0x5F, 0x00}));
     }},
    {"a trigger at 0.5 is sent as 125 and read back as 0.5",
     [](RollbackInputs& c) {
         ASSERT_EQ(c.Define({{"throttle", {kLeftTrigger}}}), "(no error)");
         // Unlike the stick, a trigger has no negative half: 0.5 * 250 is 125 and a full pull,
         // 250, still fits in eight bits.
         Rollback_SizeInputBlocks(1);
         c.Pad(0.0f, 0.5f);
         // 125 is 0111 1101, most significant bit at bit 0 of the byte.
         EXPECT_EQ(c.Step(), (std::vector<uint8_t>{0xBE}));
         EXPECT_EQ(c.Read({"throttle"}), Texts({"throttle=number 0.5"}));
     }},
    {"without a pad the pad fields are sent as zeros and keep their places",
     [](RollbackInputs& c) {
         GamePad_Shutdown();
         ASSERT_EQ(c.Define({{"throttle", {kLeftTrigger}}, {"jump", {kSpace}}}), "(no error)");
         Rollback_SizeInputBlocks(1);
         c.Hold({kSpace});
         const std::vector<uint8_t> block = c.Step();
         // The positions are looked up, not written as constants, because the struct's slot order
         // decides which of the two fields comes first.
         EXPECT_EQ(FieldByHand(block, PositionOf(kLeftTrigger), 8), 0u);
         EXPECT_EQ(FieldByHand(block, PositionOf(kSpace), 1), 1u);
         EXPECT_EQ(c.Read({"jump"}), Texts({"jump=number 1"}));
         // The cases share one SetUp, so the gamepads are started again here for whatever runs
         // after this one.
         GamePad_Init();
     }},
    {"a window mouse x of 16384 or more is sent modulo 16384",
     [](RollbackInputs& c) {
         ASSERT_EQ(c.Define({{"px", {kWindowX}}}), "(no error)");
         Rollback_SizeInputBlocks(1);
         c.Mouse(16384 + 77, 5);
         // Makes sure the device itself reports the full 16461, so the 77 below can only come from
         // the 14-bit field, which keeps the remainder after 16384.
         ASSERT_EQ(IO_GetDeviceRawX(0), 16384 + 77);
         const std::vector<uint8_t> block = c.Step();
         EXPECT_EQ(FieldByHand(block, 0, 14), 77u);
         EXPECT_EQ(c.Read({"px"}), Texts({"px=number 77"}));
     }},
    {"a negative room x round-trips",
     [](RollbackInputs& c) {
         ASSERT_EQ(c.Define({{"mx", {kRoomX}}}), "(no error)");
         EXPECT_EQ(Rollback_GetInputSize(), 4);
         Rollback_SizeInputBlocks(1);
         c.Mouse(-37, 5);
         ASSERT_EQ(IO_GetMouseRoomX(0), -37);
         const std::vector<uint8_t> block = c.Step();
         // The field holds the 32-bit two's complement, 4294967259 for -37, and reading it as
         // signed gives -37 again.
         EXPECT_EQ(FieldByHand(block, 0, 32), static_cast<uint32_t>(-37));
         EXPECT_EQ(c.Read({"mx"}), Texts({"mx=number -37"}));
     }},
    {"a key held two steps, then released",
     [](RollbackInputs& c) {
         ASSERT_EQ(c.Define({{"jump", {kSpace}}}), "(no error)");
         Rollback_SizeInputBlocks(1);
         const std::vector<std::string> members = {"jump", "jump_pressed", "jump_released"};
         c.Hold({kSpace});
         c.Step();
         c.Hold({kSpace});
         c.Step();
         // The key was down in the step before as well, so there is no press edge even though the
         // key still reads 1.
         EXPECT_EQ(c.Read(members), Texts({"jump=number 1", "jump_pressed=number 0", "jump_released=number 0"}));
         c.Hold({});
         c.Step();
         EXPECT_EQ(c.Read(members), Texts({"jump=number 0", "jump_pressed=number 0", "jump_released=number 1"}));
     }},
    {"a string member is refused by its label",
     [](RollbackInputs& c) {
         EXPECT_EQ(c.Define({{"fire", {}, false, "space"}}), "Input definition with label fire is not a real value or array of reals");
         EXPECT_EQ(c.Define({{"fire", {}, true}}), "(no error)") << "an empty array adds nothing";
         EXPECT_EQ(Rollback_GetInputSize(), 0);
     }},
    {"player 2 of two is out of range",
     [](RollbackInputs& c) {
         Rollback_InstallDefaultInputs();
         Rollback_SizeInputBlocks(2);
         c.Step(2);
         // No labels are asked for, as only the raised message matters. With two players the valid
         // ids are 0 and 1, so the checks take the first id past each end and then the last valid
         // one.
         EXPECT_EQ(RaisedMessage([&] { c.Read({}, 2); }), "Input player_id 2 is out of range.");
         EXPECT_EQ(RaisedMessage([&] { c.Read({}, -1); }), "Input player_id -1 is out of range.");
         EXPECT_EQ(RaisedMessage([&] { c.Read({}, 1); }), "(no error)");
     }},
    {"a sync test reads player 1's mocked labels from this machine's devices",
     [](RollbackInputs& c) {
         ASSERT_EQ(c.Define({{"jump", {kSpace}}, {"fire", {kA}}}), "(no error)");
         CVObjectBase* mock = c.Struct({{"fire", {kA}}});
         ASSERT_EQ(RaisedMessage([&] { Rollback_DefineMockInputs(1, mock); }), "(no error)");
         Rollback_SizeInputBlocks(2);
         // The blocks are delivered before the A key goes down, so both players' delivered bits
         // are 0. A 1 for "fire" can then come only from the devices.
         c.Step(2);
         c.Hold({kA});
         const std::vector<std::string> members = {"jump", "fire", "fire_pressed", "fire_released"};
         // The kind shows the source: mocked labels read as bool, while "jump", which has no mock,
         // is still a number from the delivered block.
         EXPECT_EQ(c.Read(members, 1, true), Texts({"jump=number 0", "fire=bool 1", "fire_pressed=bool 1", "fire_released=bool 0"}));
         EXPECT_EQ(c.Read(members, 0, true), Texts({"jump=number 0", "fire=number 0", "fire_pressed=number 0", "fire_released=number 0"}))
             << "only the mocked player";
         EXPECT_EQ(c.Read(members, 1, false)[1], "fire=number 0") << "only in a sync test";
     }},
    {"a definition past 240 bits is refused before it is added",
     [](RollbackInputs& c) {
         // Two 32-bit fields, then codes above 255, which read as keys never held but take a bit
         // each: 176 of them fill the 240 bits.
         std::vector<double> wide = {40960, 40961};
         // Codes 1000 to 1175 give 176 one-bit fields. They are all different, since a repeated
         // code would be refused first.
         for (int32_t key = 1000; key < 1176; ++key) wide.push_back(key);
         EXPECT_EQ(c.Define({{"wide", wide, true}}), "(no error)");
         EXPECT_EQ(Rollback_GetInputSize(), 30) << "64 + 176 bits fit exactly";
         wide.push_back(1176);
         // The message names the bit limit and not a repeated 40960, which shows that a new
         // definition starts from an empty list. The 178 fields that fit stay in it.
         EXPECT_EQ(c.Define({{"wide", wide, true}}), "Input definition needs 241 bits, more than the 240 a rollback input can carry");
         EXPECT_EQ(Rollback_Globals().definitions.list.size(), wide.size() - 1);
         EXPECT_EQ(Rollback_GetInputSize(), 30);
         Rollback_SizeInputBlocks(1);
         EXPECT_EQ(c.Step().size(), 30u);
     }},
};

TEST_F(RollbackInputs, EachCaseBuildsItsDefinitionsDevicesAndBlocks) {
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        // Definitions and held keys outlive a case because the fixture is shared, so both are
        // cleared before the next one starts.
        Rollback_ResetGlobals();
        Hold({});
        test.run(*this);
    }
}

} // namespace
