#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "foundation/run/run_state.h"
#include "game/engine_state.h"
#include "game/start/game_start.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "objects/saves/game_save.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/global_object.h"
#include "script/values/ref_string.h"
#include "support/console_capture.h"
#include "support/file_area_tree.h"
#include "support/instance_fixture.h"
#include "support/instance_lists.h"
#include "support/scope_end.h"
#include "support/vm_fixture.h"

namespace {

// One room with two instances of obj_a, whose create event gives each hp 5; the global
// initialisation sets global.g_level to 1. The globals a save keeps are the first variables of the
// package's list, so the global is named first.
const char kSource[] = "gen8 {\n rooms 0\n}\n"
                       "code init {\n push.i.e 1\n pop.v.i global.g_level\n exit\n}\n"
                       "code create {\n push.i.e 5\n pop.v.i self.hp\n exit\n}\n"
                       "glob {\n init\n}\n"
                       "object obj_a {\n event 0 0 create\n}\n"
                       "room \"rm_only\" {\n instance 10 20 0 100001\n instance 30 40 0 100002\n}\n";

class GameSave : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_package.Loaded()) << m_package.Errors();
        m_package.Prepare();
        g_Run.PendingRoom = ROOM_NONE;
        Run_GameStart();
        ASSERT_NE(Room_Current(), nullptr);
    }
    void TearDown() override {
        Run_GameEnd();
        g_Run.PendingRoom = ROOM_NONE;
        GameSave_Reset();
    }

    static RValue* Global(const char* name) { return Variable_OwnSlot(GlobalObject, Variable_FindId(name)); }
    static RValue* Member(CInstance* instance, const char* name) { return instance->GetSlot(Variable_FindId(name)); }

    // A saved game in a new script buffer of the given bytes (grow, alignment 1).
    static int32_t BufferOf(const std::string& bytes) {
        const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), BUFFER_GROW, 1);
        IBuffer* buffer = Buffer_Get(index);
        if (!bytes.empty()) std::memcpy(buffer->data, bytes.data(), bytes.size());
        return index;
    }
    static std::string Saved() {
        IBuffer buffer(1024, BUFFER_GROW, 1);
        EXPECT_TRUE(Game_WriteSave(&buffer));
        return std::string(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.position));
    }

    // What a load could change, in a few words.
    struct Look {
        float x;
        double hp;
        double level;
        int32_t count;
        CInstance* first;
        bool operator==(const Look&) const = default;
    };
    Look Now() {
        CInstance* first = Instance_FindById(100001);
        return Look{first != nullptr ? first->i_x : -1.0f, first != nullptr ? Member(first, "hp")->real : -1.0,
                    Global("g_level")->real, Room_Current() != nullptr ? Room_Current()->m_active.count : -1, first};
    }

    // Loads bytes from a script buffer at the next frame start; the runtime error's text, "" for
    // none.
    std::string Load(const std::string& bytes, bool* loaded = nullptr) {
        const int32_t index = BufferOf(bytes);
        AtScopeEnd free([index] { Buffer_Free(index); });
        EXPECT_TRUE(Game_QueueLoadBuffer(index));
        try {
            const bool whole = Game_LoadQueued();
            if (loaded != nullptr) *loaded = whole;
        } catch (const CVVTLException& error) {
            return error.Message();
        }
        return "";
    }

    LoadedPackage m_package{WithTestVariables(kSource)};
};

TEST_F(GameSave, ALoadQueuedForTheFrameBringsTheSavedGameBack) {
    const Look before = Now();
    ASSERT_EQ(before.hp, 5.0);
    ASSERT_EQ(before.level, 1.0);
    const int32_t index = Buffer_Create(64, BUFFER_GROW, 1);
    AtScopeEnd free([index] { Buffer_Free(index); });
    ASSERT_TRUE(Game_SaveBuffer(index));

    CInstance* first = Instance_FindById(100001);
    first->i_x = 99.0f;
    RValue_SetReal(Member(first, "hp"), 1.0);
    RValue_SetReal(Global("g_level"), 7.0);
    Room_Current()->RemoveInstance(Instance_FindById(100002), true);
    ASSERT_TRUE(Game_QueueLoadBuffer(index));
    EXPECT_EQ(Now().x, 99.0f) << "nothing happens until the next frame starts";
    EXPECT_TRUE(Game_LoadIsQueued());

    EXPECT_TRUE(Game_LoadQueued());
    const Look after = Now();
    EXPECT_EQ(after.x, 10.0f);
    EXPECT_EQ(after.hp, 5.0);
    EXPECT_EQ(after.level, 1.0);
    EXPECT_EQ(after.count, 2);
    EXPECT_NE(after.first, first) << "the room's instances were made again";
    EXPECT_NE(Instance_FindById(100002), nullptr);
    const std::vector<CInstance*> listed = ListedInstances(Object_Find(0)->m_ownInstances);
    EXPECT_EQ(listed.size(), 2u) << "the restored instances are their object's, the old ones not";
    EXPECT_NE(Buffer_Get(index), nullptr) << "the script keeps its buffer";
    EXPECT_FALSE(Game_LoadQueued()) << "nothing more is queued";
}

TEST_F(GameSave, AFileSaveLoadsFromTheSaveAreaAndItsBufferGoes) {
    FileAreaTree tree;
    ConsoleCapture console;
    ASSERT_TRUE(Game_SaveFile("slot/one.sav"));
    EXPECT_TRUE(tree.Exists("data/Game/slot/one.sav"));
    EXPECT_EQ(tree.Read("data/Game/slot/one.sav"), Saved()) << "the file holds exactly the container";
    Instance_FindById(100001)->i_x = 3.0f;
    const int32_t buffersBefore = Buffer_Create(1, BUFFER_FIXED, 1);
    Buffer_Free(buffersBefore);

    Game_QueueLoadFile("slot/one.sav");
    Game_QueueLoadFile("slot/one.sav");
    EXPECT_NE(console.Take(&OutputConsole).find("WARNING: Load game being ignored due to load game already queued\n"),
              std::string::npos);
    EXPECT_TRUE(Game_LoadQueued());
    EXPECT_EQ(Now().x, 10.0f);
    EXPECT_EQ(Buffer_Get(buffersBefore), nullptr) << "the load's own buffer went after it";

    Game_QueueLoadFile("slot/none.sav");
    Game_QueueLoadFile(nullptr);
    const std::string lines = console.Take(&OutputConsole);
    EXPECT_NE(lines.find(" not found\n"), std::string::npos);
    EXPECT_NE(lines.find("WARNING: Game load failed, null filename passed\n"), std::string::npos);
    EXPECT_FALSE(Game_LoadIsQueued());
    EXPECT_FALSE(Game_QueueLoadBuffer(12345));
    EXPECT_NE(console.Take(&OutputConsole).find("WARNING: No buffer available for 12345\n"), std::string::npos);
}

// A buffer read to its end is read again from its start.
TEST_F(GameSave, ABufferAtItsEndIsReadFromItsStart) {
    const std::string bytes = Saved();
    Instance_FindById(100001)->i_x = 3.0f;
    const int32_t index = BufferOf(bytes);
    AtScopeEnd free([index] { Buffer_Free(index); });
    Buffer_Get(index)->Seek(BUFFER_SEEK_END, 0);
    ASSERT_TRUE(Game_QueueLoadBuffer(index));
    EXPECT_TRUE(Game_LoadQueued());
    EXPECT_EQ(Now().x, 10.0f);
}

TEST_F(GameSave, AnotherVersionChangesNothingSilently) {
    std::string bytes = Saved();
    const int32_t other = 851;
    std::memcpy(bytes.data(), &other, 4);
    Instance_FindById(100001)->i_x = 3.0f;
    const Look before = Now();
    bool loaded = true;
    EXPECT_EQ(Load(bytes, &loaded), "");
    EXPECT_FALSE(loaded);
    EXPECT_EQ(Now(), before);
}

// Every save cut short, and saves whose counts or indexes the game cannot have, change nothing of
// the running game; the error comes once nothing has changed.
TEST_F(GameSave, DamagedSavesChangeNothing) {
    const std::string good = Saved();
    Instance_FindById(100001)->i_x = 3.0f;
    RValue_SetReal(Global("g_level"), 4.0);
    const Look before = Now();
    {
        // Every cut, with the reports captured (a report then only marks the error).
        ErrorCaptureScope capture;
        // Every cut through the header and the globals' values, and one in three through the
        // cameras, the rooms and the input block (the last 1536 bytes), so that every field is cut
        // somewhere; the global-declaration flags between them (a word for each of the 10,000
        // entries the table holds) are cut at a stride.
        const size_t tail = good.size() > 1536 ? good.size() - 1536 : 0;
        for (size_t cut = 0; cut < good.size(); cut += cut < 128 ? 1 : cut >= tail ? 3 : 211) {
            ErrorPendingFlag = false;
            bool loaded = true;
            EXPECT_EQ(Load(good.substr(0, cut), &loaded), "");
            EXPECT_FALSE(loaded) << cut;
            EXPECT_EQ(capture.Failed(), cut >= 4) << cut << " (a cut version word is another version)";
            ASSERT_EQ(Now(), before) << cut;
        }
    }
    for (size_t cut : {size_t{4}, size_t{40}, good.size() / 2, good.size() - 1})
        EXPECT_EQ(Load(good.substr(0, cut)), "Save game is damaged") << cut;

    // Field offsets: the header's pending room value is the fourth word.
    auto with = [&](size_t at, int32_t value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    EXPECT_EQ(Load(with(12, 1000000)), "Save game is damaged") << "a pending room the game has not";
    EXPECT_EQ(Load(with(8, 5)), "Save game is damaged") << "a current room beyond the running rooms";
    // The global count follows the header: 14 words, the health and the three captions.
    auto length = [](const RefString* caption) {
        return caption != nullptr && caption->text != nullptr ? std::strlen(caption->text) + 1 : 1;
    };
    const size_t globals = 14 * 4 + 8 + length(g_EngineState.captionScore) + length(g_EngineState.captionLives) +
                           length(g_EngineState.captionHealth);
    EXPECT_EQ(Load(with(globals, 1234)), "Save game format has changed");
    ASSERT_EQ(Now(), before);
}

// A pointer in a global is saved as undefined: the save holds no address.
TEST_F(GameSave, APointerIsSavedWithoutItsAddress) {
    int target = 0;
    RValue_SetPtr(Global("g_level"), &target);
    const std::string bytes = Saved();
    const auto address = reinterpret_cast<uint64_t>(&target);
    EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(&address), 8)), std::string::npos);
    EXPECT_EQ(Load(bytes), "");
    EXPECT_EQ(RValue_Kind(Global("g_level")), KIND_UNDEFINED);
}

} // namespace
