#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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
#include "script/builtins/builtin_variables.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/global_object.h"
#include "script/values/ref_string.h"
#include "script/values/value_converters.h"
#include "support/console_capture.h"
#include "support/engine_variables.h"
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

// A built-in variable's name used through `global.` names a global variable of the game, apart
// from the built-in (which only `builtin.` reaches), and the name of a global built-in used on an
// instance is one of the instance's own variables. With the engine's own table of built-in
// variables, the global code stores a value under every built-in name through `global.`, or obj_a's
// create event one under every global built-in name on its instance; score, lives and health are
// set through `builtin.` too. A save and a load give every one of them back, the built-ins from
// the save's header beside the variables named like them.
class BuiltInNamesInSaves : public ::testing::Test {
protected:
    enum Where { GLOBALS, MEMBERS };

    void Start(Where where) {
        EngineVariables_Register();
        m_registered = true;
        m_first = where == GLOBALS ? 0 : static_cast<size_t>(BuiltinVariable_FirstGlobalId);
        for (int32_t id = 0; id < BuiltinVariable_GetCount(); ++id) m_names.push_back(BuiltinVariable_GetName(id));
        ASSERT_GT(m_names.size(), static_cast<size_t>(BuiltinVariable_FirstGlobalId) + 100) << "the engine's table";
        const std::string selector = where == GLOBALS ? "global." : "self.";
        std::string stores;
        for (size_t i = m_first; i < m_names.size(); ++i)
            stores += " push.i.e " + std::to_string(Stored(i)) + "\n pop.v.i " + selector + m_names[i] + "\n";
        std::string init;
        for (const BuiltIn& b : kBuiltIns)
            init += " push.i.e " + std::to_string(b.saved) + "\n pop.v.i builtin." + b.name + "\n";
        if (where == GLOBALS) init += stores;
        m_package = std::make_unique<LoadedPackage>(
            "gen8 {\n rooms 0\n}\ncode init {\n" + init + " exit\n}\ncode create {\n" +
            (where == MEMBERS ? stores : "") +
            " exit\n}\nglob {\n init\n}\nobject obj_a {\n event 0 0 create\n}\n"
            "room \"rm_only\" {\n instance 10 20 0 100001\n}\n");
        ASSERT_TRUE(m_package->Loaded()) << m_package->Errors();
        m_package->Prepare();
        g_Run.PendingRoom = ROOM_NONE;
        Run_GameStart();
        ASSERT_NE(Room_Current(), nullptr);
    }
    void TearDown() override {
        if (Room_Current() != nullptr) Run_GameEnd();
        g_Run.PendingRoom = ROOM_NONE;
        GameSave_Reset();
        m_package.reset();
        if (m_registered) EngineVariables_Forget();
    }

    static int32_t Stored(size_t i) { return 1000 + static_cast<int32_t>(i); }

    // A number read as the interpreter reads it (into an unset value), or -1 for anything else.
    static double Taken(RValue* out) {
        const uint32_t kind = RValue_Kind(out);
        const double value = kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 ? RValue_ToReal(out) : -1;
        RValue_SetUndefined(out);
        return value;
    }
    // The variable of a name where the test stored it: `global.NAME`, or `NAME` of the instance.
    static double Read(Where where, const std::string& name) {
        RValue out;
        RValue_InitUnset(&out);
        const int32_t id = BuiltinVariable_Find(name.c_str());
        if (where == GLOBALS) {
            Variable_GetGlobal(id, ARRAY_INDEX_NONE, &out, false, false);
        } else if (CInstance* instance = Instance_FindById(100001)) {
            Variable_GetOnObject(instance, id, ARRAY_INDEX_NONE, &out, false, false);
        }
        return Taken(&out);
    }
    static void Write(Where where, const std::string& name, double value) {
        RValue changed = Number(value);
        const int32_t id = BuiltinVariable_Find(name.c_str());
        if (where == GLOBALS) {
            Variable_SetGlobal(id, ARRAY_INDEX_NONE, &changed);
        } else {
            Instance_FindById(100001)->SetVariable(id, ARRAY_INDEX_NONE, &changed);
        }
    }
    static double ReadBuiltIn(const char* name) {
        RValue out;
        RValue_InitUnset(&out);
        BuiltinVariable_Get(nullptr, BuiltinVariable_Find(name), ARRAY_INDEX_NONE, &out);
        return Taken(&out);
    }

    // game_save, every value changed, then game_load and the next frame's start; the names whose
    // value did not come back, and the built-ins that did not.
    std::vector<std::string> LostBySaveAndLoad(Where where) {
        FileAreaTree tree;
        std::vector<std::string> lost;
        for (size_t i = m_first; i < m_names.size(); ++i) {
            EXPECT_EQ(Read(where, m_names[i]), Stored(i)) << "before the save: " << m_names[i];
        }
        for (const BuiltIn& b : kBuiltIns) {
            EXPECT_EQ(ReadBuiltIn(b.name), b.saved) << "apart from the variable " << b.name;
        }
        EXPECT_TRUE(Game_SaveFile("names.sav"));
        for (size_t i = m_first; i < m_names.size(); ++i) Write(where, m_names[i], -7);
        for (const BuiltIn& b : kBuiltIns) {
            RValue changed = Number(b.changed);
            BuiltinVariable_Set(nullptr, BuiltinVariable_Find(b.name), ARRAY_INDEX_NONE, &changed);
        }
        Game_QueueLoadFile("names.sav");
        try {
            EXPECT_TRUE(Game_LoadQueued());
        } catch (const CVVTLException& error) {
            return {std::string("the load failed: ") + error.Message()};
        }
        for (size_t i = m_first; i < m_names.size(); ++i)
            if (Read(where, m_names[i]) != Stored(i)) lost.push_back(m_names[i]);
        for (const BuiltIn& b : kBuiltIns)
            if (ReadBuiltIn(b.name) != b.saved) lost.push_back(std::string("built-in ") + b.name);
        return lost;
    }

    struct BuiltIn {
        const char* name;
        int32_t saved, changed;
    };
    static constexpr BuiltIn kBuiltIns[] = {{"score", 3, 30}, {"lives", 4, 40}, {"health", 5, 50}};

    bool m_registered = false;
    size_t m_first = 0;               // the first id the test stores under
    std::vector<std::string> m_names; // every built-in variable, by id
    std::unique_ptr<LoadedPackage> m_package;
};

TEST_F(BuiltInNamesInSaves, EveryGlobalNamedLikeABuiltInComesBack) {
    ASSERT_NO_FATAL_FAILURE(Start(GLOBALS));
    EXPECT_EQ(LostBySaveAndLoad(GLOBALS), std::vector<std::string>{});
}

TEST_F(BuiltInNamesInSaves, EveryInstanceVariableNamedLikeAGlobalBuiltInComesBack) {
    ASSERT_NO_FATAL_FAILURE(Start(MEMBERS));
    EXPECT_EQ(LostBySaveAndLoad(MEMBERS), std::vector<std::string>{});
}

} // namespace
