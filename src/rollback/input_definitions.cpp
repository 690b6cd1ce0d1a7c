/*
 * Turns script structs into the ordered list of inputs behind a block, and keeps the block's byte
 * size beside it. A code's range decides its source, and the source decides its width; the results
 * are stored in each definition. A script's list, the mock lists and the built-in defaults all end
 * in the shared rollback definitions. Changing the list does not touch the blocks, so they have to
 * be sized afterwards.
 */
#include "rollback/input_definitions.h"

#include <unordered_set>

#include "foundation/text/console.h"
#include "rollback/rollback_globals.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_array.h"
#include "script/values/value_converters.h"

namespace {

// Each width is the bit length of the largest value sent: 250 fits in 8 bits (up to 255), 500 in 9
// (up to 511) and 16000 in 14 (up to 16383).
constexpr int32_t kTriggerWidth = Rollback_BitLength(kTriggerScale);
constexpr int32_t kAxisWidth = Rollback_BitLength(kAxisScale);
constexpr int32_t kWindowWidth = Rollback_BitLength(kWindowRange);
// Stops the build when a changed scale would alter a field's width, and with it the layout of the
// blocks.
static_assert(kTriggerWidth == 8 && kAxisWidth == 9 && kWindowWidth == 14, "the block's field widths");

struct DefaultInput {
    const char* label;
    int32_t code;
};
// The order here is the bit order: "w" is bit 0 of the block and "right" bit 11.
constexpr DefaultInput kDefaultInputs[] = {
    {"w", 87},     {"a", 65},  {"s", 83},    {"d", 68},    {"z", 90},    {"x", 88},
    {"c", 67},     {"space", 32}, {"up", 38}, {"left", 37}, {"down", 40}, {"right", 39},
};

// Numbers in every spelling a script value has for one; anything else is not an input code.
bool IsNumber(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        return true;
    default:
        return false;
    }
}

int32_t CodeOf(const RValue* value) { return TruncateToInt32(RValue_ToReal(value)); }

// The struct's members in the slot order of its member table, unset slots skipped. The walk only
// reads values, so the table cannot move under it. A visit answers false once it has raised an
// error (which returns while errors are captured), and the walk ends there.
template <typename Visit>
void ForEachMember(CVObjectBase* definition, Visit visit) {
    for (const auto& entry : *definition->m_propertyMap) {
        if (RValue_Kind(entry.value) == KIND_UNSET) continue;
        // A slot whose name is not found is visited with an empty label, so visitors never get a
        // null pointer to build strings from.
        const char* name = Variable_FindName(entry.key);
        if (!visit(name != nullptr ? name : "", entry.value)) return;
    }
}

// Answers false so that a visitor can report the error and end the walk in one return.
bool Refuse(const char* label) {
    ReportRuntimeError("Input definition with label %s is not a real value or array of reals", label);
    return false;
}

int32_t TotalBits(const std::vector<InputDefinition>& list) {
    int32_t bits = 0;
    for (const InputDefinition& definition : list) bits += definition.width;
    return bits;
}

} // namespace

// The initialisers follow the field order of InputDefinition and must move with it. The label must
// not be null, as strings are built from it: "fire" gives "fire_pressed" and "fire_released".
InputDefinition MakeInputDefinition(const char* label, int32_t code) {
    return {label, code, Rollback_InputSource(code), Rollback_FieldWidth(code), std::string(label) + "_pressed",
            std::string(label) + "_released"};
}

InputSource Rollback_InputSource(int32_t code) {
    if (code >= 1 && code <= 5) return InputSource::MouseButton;
    // Tested before the button range, which contains both codes; the other way round the triggers
    // would become one-bit buttons.
    if (code == 32775 || code == 32776) return InputSource::PadTrigger;
    if (code >= 32769 && code <= 32784) return InputSource::PadButton;
    if (code >= 32785 && code <= 32788) return InputSource::PadAxis;
    switch (code) {
    case 40960:
        return InputSource::RoomX;
    case 40961:
        return InputSource::RoomY;
    case 40962:
        return InputSource::WindowX;
    case 40963:
        return InputSource::WindowY;
    default:
        // Whatever no range claims counts as a key, 0 and negative codes included.
        return InputSource::Key;
    }
}

int32_t Rollback_FieldWidth(int32_t code) {
    switch (Rollback_InputSource(code)) {
    case InputSource::PadTrigger:
        return kTriggerWidth;
    case InputSource::PadAxis:
        return kAxisWidth;
    case InputSource::RoomX:
    case InputSource::RoomY:
        // A room position can be negative or far outside the window, so the whole int32_t travels.
        return 32;
    case InputSource::WindowX:
    case InputSource::WindowY:
        return kWindowWidth;
    default:
        return 1;
    }
}

void Rollback_DefineInputs(CVObjectBase* definition) {
    InputDefinitions& inputs = Rollback_Globals().definitions;
    // Checked before the list is cleared, so an empty definition leaves the earlier one in force.
    if (definition == nullptr || definition->m_propertyMap == nullptr) return ReportRuntimeError("Empty input definition");
    inputs.list.clear();
    inputs.inputSize = 0;
    int32_t totalBits = 0;
    // Shared by all members of this call, so a code is refused under a second label as well as
    // twice in one array.
    std::unordered_set<int32_t> seen;
    // The size is kept in step with the list at every addition, so an error a script catches
    // leaves a size that still covers every field the collection will write.
    auto add = [&](const char* label, int32_t code) {
        if (!seen.insert(code).second) {
            ReportRuntimeError("Input definition contains constant %d twice which is not allowed", code);
            return false;
        }
        const int32_t needed = totalBits + Rollback_FieldWidth(code);
        // Exactly 240 bits still pass. The total is only taken over after this test, so a refused
        // code does not count towards it.
        if (needed > kRollbackMaxInputBits) {
            ReportRuntimeError("Input definition needs %d bits, more than the 240 a rollback input can carry", needed);
            return false;
        }
        totalBits = needed;
        OutputConsole->Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label, code, totalBits);
        inputs.list.push_back(MakeInputDefinition(label, code));
        // Rounds up to whole bytes: 8 bits give 15 / 8 = 1, and 12 bits give 19 / 8 = 2.
        inputs.inputSize = (totalBits + 7) / 8;
        return true;
    };
    ForEachMember(definition, [&](const char* label, const RValue* value) {
        if (IsNumber(value)) return add(label, CodeOf(value));
        if (RValue_Kind(value) != KIND_ARRAY || value->arr == nullptr) return Refuse(label);
        const RefDynamicArrayOfRValue* array = value->arr;
        // An empty array adds nothing and raises no error. A bad element ends the whole walk, but
        // the elements before it stay in the list.
        for (int32_t i = 0; i < array->m_length; ++i) {
            if (!IsNumber(&array->m_items[i])) return Refuse(label);
            if (!add(label, CodeOf(&array->m_items[i]))) return false;
        }
        return true;
    });
    inputs.inputSize = (TotalBits(inputs.list) + 7) / 8;
}

void Rollback_DefineMockInputs(int32_t playerId, CVObjectBase* definition) {
    if (definition == nullptr || definition->m_propertyMap == nullptr)
        return ReportRuntimeError("Empty mock input definition for player_id %d", playerId);
    // Collected apart from the player's present mocks, which stay untouched until the whole struct
    // has been accepted.
    std::vector<InputDefinition> list;
    bool whole = true;
    ForEachMember(definition, [&](const char* label, const RValue* value) {
        if (!IsNumber(value)) {
            ReportRuntimeError("Mock definition contains non-real value");
            // Records the failure and, being false, also ends the walk.
            return whole = false;
        }
        const int32_t code = CodeOf(value);
        OutputConsole->Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", label, code,
                              playerId);
        list.push_back(MakeInputDefinition(label, code));
        return true;
    });
    // A definition that failed part-way replaces nothing.
    if (whole) Rollback_Globals().definitions.mocks[playerId] = std::move(list);
}

// Replaces the list but leaves the mocks alone; the twelve one-bit inputs make a 2-byte block.
void Rollback_InstallDefaultInputs() {
    InputDefinitions& inputs = Rollback_Globals().definitions;
    inputs.list.clear();
    for (const DefaultInput& input : kDefaultInputs) inputs.list.push_back(MakeInputDefinition(input.label, input.code));
    inputs.inputSize = (TotalBits(inputs.list) + 7) / 8;
}

int32_t Rollback_GetInputSize() { return Rollback_Globals().definitions.inputSize; }

// With the player count at 0 every player id is out of range for Rollback_BuildInputStruct, and
// with the block size at 0 Rollback_SplitFrameInputs returns at once, until the blocks are sized
// again.
void Rollback_ResetInputs() {
    RollbackGlobals& globals = Rollback_Globals();
    globals.definitions = InputDefinitions{};
    globals.blocks.current.clear();
    globals.blocks.previous.clear();
    globals.blocks.playerCount = 0;
    globals.blocks.blockSize = 0;
}
