#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/link/debug_link.h"
#include "debugger/link/debug_packets.h"
#include "debugger/debugger_state.h"
#include "script/package/debug_symbols.h"
#include "foundation/run/run_settings.h"
#include "script/calls/code_entry.h"
#include "script/vm/breakpoints.h"
#include "script/vm/vm_buffer.h"
#include "support/console_capture.h"
#include "support/vm_fixture.h"
#include "debugger/debug_wire.h"

namespace {

class DebugPackets : public ::testing::Test {
protected:
    void SetUp() override {
        DebugLink_Reset();
        Debugger_SetPaused(false);
    }
    void TearDown() override {
        DebugLink_Reset();
        Debugger_SetPaused(false);
        DebugSymbols_Free();
    }
    ConsoleCapture consoles;
};

// Commands without a reply send nothing at all; the unknown ones say so once on the error console.
TEST_F(DebugPackets, CommandsWithoutAReplySendNothing) {
    struct Case {
        uint32_t command;
        const char* error;
    };
    const Case cases[] = {
        {0, "ProcessDebugPacket called with unknown command 0\n"},
        {5, "ProcessDebugPacket called with unknown command 5\n"},
        {22, "ProcessDebugPacket called with unknown command 22\n"},
        {0xFFFFFFFFu, "ProcessDebugPacket called with unknown command -1\n"},
        {3, ""},
        {4, ""},
        {20, "Got Debugger quit command\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_TRUE(Answer(RequestOf(c.command)).empty());
        EXPECT_EQ(consoles.Take(&ErrorConsole), c.error);
    }
}

TEST_F(DebugPackets, PauseResumeAndQuitChangeTheLink) {
    Answer(RequestOf(3));
    EXPECT_TRUE(Debugger_IsPaused());
    Answer(RequestOf(4));
    EXPECT_FALSE(Debugger_IsPaused());
    EXPECT_FALSE(DebugLink().quitRequested);
    Answer(RequestOf(20));
    EXPECT_TRUE(DebugLink().quitRequested);
}

// The picked instance: exactly 16 bytes, magic, length, the command and the id (-1 for none).
TEST_F(DebugPackets, PickedInstanceIsSixteenBytes) {
    auto replies = Answer(RequestOf(15));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], Le().U32(kMagic).U32(16).U32(15).S32(-1).Get());

    DebugLink().pickedInstance = 100042;
    replies = Answer(RequestOf(15));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], Le().U32(kMagic).U32(16).U32(15).S32(100042).Get());
}

// A batch echoes each sub-command before its body; one that has no body is echoed alone and the
// batch goes on. The count answered is the number of sub-commands the request really holds.
TEST_F(DebugPackets, BatchAnswersEachSubCommandInOrder) {
    struct Case {
        const char* name;
        Le payload;
        Le reply;
        const char* output;
    };
    const Case cases[] = {
        {"two picks", Le().S32(2).U32(15).U32(15),
         Le().U32(kMagic).U32(32).U32(19).U32(2).U32(15).S32(-1).U32(15).S32(-1), ""},
        {"a command without a body", Le().S32(3).U32(15).U32(3).U32(15),
         Le().U32(kMagic).U32(36).U32(19).U32(3).U32(15).S32(-1).U32(3).U32(15).S32(-1),
         "Debug_ReadCommand: unknown command 3\n"},
        {"empty", Le().S32(0), Le().U32(kMagic).U32(16).U32(19).U32(0), ""},
        {"negative count", Le().S32(-5).U32(15), Le().U32(kMagic).U32(16).U32(19).U32(0), ""},
        {"count past the request", Le().S32(0x7FFFFFFF).U32(15).U32(15),
         Le().U32(kMagic).U32(32).U32(19).U32(2).U32(15).S32(-1).U32(15).S32(-1), ""},
        {"no count at all", Le(), Le().U32(kMagic).U32(16).U32(19).U32(0), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto replies = Answer(RequestOf(19, c.payload));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], c.reply.Get());
        EXPECT_EQ(consoles.Take(), c.output);
    }
}

// Reads stop at the record's end: bytes the record does not own read as zeros, however they look,
// and so does a word the record holds only part of.
TEST_F(DebugPackets, ReadsStopAtTheRecordsEnd) {
    std::vector<uint8_t> record = RequestOf(19, Le().S32(2).U32(15).U32(15));
    const int32_t cut = 20; // the header and the count; the sub-commands lie beyond
    auto replies = Answer(record, cut);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], Le().U32(kMagic).U32(16).U32(19).U32(0).Get());

    // A record too short for its command word is command 0.
    std::vector<uint8_t> shortRecord = RequestOf(15);
    EXPECT_TRUE(Answer(shortRecord, 12).empty());
    EXPECT_EQ(consoles.Take(&ErrorConsole), "ProcessDebugPacket called with unknown command 0\n");

    DebugRequest request(record.data(), 22);
    EXPECT_EQ(request.Command(), 19u);
    EXPECT_EQ(request.U32(), 2u);
    EXPECT_EQ(request.Remaining(), 2);
    EXPECT_EQ(request.U32(), 0u); // two of its bytes are the record's: it is not read
    EXPECT_EQ(request.Remaining(), 0);
    EXPECT_EQ(request.U64(), 0u);
}

// The debug-information reply has no command word: the file's bytes as they were read, or a zero
// word without a file.
TEST_F(DebugPackets, DebugInformationIsTheFileOrAZeroWord) {
    auto replies = Answer(RequestOf(21));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], Le().U32(kMagic).U32(12).U32(0).Get());
    EXPECT_EQ(consoles.Take(), "Debug_SendCVDebug: packet size 12\n");

    std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 8, 0, 0, 0, 'X', 'T', 'R', 'A', 0, 0, 0, 0};
    ASSERT_TRUE(DebugSymbols_Read(file.data(), static_cast<uint32_t>(file.size()), false));
    consoles.Clear();
    replies = Answer(RequestOf(21));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], Le().U32(kMagic).U32(24).Raw(file).Get());
    EXPECT_EQ(consoles.Take(), "Debug_SendCVDebug: packet size 24\n");
}

} // namespace

namespace {

// The breakpoint list sets and removes breakpoints at instruction addresses of loaded code, keeps
// each condition's bytes (with the newer format) for as long as its breakpoint stands, refuses
// what is not an instruction's first word, and ends with the request whatever its count says.
TEST_F(DebugPackets, TheBreakpointListSetsAndRemovesBreakpoints) {
    LoadedPackage package("code vtl_Script_a {\n    push.i.e 1\n    popz.i\n    push.i.e 2\n    popz.i\n}\n"
                          "scripts {\n a vtl_Script_a\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    uint8_t* code = package.ScriptCode("a")->m_bytecode->m_data;
    const bool newer = RunSettings_NewPackageFormat();
    Breakpoints_Reset();
    struct Case {
        const char* name;
        bool newerFormat;
    };
    for (const Case& c : {Case{"newer format: with conditions", true}, Case{"older format: no conditions", false}}) {
        SCOPED_TRACE(c.name);
        RunSettings_SetNewPackageFormat(c.newerFormat);
        DebugLink().breakpointsReceived = false;
        auto entry = [&](Le& list, const uint8_t* address, uint32_t set, const std::string& condition) -> Le& {
            list.U64(reinterpret_cast<uintptr_t>(address)).U32(set);
            if (!c.newerFormat) return list;
            list.U32(static_cast<uint32_t>(condition.size()));
            return list.Raw(std::vector<uint8_t>(condition.begin(), condition.end()));
        };
        Le set;
        set.U32(4);
        entry(set, code, 1, "cond");
        entry(set, code + 2, 1, "");     // inside an instruction
        entry(set, code + 4096, 1, "x"); // outside the code
        entry(set, code + 4, 1, "");
        EXPECT_TRUE(Answer(RequestOf(9, set)).empty());
        EXPECT_TRUE(DebugLink().breakpointsReceived);
        const Breakpoint* first = Breakpoint_Find(code);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->condition), first->conditionLength),
                  c.newerFormat ? "cond" : "");
        EXPECT_EQ(Breakpoint_Find(code + 2), nullptr);
        EXPECT_EQ(Breakpoint_Find(code + 4096), nullptr);
        EXPECT_NE(Breakpoint_Find(code + 4), nullptr);

        // Set again with another condition: the breakpoint keeps its own. Then removed, with a
        // count that promises more than the request holds.
        Le again;
        again.U32(1);
        entry(again, code, 1, "other");
        Answer(RequestOf(9, again));
        EXPECT_EQ(Breakpoint_Find(code)->conditionLength, c.newerFormat ? 4 : 0);
        Le remove;
        remove.U32(1000);
        entry(remove, code, 0, "");
        entry(remove, code + 4, 0, "");
        Answer(RequestOf(9, remove));
        EXPECT_EQ(Breakpoint_Find(code), nullptr);
        EXPECT_EQ(Breakpoint_Find(code + 4), nullptr);
        EXPECT_TRUE(DebugLink().conditions.empty());
    }
    // A condition size past the record's end takes what the record holds.
    RunSettings_SetNewPackageFormat(true);
    Le cut;
    cut.U32(1).U64(reinterpret_cast<uintptr_t>(code)).U32(1).U32(0xFFFFFFFFu).Raw({'a', 'b'});
    Answer(RequestOf(9, cut));
    ASSERT_NE(Breakpoint_Find(code), nullptr);
    EXPECT_EQ(Breakpoint_Find(code)->conditionLength, 2);
    Breakpoints_RemoveAll();
    RunSettings_SetNewPackageFormat(newer);
}

} // namespace
