#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/inspect/debug_game_data.h"
#include "debugger/link/debug_link.h"
#include "debugger/link/debug_packets.h"
#include "objects/object_type.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_entry.h"
#include "script/calls/scripts.h"
#include "script/calls/variable_names.h"
#include "script/gc/global_object.h"
#include "script/structs/object_model.h"
#include "script/vm/vm_buffer.h"
#include "support/vm_fixture.h"

namespace {

// Reads a game-data reply the way a debugger does; every read past the end fails the test.
class ReplyReader {
public:
    explicit ReplyReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    uint32_t U32() {
        uint32_t value = 0;
        if (Take(4)) std::memcpy(&value, m_bytes.data() + m_at - 4, 4);
        return value;
    }
    uint64_t U64() {
        const uint64_t low = U32();
        return low | static_cast<uint64_t>(U32()) << 32;
    }
    std::string Text() {
        const uint32_t length = U32();
        if (length == 0 || !Take(length)) return "<bad text>";
        EXPECT_EQ(m_bytes[m_at - 1], 0) << "a text ends with its zero";
        return std::string(reinterpret_cast<const char*>(m_bytes.data() + m_at - length), length - 1);
    }
    std::string Tag() {
        const uint32_t tag = U32();
        return {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8), static_cast<char>(tag)};
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    bool Take(size_t count) {
        if (m_bytes.size() - m_at < count) {
            ADD_FAILURE() << "read past the reply's end at " << m_at;
            m_at = m_bytes.size();
            return false;
        }
        m_at += count;
        return true;
    }
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

// The game data of the loaded package, from the header on; the header checked.
ReplyReader GameData() {
    std::vector<uint8_t> storage;
    DebugReply reply(storage, true, 2);
    Debug_WriteGameData(reply);
    int32_t length = 0;
    const uint8_t* bytes = reply.Finish(&length);
    std::vector<uint8_t> whole(bytes, bytes + length);
    ReplyReader reader(whole);
    EXPECT_EQ(reader.U32(), 0xBE11C0DEu);
    EXPECT_EQ(reader.U32(), static_cast<uint32_t>(length));
    EXPECT_EQ(reader.U32(), 2u);
    return reader;
}

// The code entry whose first instruction word lies at the address, or null.
const CCode* CodeAt(uint64_t address) {
    for (const CCode* code = CCode_ListHead(); code != nullptr; code = code->m_next) {
        if (code->m_bytecode != nullptr && reinterpret_cast<uintptr_t>(code->m_bytecode->m_data) == address) return code;
    }
    return nullptr;
}

// An address from the reply names the code entry of that index and name.
void ExpectCode(uint32_t index, uint64_t address, const std::string& name) {
    const CCode* code = CodeAt(address);
    ASSERT_NE(code, nullptr) << name << " at an address the code list does not hold";
    EXPECT_EQ(static_cast<uint32_t>(code->m_codeIndex), index) << name;
    EXPECT_STREQ(code->m_name, name.c_str());
}

void ExpectCodesAndVersion(ReplyReader& reader) {
    EXPECT_EQ(reader.Tag(), "VER_");
    EXPECT_EQ(reader.U32(), 16u);
    EXPECT_EQ(reader.U32(), 0u) << "platform";
    EXPECT_EQ(reader.Tag(), "CODE");
    const uint32_t codes = reader.U32();
    EXPECT_EQ(codes, static_cast<uint32_t>(CCode_ListCount()));
    const CCode* code = CCode_ListHead();
    for (uint32_t i = 0; i < codes && code != nullptr; ++i, code = code->m_next) {
        EXPECT_EQ(reader.U32(), static_cast<uint32_t>(code->m_codeIndex));
        EXPECT_EQ(reader.Text(), code->m_name);
    }
}

// The last section: every code entry of the list again, in the same order, with its address,
// which names it to breakpoints whether or not another section names it.
void ExpectAddresses(ReplyReader& reader) {
    EXPECT_EQ(reader.Tag(), "ADDR");
    const uint32_t codes = reader.U32();
    EXPECT_EQ(codes, static_cast<uint32_t>(CCode_ListCount()));
    const CCode* code = CCode_ListHead();
    for (uint32_t i = 0; i < codes && code != nullptr; ++i, code = code->m_next) {
        EXPECT_EQ(reader.U32(), static_cast<uint32_t>(code->m_codeIndex));
        const uint64_t address = reader.U64();
        EXPECT_NE(address, 0u) << code->m_name;
        EXPECT_EQ(address, reinterpret_cast<uintptr_t>(code->m_bytecode->m_data)) << code->m_name;
    }
    EXPECT_TRUE(reader.AtEnd());
}

void ExpectFunctions(ReplyReader& reader) {
    EXPECT_EQ(reader.Tag(), "FUNC");
    const uint32_t builtins = reader.U32();
    ASSERT_EQ(builtins, static_cast<uint32_t>(Function_GetCount()));
    for (uint32_t i = 0; i < builtins; ++i) {
        const char* name = nullptr;
        BuiltinFn routine = nullptr;
        int32_t arguments = 0;
        Function_GetInfo(static_cast<int32_t>(i), &name, &routine, &arguments);
        ASSERT_EQ(reader.Text(), name) << "built-in " << i;
    }
    const uint32_t variables = reader.U32();
    for (uint32_t i = 0; i < variables; ++i) {
        const uint32_t id = reader.U32();
        EXPECT_GE(id, static_cast<uint32_t>(VARIABLE_USER_BASE));
        const char* name = Variable_FindName(static_cast<int32_t>(id));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(reader.Text(), name);
    }
}

const char* kGame = R"(
code vtl_Script_greet {
    exit
}
code vtl_Object_obj_events_Create_0 {
    exit
}
code vtl_Object_obj_events_Step_2 {
    exit
}
code vtl_RoomCC_rm_one {
    exit
}
code vtl_Inst_a {
    exit
}
code vtl_Timeline_tl_0 {
    exit
}
code vtl_Timeline_tl_30 {
    exit
}
scripts {
    greet vtl_Script_greet
    empty
}
object obj_plain {
}
object obj_events {
    event 0 0 vtl_Object_obj_events_Create_0
    event 3 2 vtl_Object_obj_events_Step_2
}
room "rm_one" {
    code vtl_RoomCC_rm_one
    instance 0 0 1 100001 code=vtl_Inst_a
    instance 8 8 1 100002
    instance 16 16 1 100003 code=vtl_Inst_a
}
debug {
    instance_names "inst_first" "inst_second"
}
timeline tl_intro {
    moment 0 vtl_Timeline_tl_0
    moment 30 vtl_Timeline_tl_30
}
)";

// A built package's game data against the engine's own tables: the code list, objects with and
// without events, a script without code, built-in and variable names, a room's creation code and
// the placed instances that have creation code, named in order from the debug-symbol file (the
// one without takes no name), a timeline's moments.
TEST(DebugGameData, DescribesABuiltPackage) {
    LoadedPackage package(kGame);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ASSERT_NE(package.ScriptCode("greet"), nullptr);
    ReplyReader reader = GameData();
    ExpectCodesAndVersion(reader);

    EXPECT_EQ(reader.Tag(), "OBJ_");
    // The package's two objects, and the engine's internal one the table also holds.
    const uint32_t objects = reader.U32();
    uint32_t inTable = 0;
    Object_ForEach([&](CObject*) { ++inTable; });
    EXPECT_EQ(objects, inTable);
    int seen = 0;
    for (uint32_t o = 0; o < objects; ++o) {
        const uint32_t index = reader.U32();
        reader.U32(); // flags
        reader.U32(); // sprite
        reader.U32(); // mask
        reader.U32(); // depth
        reader.U32(); // parent
        const std::string name = reader.Text();
        std::vector<uint32_t> counts;
        for (int type = 0; type < 15; ++type) {
            const uint32_t count = reader.U32();
            counts.push_back(count);
            for (uint32_t e = 0; e < count; ++e) {
                const uint32_t subtype = reader.U32();
                const uint32_t codeIndex = reader.U32();
                const uint64_t address = reader.U64();
                const std::string codeName = reader.Text();
                EXPECT_EQ(codeName, "vtl_Object_obj_events_" + std::string(type == 0 ? "Create_" : "Step_") +
                                        std::to_string(subtype));
                ExpectCode(codeIndex, address, codeName);
            }
        }
        if (name == "obj_plain") {
            ++seen;
            EXPECT_EQ(index, 0u);
            EXPECT_EQ(counts, std::vector<uint32_t>(15, 0)) << "fifteen zeros";
        } else if (name == "obj_events") {
            ++seen;
            EXPECT_EQ(index, 1u);
            std::vector<uint32_t> expected(15, 0);
            expected[0] = 1;
            expected[3] = 1;
            EXPECT_EQ(counts, expected);
        }
    }
    EXPECT_EQ(seen, 2);

    EXPECT_EQ(reader.Tag(), "SCRT");
    EXPECT_EQ(reader.U32(), 2u);
    const uint32_t greetIndex = reader.U32();
    const uint64_t greetCode = reader.U64();
    const uint64_t greetEntry = reader.U64();
    ExpectCode(greetIndex, greetCode, "vtl_Script_greet");
    EXPECT_EQ(greetEntry, greetCode + static_cast<uint64_t>(CodeAt(greetCode)->m_startOffset));
    EXPECT_EQ(reader.Text(), "greet");
    EXPECT_EQ(reader.U32(), 0xFFFFFFFFu) << "the slot without code";
    reader.Text();

    ExpectFunctions(reader);

    EXPECT_EQ(reader.Tag(), "CCOD");
    EXPECT_EQ(reader.U32(), 1u);
    EXPECT_EQ(reader.Text(), "rm_one");
    const uint32_t roomCode = reader.U32();
    ExpectCode(roomCode, reader.U64(), "vtl_RoomCC_rm_one");
    EXPECT_EQ(reader.U32(), 2u) << "only the instances with creation code";
    for (const auto& [id, name] : {std::pair{100001u, "inst_first"}, std::pair{100003u, "inst_second"}}) {
        const uint32_t instanceCode = reader.U32();
        ExpectCode(instanceCode, reader.U64(), "vtl_Inst_a");
        EXPECT_EQ(reader.Text(), name) << "the one without code takes no name";
        EXPECT_EQ(reader.U32(), id);
    }

    EXPECT_EQ(reader.Tag(), "TMLN");
    EXPECT_EQ(reader.U32(), 1u);
    EXPECT_EQ(reader.Text(), "tl_intro");
    EXPECT_EQ(reader.U32(), 2u);
    for (const auto& [step, name] : {std::pair{0u, "vtl_Timeline_tl_0"}, std::pair{30u, "vtl_Timeline_tl_30"}}) {
        EXPECT_EQ(reader.U32(), step);
        const uint32_t index = reader.U32();
        ExpectCode(index, reader.U64(), name);
    }
    ExpectAddresses(reader);
}

// Without objects the section is its tag and a count of 0, and the scripts follow.
TEST(DebugGameData, NoObjectsIsACountOfZero) {
    LoadedPackage package("code vtl_Script_only {\n    exit\n}\nscripts {\n    only vtl_Script_only\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ReplyReader reader = GameData();
    ExpectCodesAndVersion(reader);
    EXPECT_EQ(reader.Tag(), "OBJ_");
    EXPECT_EQ(reader.U32(), 0u);
    EXPECT_EQ(reader.Tag(), "SCRT");
}

bool GlobalIsSet(const char* name) {
    const int32_t id = Variable_FindId(name);
    return id >= 0 && Object_OwnSlot(GlobalObject, id) != nullptr;
}

// The global initialisation code is a code entry of the game before it runs: the scripts'
// preparation makes it, so that a debugger attached in the start-up wait is given its name and
// address and can stop in it; running it makes no second entry. (It was made only as it ran,
// after the wait, and no section gave its address.)
TEST(DebugGameData, ListsTheGlobalCodeWithItsAddressBeforeItRuns) {
    LoadedPackage package("code vtl_GlobalScript_setup {\n    push.i.e 7\n    conv.i.v\n    pop.v.v global.ready\n}\n"
                          "code vtl_Script_only {\n    exit\n}\n"
                          "scripts {\n    only vtl_Script_only\n}\n"
                          "glob {\n    vtl_GlobalScript_setup\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ASSERT_TRUE(Script_PrepareCode());
    ReplyReader reader = GameData();
    EXPECT_EQ(reader.Tag(), "VER_");
    reader.U32();
    reader.U32();
    EXPECT_EQ(reader.Tag(), "CODE");
    EXPECT_EQ(reader.U32(), 2u) << "the script's code and the global code";
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        reader.U32();
        names.push_back(reader.Text());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"vtl_GlobalScript_setup", "vtl_Script_only"}));
    const CCode* global = Script_GlobalInitCode(0);
    ASSERT_NE(global, nullptr);
    EXPECT_STREQ(global->m_name, "vtl_GlobalScript_setup");
    EXPECT_FALSE(GlobalIsSet("ready")) << "made, not run";

    ASSERT_TRUE(Script_RunGlobalCode());
    EXPECT_TRUE(GlobalIsSet("ready")) << "run once the scripts' preparation is done";
    EXPECT_EQ(CCode_ListCount(), 2) << "running it made no second entry";
    EXPECT_EQ(Script_GlobalInitCode(0), global);
}

} // namespace
