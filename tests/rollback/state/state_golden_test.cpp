#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/random_well512.h"
#include "objects/instances/builtins_instances.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rollback/core/fletcher32.h"
#include "rollback/input_blocks.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_package.h"
#include "rollback/state/state_blob.h"
#include "rollback/state/state_writer.h"
#include "script/calls/variable_names.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/structs/method_values.h"
#include "script/values/ref_array.h"
#include "support/golden_file.h"

// The bytes a saved state is made of are what peers checksum, what the sync test compares and
// reports, and what a rollback puts back, so they may not move when the writer or the reader
// changes. tests/rollback/state/state_blobs.golden holds, for a room of tests/packages/rollback_state.kpk
// given every kind of value a state holds (sharing, cycles, methods, instance refs and objects, a
// path, long and short member lists):
//   - the whole blob of one save, its checksum, its summary and its diff against a changed copy;
//   - the size and checksum of every save of twelve frames that change the room in set ways.
// Every frame is then loaded again and the frames after it replayed: each save must give the bytes
// of the first run, whatever the load kept of the live strings, arrays and structs.
//
// The committed file is the reference. After a deliberate change of the format, write it again with
//   KESTLE_WRITE_GOLDEN=1 kestle_tests_rollback --gtest_filter='StateGolden.*'
// and look at the difference before committing it.

namespace state_golden {

constexpr const char* kGoldenFile = "tests/rollback/state/state_blobs.golden";
constexpr int32_t kMover = 100001; // obj_mover, managed
constexpr int32_t kAlly = 100002;  // obj_ally, managed
constexpr int32_t kPlain = 100003; // obj_plain, not managed
constexpr int kFrames = 12;
// The package's script 0: a built-in's index would depend on what the process registered before.
constexpr int32_t kScriptMethod = 100000;

RValue* Slot(CVObjectBase* object, const std::string& name) { return object->GetSlot(Variable_FindOrAdd(name.c_str())); }

CVObjectBase* NewStruct(RValue* slot) {
    RValue_SetUndefined(slot);
    CVObjectBase* object = RValue_NewStruct(slot);
    slot->flags = 0;
    InitPlainObject(&object);
    return object;
}

RefDynamicArrayOfRValue* NewArray(RValue* slot, int32_t length) {
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RefDynamicArray_Resize(array, length);
    RValue_SetUndefined(slot);
    RValue_SetArray(slot, array);
    return array;
}

void Share(RValue* to, RValue* from) {
    RValue_SetUndefined(to);
    RValue_Assign(to, from);
}

std::string Hex(const uint8_t* bytes, size_t size) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::string Hex32(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// A saved state and its id list, as the session keeps them: the blob itself, given back to the
// writer's storage when the last copy goes, and its bytes.
struct Saved {
    std::shared_ptr<uint8_t> block;
    std::vector<uint8_t> blob;
    std::vector<int32_t> ids;
};

class StateGolden : public RollbackPackage {
protected:
    void SetUp() override {
        RollbackPackage::SetUp();
        Rollback_InstallDefaultInputs();
        Rollback_SizeInputBlocks(2);
        InputBuffer& last = Rollback_GetLastInputs();
        for (int32_t i = 0; i < last.size; ++i) last.data()[i] = static_cast<uint8_t>(i * 7 + 1);
        Random_SetSeed(77);
        m_mover = Instance_FindById(kMover);
        m_ally = Instance_FindById(kAlly);
        ASSERT_NE(m_mover, nullptr);
        ASSERT_NE(m_ally, nullptr);
        ASSERT_NE(Instance_FindById(kPlain), nullptr);
    }

    // Every kind of value, on both managed instances.
    void BuildZoo() {
        CInstance* m = m_mover;
        m->i_x = 12.5f;
        m->ImageSpeed() = 0.25f;
        for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) m->SetAlarm(i, i % 3 == 0 ? -1 : i * 5);
        m_ally->SetPathSpeed(2.0f);
        m_ally->SetPathPosition(0.5f);
        m_ally->SetTimelineIndex(3);

        RValue_SetReal(Slot(m, "zoo_number"), 1.5);
        RValue_SetReal(Slot(m, "zoo_negative"), -2.25e-300);
        RValue_SetBool(Slot(m, "zoo_bool"), true);
        RValue_SetInt32(Slot(m, "zoo_int32"), -7);
        RValue_SetInt64(Slot(m, "zoo_int64"), (int64_t{1} << 40) + 3);
        RValue_SetPtr(Slot(m, "zoo_pointer"), reinterpret_cast<void*>(uintptr_t{0x1234}));
        RValue_SetUndefined(Slot(m, "zoo_undefined"));
        RValue_SetNull(Slot(m, "zoo_null"));
        RValue_SetString(Slot(m, "zoo_text"), "text with \xc3\xbcnicode");
        RValue_SetString(Slot(m, "zoo_empty"), "");

        RefDynamicArrayOfRValue* array = NewArray(Slot(m, "zoo_array"), 4);
        RValue_SetReal(&array->m_items[0], 1.0);
        RValue_SetString(&array->m_items[1], "two");
        RefDynamicArrayOfRValue* inner = NewArray(&array->m_items[2], 2);
        RValue_SetReal(&inner->m_items[0], 3.0);
        RValue_SetInt32(&inner->m_items[1], 4);
        RValue_SetUndefined(&array->m_items[3]);
        Share(Slot(m, "zoo_same"), Slot(m, "zoo_array"));
        RefDynamicArrayOfRValue* cycle = NewArray(Slot(m, "zoo_cycle"), 2);
        RValue_SetReal(&cycle->m_items[0], 9.0);
        Share(&cycle->m_items[1], Slot(m, "zoo_cycle"));
        NewArray(Slot(m, "zoo_empty_array"), 0);
        RValue* missing = Slot(m, "zoo_missing_array");
        RValue_SetUndefined(missing);
        RValue_SetArray(missing, nullptr);

        CVObjectBase* box = NewStruct(Slot(m, "zoo_struct"));
        RValue_SetReal(Slot(box, "a"), 1.0);
        RValue_SetString(Slot(box, "b"), "x");
        RValue_SetReal(Slot(NewStruct(Slot(box, "inner")), "c"), 2.0);
        RValue_SetObject(Slot(box, "self"), box);
        RValue_SetUndefined(Slot(box, "call"));
        ASSERT_TRUE(Method_FromFunctionIndex(Slot(box, "call"), kScriptMethod, box));
        RValue_SetUndefined(Slot(m, "zoo_method"));
        ASSERT_TRUE(Method_FromFunctionIndex(Slot(m, "zoo_method"), kScriptMethod, m));
        RValue_SetNull(Slot(box, "nothing"));
        RValue* nullObject = Slot(box, "null_object");
        RValue_SetUndefined(nullObject);
        RValue_SetObject(nullObject, nullptr);

        RValue_SetInstanceRef(Slot(m, "zoo_ref_managed"), kAlly);
        RValue_SetInstanceRef(Slot(m, "zoo_ref_plain"), kPlain);
        RValue_SetObject(Slot(m, "zoo_owner"), m);
        RValue_SetObject(Slot(m, "zoo_other"), m_ally);
        RValue_SetObject(Slot(box, "owner"), m);
        RValue_SetObject(Slot(box, "other"), m_ally);

        CVObjectBase* shared = NewStruct(Slot(m, "zoo_shared"));
        RValue_SetReal(Slot(shared, "hp"), 10.0);
        Share(Slot(m_ally, "zoo_shared"), Slot(m, "zoo_shared"));
        Share(Slot(m_ally, "zoo_back"), Slot(m, "zoo_array"));
        RValue_SetObject(Slot(shared, "holder"), m_ally);

        // Long member lists, set in an order of their own.
        for (int k = 0; k < 40; ++k) {
            const int v = (k * 17) % 40;
            RValue_SetReal(Slot(m_ally, "zoo_many_" + std::to_string(v)), v * 0.5);
        }
        CVObjectBase* wide = NewStruct(Slot(m_ally, "zoo_wide"));
        for (int k = 0; k < 12; ++k) RValue_SetInt32(Slot(wide, "w" + std::to_string((k * 5) % 12)), k);
    }

    // What frame `frame` (1 up) changes: numbers, array elements, arrays and structs made anew,
    // members added to and taken from a struct, a shared array parted.
    void Change(int frame) {
        CInstance* m = m_mover;
        m->i_x += 1.0f;
        m->i_y = static_cast<float>(frame * 3);
        RValue_SetReal(Slot(m, "zoo_number"), 1.5 + frame);
        RValue_SetReal(Slot(m_ally, "zoo_many_" + std::to_string(frame % 40)), frame * 100.0);
        RefDynamicArrayOfRValue* array = Slot(m, "zoo_array")->arr;
        if (frame % 2 == 0) RValue_SetReal(&array->m_items[0], frame);
        if (frame % 3 == 0) RValue_SetString(&array->m_items[1], ("two " + std::to_string(frame)).c_str());
        if (frame % 4 == 1) RValue_SetInt32(&Slot(m, "zoo_array")->arr->m_items[2].arr->m_items[1], frame);
        if (frame == 5) RefDynamicArray_Push(array, Slot(m, "zoo_number"));
        if (frame == 7) NewArray(Slot(m, "zoo_empty_array"), frame);
        if (frame == 8) {
            // The second holder gets an array of its own with the same elements.
            RefDynamicArrayOfRValue* copy = NewArray(Slot(m, "zoo_same"), array->m_length);
            for (int32_t i = 0; i < array->m_length; ++i) RValue_Assign(&copy->m_items[i], &array->m_items[i]);
        }
        CVObjectBase* box = Slot(m, "zoo_struct")->obj;
        if (frame % 2 == 1) RValue_SetReal(Slot(box, "a"), frame);
        if (frame == 3) RValue_SetReal(Slot(box, "added"), 3.0);
        if (frame == 6) box->m_propertyMap->Delete(Variable_FindOrAdd("added"));
        if (frame == 9) RValue_SetReal(Slot(NewStruct(Slot(box, "inner")), "c"), 9.0);
        if (frame == 10) RValue_SetString(Slot(m, "zoo_text"), "changed");
        if (frame == 11) RValue_SetReal(Slot(Slot(m, "zoo_shared")->obj, "hp"), 11.0);
        CVObjectBase* wide = Slot(m_ally, "zoo_wide")->obj;
        RValue_SetInt32(Slot(wide, "w" + std::to_string(frame % 12)), frame);
    }

    // Saved as the game's listener saves, with storage kept from save to save.
    Saved Save(int64_t frame) {
        Rollback_Globals().currentFrame = frame;
        uint8_t* blob = nullptr;
        int32_t size = 0;
        int32_t* ids = nullptr;
        int32_t idsBytes = 0;
        const bool saved = Rollback_SaveStateBlob(&blob, &size, &ids, &idsBytes, m_scratch.get());
        EXPECT_TRUE(saved);
        Saved out;
        RollbackWriteScratch* scratch = m_scratch.get();
        out.block = std::shared_ptr<uint8_t>(blob, [scratch](uint8_t* block) { Rollback_FreeStateBlock(block, scratch); });
        if (blob != nullptr) out.blob.assign(blob, blob + size);
        if (ids != nullptr) out.ids.assign(ids, ids + idsBytes / 4);
        delete[] ids;
        return out;
    }
    // Loaded as the game's listener loads: what lives is kept where it is what the state holds.
    bool Load(const Saved& saved) {
        return Rollback_LoadStateBlob(saved.block.get(), static_cast<int32_t>(saved.blob.size()), saved.ids.data(),
                                      m_scratch.get());
    }

    std::unique_ptr<RollbackWriteScratch> m_scratch = std::make_unique<RollbackWriteScratch>();
    CInstance* m_mover = nullptr;
    CInstance* m_ally = nullptr;
};

// The lines of a text, each prefixed (so that no row of the golden file is empty).
void AddLines(std::vector<std::string>& rows, const std::string& prefix, const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        rows.push_back(prefix + "|" + text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
}

TEST_F(StateGolden, SavesKeepTheirBytesAndLoadsGiveThemBack) {
    BuildZoo();
    std::vector<std::string> rows;
    // The variables' ids are part of the bytes: they are the ids this package gives the names.
    std::string names = "names";
    for (const char* name : {"zoo_number", "zoo_array", "zoo_many_0", "zoo_wide", "w11"})
        names += " " + std::string(name) + "=" + std::to_string(Variable_FindOrAdd(name));
    rows.push_back(names);

    const Saved zoo = Save(42);
    ASSERT_FALSE(zoo.blob.empty());
    rows.push_back("zoo size " + std::to_string(zoo.blob.size()) + " checksum " +
                   Hex32(Fletcher32(zoo.blob.data(), zoo.blob.size())));
    for (size_t at = 0; at < zoo.blob.size(); at += 48)
        rows.push_back("zoo " + Hex(zoo.blob.data() + at, std::min<size_t>(48, zoo.blob.size() - at)));
    std::string ids = "ids";
    for (int32_t id : zoo.ids) ids += " " + std::to_string(id);
    rows.push_back(ids);

    Said();
    Rollback_LogStateBlob(zoo.blob.data(), static_cast<int32_t>(zoo.blob.size()));
    AddLines(rows, "summary ", Said());
    Change(1);
    const Saved changed = Save(42);
    Rollback_CompareStateBlobs(zoo.blob.data(), static_cast<int32_t>(zoo.blob.size()), changed.blob.data(),
                               static_cast<int32_t>(changed.blob.size()));
    AddLines(rows, "diff ", Said());
    ASSERT_TRUE(Load(zoo));
    // A missing array comes back as an empty one; put back, the rest is as saved.
    RValue* missing = Slot(m_mover, "zoo_missing_array");
    RValue_SetUndefined(missing);
    RValue_SetArray(missing, nullptr);
    EXPECT_EQ(Save(42).blob, zoo.blob) << "a load gives the saved bytes back";
    // The frames hold none: a rollback would not give it back.
    RValue_SetUndefined(missing);

    // The frames: each changes the room and is saved.
    std::vector<Saved> frames = {Save(0)};
    for (int frame = 1; frame <= kFrames; ++frame) {
        Change(frame);
        frames.push_back(Save(frame));
    }
    for (int frame = 0; frame <= kFrames; ++frame) {
        const std::vector<uint8_t>& blob = frames[static_cast<size_t>(frame)].blob;
        rows.push_back("frame " + std::to_string(frame) + " size " + std::to_string(blob.size()) + " checksum " +
                       Hex32(Fletcher32(blob.data(), blob.size())));
    }

    if (GoldenWriteRequested()) {
        ASSERT_TRUE(WriteGoldenLines(kGoldenFile,
                                     "# The saved states of tests/rollback/state/state_golden_test.cpp; written by the test\n"
                                     "# with KESTLE_WRITE_GOLDEN=1 after a deliberate change of the format.\n",
                                     rows));
    }
    std::string error;
    const std::vector<GoldenLine> golden = ReadGoldenLines(kGoldenFile, &error);
    ASSERT_TRUE(error.empty()) << error;
    for (size_t i = 0; i < rows.size() && i < golden.size(); ++i)
        EXPECT_EQ(rows[i], golden[i].text) << kGoldenFile << ":" << golden[i].number;
    ASSERT_EQ(rows.size(), golden.size());

    // Rolled back to each frame and replayed from there, every save is the first run's again.
    for (int from = kFrames - 1; from >= 0; --from) {
        SCOPED_TRACE("rolled back to frame " + std::to_string(from));
        const Saved& start = frames[static_cast<size_t>(from)];
        ASSERT_TRUE(Load(start));
        const Saved again = Save(from);
        if (again.blob != start.blob) {
            Said();
            Rollback_CompareStateBlobs(start.blob.data(), static_cast<int32_t>(start.blob.size()), again.blob.data(),
                                       static_cast<int32_t>(again.blob.size()));
            ADD_FAILURE() << Said();
        }
        ASSERT_EQ(again.blob, start.blob);
        for (int frame = from + 1; frame <= kFrames; ++frame) {
            Change(frame);
            ASSERT_EQ(Save(frame).blob, frames[static_cast<size_t>(frame)].blob) << "frame " << frame;
        }
    }
}

} // namespace state_golden
