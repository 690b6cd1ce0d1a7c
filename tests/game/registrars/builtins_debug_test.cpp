/*
 * Calls the debug_event and show_debug_overlay built-ins the way a script would and checks what
 * they leave behind. A debug_event call can turn a process-wide switch, print to the console or
 * fill the object it returns, so the tests read the flags, the captured console text and the
 * report's members. The flags, the current room and the sprite table outlive a test, which is why
 * each test that changes them saves the old state or frees what it added.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "assets/sprites/sprite_table.h"
#include "debugger/debugger_state.h"
#include "foundation/run/command_line_flags.h"
#include "game/registrars/builtins_debug.h"
#include "rooms/room.h"
#include "script/gc/collector.h"
#include "script/script_fixture.h"
#include "script/vm/vm_variables.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/package_fixture.h"

namespace {

// The report debug_event answers, with its member names, kept alive while the test reads it.
struct Report {
    // The answer is held by a C++ object the collector does not scan, so it is added to the global
    // roots. The argument string can be released as soon as the call has returned.
    explicit Report(const char* text) {
        TestGlobalRoots();
        RValue argument = String(text);
        value = CallBuiltin("debug_event", {argument});
        RValue_SetUndefined(&argument);
        EXPECT_EQ(RValue_Kind(&value), KIND_OBJECT);
        GC_AddGlobalRoot(value.obj);
    }
    ~Report() { RValue_SetUndefined(&value); }
    // An object that never got a member may have no property map, so a null map counts as 0, the
    // same as an empty one.
    int32_t MemberCount() const {
        return value.obj->m_propertyMap != nullptr ? value.obj->m_propertyMap->Count() : 0;
    }
    const RValue* Member(const char* name) const { return value.obj->FindMemberByName(name); }
    RValue value{};
};

// The switches the commands turn, saved and put back.
struct Switches {
    Switches()
        : badRefs(VM_IgnoreBadReferences), multithread(GC_IsMultithreadedRequested()),
          vmTrace(g_CommandLine.vmTrace), breakOnError(BreakOnErrorFlag) {}
    ~Switches() {
        VM_IgnoreBadReferences = badRefs;
        GC_SetMultithreaded(multithread);
        g_CommandLine.vmTrace = vmTrace;
        BreakOnErrorFlag = breakOnError;
    }
    bool badRefs, multithread, vmTrace, breakOnError;
};

TEST(DebugEvent, CommandsMatchOnTheirLeadingCharactersOnly) {
    Switches saved;
    struct Case {
        const char* text;
        bool* flag; // null: the collector's multithreaded switch
        bool before;
        bool after;
    };
    bool multithread = false;
    // Where a command should act, before and after differ, so a command that does nothing fails
    // its row. "MultithreadGCOfWhatever" shares just "MultithreadGCOf" with the off command, and
    // those 15 characters are enough to turn the switch off.
    const Case cases[] = {
        {"VMBadRefsIgnore", &VM_IgnoreBadReferences, false, true},
        {"VMBadRefsCrash", &VM_IgnoreBadReferences, true, false},
        {"VMBadRefsCrashAndMore", &VM_IgnoreBadReferences, true, false},
        {"VMBadRefsIgnor", &VM_IgnoreBadReferences, false, false}, // one character short
        {"VMTraceOn", &g_CommandLine.vmTrace, false, true},
        {"VMTraceOff", &g_CommandLine.vmTrace, true, false},
        {"BreakOnError", &BreakOnErrorFlag, false, true},
        {"MultithreadGCOfWhatever", nullptr, true, false}, // 15 characters decide
        {"MultithreadGCOn", nullptr, false, true},
        {"unknown command", &VM_IgnoreBadReferences, true, true},
    };
    for (const Case& c : cases) {
        if (c.flag != nullptr) {
            *c.flag = c.before;
        } else {
            GC_SetMultithreaded(c.before);
        }
        Report report(c.text);
        // Must be read after the Report above has run the command. It is compared only in rows
        // with a null flag.
        multithread = GC_IsMultithreadedRequested();
        EXPECT_EQ(c.flag != nullptr ? *c.flag : multithread, c.after) << c.text;
        EXPECT_EQ(report.MemberCount(), 0) << c.text;
    }
}

TEST(DebugEvent, DumpMemoryIsReachedBySixCharacters) {
    ConsoleCapture consoles;
    for (const char* text : {"DumpMemory", "DumpMe"}) {
        Report report(text);
        const RValue* total = report.Member("totalUsed");
        ASSERT_NE(total, nullptr) << text;
        EXPECT_EQ(RValue_Kind(total), KIND_INT64);
        EXPECT_GT(total->i64, 0);
    }
    // Four characters fall short of the six that decide, so the answer is an object without
    // members.
    Report report("Dump");
    EXPECT_EQ(report.MemberCount(), 0);
}

// The newline that ends the text adds no empty last element, and the exact line counts below
// depend on that.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

TEST(DebugEvent, ResourceCountsPrintsAKindALineAndFillsTheCountPairs) {
    ConsoleCapture consoles;
    CRoom* saved = Room_Current();
    Room_SetCurrent(nullptr);
    {
        Report report("ResourceCounts");
        EXPECT_EQ(report.MemberCount(), 16);
        const std::vector<std::string> lines = Lines(consoles.Take());
        ASSERT_EQ(lines.size(), 20u);
        EXPECT_EQ(lines[0], "Resource Counts");
        EXPECT_EQ(lines[1].rfind("DS Lists: ", 0), 0u);
        EXPECT_EQ(lines[8].rfind("Sprites: ", 0), 0u) << "no instance line without a room";
        EXPECT_EQ(lines[19].rfind("Time Sources: ", 0), 0u);
        for (const char* name : {"listCount", "listMaxIndex", "mpGridCount", "bufferCount", "bufferMaxIndex"})
            EXPECT_NE(report.Member(name), nullptr) << name;
    }
    // With a room set, an instance line appears at index 8 and pushes the sprites to index 9, so
    // 20 lines become 21.
    CRoom room;
    Room_SetCurrent(&room);
    Sprite_Init();
    Sprite_AddEmpty();
    // Three sprites are added in all and one is deleted again, which leaves the 2 expected below.
    Sprite_Delete(Sprite_AddEmpty());
    Sprite_AddEmpty();
    {
        Report report("ResourceCounts");
        const std::vector<std::string> lines = Lines(consoles.Take());
        ASSERT_EQ(lines.size(), 21u);
        EXPECT_EQ(lines[8], "Instances: 0");
        EXPECT_EQ(lines[9], "Sprites: 2") << "the sprites that exist, not the slots";
    }
    Sprite_Free();
    Room_SetCurrent(saved);
}

TEST(ShowDebugOverlay, TurnsItsBitAndLeavesTheOthers) {
    const uint32_t saved = DebugOverlayFlags;
    // Starting with the audio bit set shows that neither turning the overlay on nor turning it off
    // overwrites the whole word.
    DebugOverlayFlags = DEBUG_OVERLAY_AUDIO;
    RValue result = CallBuiltin("show_debug_overlay", {BoolValue(1)});
    EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_AUDIO | DEBUG_OVERLAY_SHOWN);
    result = CallBuiltin("show_debug_overlay", {Number(0)});
    EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_AUDIO);
    DebugOverlayFlags = saved;
}

} // namespace
