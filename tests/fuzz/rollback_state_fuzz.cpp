// Loads arbitrary bytes as a rollback game's saved state into a running room. For each input the
// game of tests/packages/rollback_room.kpk (as the package target's seeds hold it built) starts in
// its room, its managed instances are given variables of every kind a state holds (numbers,
// texts, shared and cyclic arrays and structs, methods, instance refs and instance objects), and
// that room is saved as a session saves it. The input's first byte says how the rest is loaded:
// bit 0 set, with the saved state's id list, else with an id list the input carries (a count byte,
// then that many s32 ids, then the blob); bit 1 set, through the block the session's save lent
// (so that what the saved state's RefIDs named may be kept), else as a blob from elsewhere. The
// blob must load or be refused with its runtime error without reading or writing outside what the
// engine owns; a state it loads saves, loads and saves again to the same bytes; its summary and
// its diff against the room's saved state print; and the room plays a frame. Then the game goes
// with everything it made. Seeds are states of the room; with KESTLE_WRITE_SEEDS=FOLDER the target
// writes them there first.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/run/run_state.h"
#include "fuzz_engine.h"
#include "game/frame_body.h"
#include "game/lifecycle.h"
#include "objects/instances/builtins_instances.h"
#include "objects/instances/instance.h"
#include "rollback/input_blocks.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "rollback/state/state_blob.h"
#include "rollback/state/state_writer.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/structs/method_values.h"
#include "script/structs/struct_builders.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/vm/step_budget.h"

namespace {

// An error nothing handles would end the game: here it ends the input.
struct FatalTaken {};
void TakeFatalExit() { throw FatalTaken{}; }

constexpr int64_t kStepBudget = 20000;
constexpr int32_t kKeeper = 100001;
constexpr int32_t kFriend = 100002;
constexpr int32_t kBystander = 100003;

RValue* Slot(CVObjectBase* object, const char* name) { return object->GetSlot(Variable_FindOrAdd(name)); }

// The slot becomes a new array of `length` elements.
RefDynamicArrayOfRValue* ArrayIn(RValue* slot, int32_t length) {
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(slot, array);
    RefDynamicArray_Resize(array, length);
    return array;
}

// Variables of every kind a state holds on the two managed instances.
void GiveVariables() {
    CInstance* keeper = Instance_FindById(kKeeper);
    CInstance* other = Instance_FindById(kFriend);
    if (keeper == nullptr || other == nullptr || Instance_FindById(kBystander) == nullptr) std::abort();
    RValue_SetReal(Slot(keeper, "fz_number"), 2.5);
    RValue_SetBool(Slot(keeper, "fz_bool"), true);
    RValue_SetInt32(Slot(keeper, "fz_int32"), -3);
    RValue_SetInt64(Slot(keeper, "fz_int64"), int64_t{1} << 40);
    RValue_SetString(Slot(keeper, "fz_text"), "text");
    RValue_SetNull(Slot(keeper, "fz_null"));
    RefDynamicArrayOfRValue* list = ArrayIn(Slot(keeper, "fz_list"), 3);
    RValue_SetReal(&list->m_items[0], 1.0);
    RValue_SetString(&list->m_items[1], "two");
    RefDynamicArrayOfRValue* inner = ArrayIn(&list->m_items[2], 1);
    RValue_SetInt32(&inner->m_items[0], 3);
    RValue_Assign(Slot(other, "fz_shared_list"), Slot(keeper, "fz_list"));
    RefDynamicArrayOfRValue* cycle = ArrayIn(Slot(keeper, "fz_cycle"), 1);
    RValue_Assign(&cycle->m_items[0], Slot(keeper, "fz_cycle"));
    CVObjectBase* box = PlainStruct_New(Slot(keeper, "fz_box"));
    RValue_SetReal(Slot(box, "fz_a"), 1.0);
    RValue_SetObject(Slot(box, "fz_self"), box);
    RValue_SetObject(Slot(box, "fz_owner"), keeper);
    RValue_SetObject(Slot(box, "fz_other"), other);
    RValue_SetUndefined(Slot(box, "fz_call"));
    Method_FromFunctionIndex(Slot(box, "fz_call"), 100000, box);
    RValue_Assign(Slot(other, "fz_shared_box"), Slot(keeper, "fz_box"));
    RValue_SetInstanceRef(Slot(keeper, "fz_ref"), kFriend);
    RValue_SetInstanceRef(Slot(keeper, "fz_ref_outside"), kBystander);
    for (int k = 0; k < 12; ++k) RValue_SetReal(Slot(other, ("fz_many_" + std::to_string((k * 5) % 12)).c_str()), k);
    other->SetPathSpeed(1.5f);
}

// A state saved and given back to the storage that lent its block.
struct Saved {
    RollbackWriteScratch* scratch = nullptr;
    uint8_t* blob = nullptr;
    int32_t size = 0;
    std::vector<int32_t> ids;
    Saved() = default;
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;
    ~Saved() {
        if (blob != nullptr) Rollback_FreeStateBlock(blob, scratch);
    }
};

bool Save(RollbackWriteScratch* scratch, Saved* out) {
    out->scratch = scratch;
    int32_t* ids = nullptr;
    int32_t idsBytes = 0;
    bool saved = false;
    try {
        saved = Rollback_SaveStateBlob(&out->blob, &out->size, &ids, &idsBytes, scratch);
    } catch (const CVVTLException&) {
    }
    if (ids != nullptr) out->ids.assign(ids, ids + idsBytes / 4);
    delete[] ids;
    return saved && out->blob != nullptr;
}

bool Load(const uint8_t* blob, int32_t size, const int32_t* ids, RollbackWriteScratch* scratch) {
    try {
        return Rollback_LoadStateBlob(blob, size, ids, scratch);
    } catch (const CVVTLException&) {
        return false;
    }
}

void WriteSeed(const char* folder, const std::string& name, uint8_t mode, const Saved& state) {
    const std::string path = std::string(folder) + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fwrite(&mode, 1, 1, file);
    std::fwrite(state.blob, 1, static_cast<size_t>(state.size), file);
    std::fclose(file);
}

// States of the room as a game would save them: as given, after changes, with an instance made
// since; each loaded by the saved id list, through the lent block and as a blob from elsewhere.
void WriteSeeds(const char* folder, RollbackWriteScratch* scratch) {
    Saved first;
    if (!Save(scratch, &first)) return;
    WriteSeed(folder, "room_kept", 3, first);
    WriteSeed(folder, "room_elsewhere", 1, first);
    CInstance* keeper = Instance_FindById(kKeeper);
    keeper->i_x += 5.0f;
    RValue_SetReal(&Slot(keeper, "fz_list")->arr->m_items[0], 7.0);
    RValue_SetReal(Slot(Slot(keeper, "fz_box")->obj, "fz_added"), 1.0);
    Saved changed;
    if (!Save(scratch, &changed)) return;
    WriteSeed(folder, "room_changed", 3, changed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const std::vector<uint8_t>& package =
        Fuzz_StartWithPackage("tests/fuzz/corpus/package_fuzz/rollback_room.win", "rollback_state_fuzz", TakeFatalExit);
    uint8_t* image = Fuzz_StartGame(package);
    Rollback_InstallDefaultInputs();
    Rollback_SizeInputBlocks(2);
    VM_SetStepBudget(kStepBudget);
    try {
        auto scratch = std::make_unique<RollbackWriteScratch>();
        GiveVariables();
        Rollback_Globals().currentFrame = 3;
        static bool seedsWritten = false;
        if (const char* folder = std::getenv("KESTLE_WRITE_SEEDS"); folder != nullptr && !seedsWritten) {
            seedsWritten = true;
            WriteSeeds(folder, scratch.get());
        }
        Saved room;
        if (!Save(scratch.get(), &room)) std::abort();

        const uint8_t mode = data[0];
        size_t at = 1;
        std::vector<int32_t> ids = room.ids;
        if ((mode & 1) == 0 && at < size) {
            const size_t count = data[at++] % 5;
            ids.assign(1, static_cast<int32_t>(count));
            for (size_t i = 0; i < count && at + 4 <= size; ++i, at += 4) {
                int32_t id;
                std::memcpy(&id, data + at, 4);
                ids.push_back(id);
            }
            ids[0] = static_cast<int32_t>(ids.size() - 1);
        }
        const auto blobSize = static_cast<int32_t>(size - at);
        // Through the lent block: the input's bytes in place of the room's state, its size the
        // block's record of it, so that the load finds what the room's RefIDs named.
        std::vector<uint8_t> elsewhere(data + at, data + size);
        const uint8_t* blob = elsewhere.data();
        if ((mode & 2) != 0 && !scratch->lentBlocks.empty() && scratch->lentBlocks.back().bytes == room.blob &&
            static_cast<size_t>(blobSize) <= scratch->lentBlocks.back().capacity) {
            if (!elsewhere.empty()) std::memcpy(room.blob, elsewhere.data(), elsewhere.size());
            scratch->lentBlocks.back().size = static_cast<size_t>(blobSize);
            room.size = blobSize;
            blob = room.blob;
        }
        const bool loaded = Load(blob, blobSize, ids.data(), scratch.get());
        try {
            Rollback_LogStateBlob(blob, blobSize);
            Rollback_CompareStateBlobs(blob, blobSize, blob, blobSize);
        } catch (const CVVTLException&) {
        }
        if (loaded) {
            // A state the load made is one a save and a load give back byte for byte.
            Saved again;
            if (Save(scratch.get(), &again)) {
                if (!Load(again.blob, again.size, again.ids.data(), scratch.get())) std::abort();
                Saved third;
                if (!Save(scratch.get(), &third)) std::abort();
                if (third.size != again.size || std::memcmp(third.blob, again.blob, static_cast<size_t>(again.size)) != 0) {
                    // KESTLE_FUZZ_EXPLAIN=1 prints how the two states differ before the target stops.
                    if (std::getenv("KESTLE_FUZZ_EXPLAIN") != nullptr) {
                        struct Printing final : tagIConsole {
                            bool Init() override { return true; }
                            void Output(const char* format, ...) override {
                                va_list args;
                                va_start(args, format);
                                std::vfprintf(stderr, format, args);
                                va_end(args);
                            }
                        } printing;
                        OutputConsole = &printing;
                        Rollback_CompareStateBlobs(again.blob, again.size, third.blob, third.size);
                        for (const Saved* which : {&again, &third}) {
                            std::fprintf(stderr, "size %d ids", which->size);
                            for (int32_t id : which->ids) std::fprintf(stderr, " %d", id);
                            for (int32_t i = 0; i < which->size; ++i) std::fprintf(stderr, "%s%02x", i % 48 == 0 ? "\n" : "", which->blob[i]);
                            std::fprintf(stderr, "\n");
                        }
                    }
                    std::abort();
                }
            }
            Run_Frame();
        }
    } catch (const FatalTaken&) {
    } catch (const CVVTLException&) {
    }
    VM_SetStepBudget(-1);
    g_Run.PendingRoom = ROOM_NONE;
    g_Run.RunState = RunLoopState::Stopped;
    Rollback_ResetGlobals();
    Lifecycle_PackageGone();
    MemoryManager_Free(image);
    return 0;
}
