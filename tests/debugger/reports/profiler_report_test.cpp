#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "debugger/reports/profiler_report.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/profiler.h"
#include "script/builtins/builtin_functions.h"
#include "support/console_capture.h"
#include "support/external_tools.h"
#include "support/profiler_session.h"

namespace {

// Little-endian fields as the debugger's typed writes lay them out.
class Bytes {
public:
    Bytes& S32(int32_t value) { return Raw(&value, 4); }
    Bytes& U32(uint32_t value) { return Raw(&value, 4); }
    Bytes& F32(float value) { return Raw(&value, 4); }
    const std::vector<uint8_t>& Get() const { return m_bytes; }

private:
    Bytes& Raw(const void* value, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(value);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size); // the test machine is little-endian
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

std::vector<uint8_t> Packet() {
    IBuffer buffer(16, BUFFER_GROW, 1);
    CProfiler::WritePacket(&buffer);
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.usedSize);
}

constexpr int32_t Links(int32_t next, int32_t first) {
    return static_cast<int32_t>(static_cast<uint32_t>(next & 0xFFFF) << 16 | static_cast<uint32_t>(first & 0xFFFF));
}

std::string Pad(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// A report row: the name in 50 columns, then the two figures in 12 each, then the calls a frame.
std::string Row(const std::string& name, const char* msPerFrame, const char* msPerCall, const char* callsPerFrame) {
    return Pad(name, 50) + " " + Pad(msPerFrame, 12) + " " + Pad(msPerCall, 12) + " " + callsPerFrame + "\n";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A built-in of the test's own at a known index of the function table; the table is freed again
// when the test made it.
class TestBuiltin {
public:
    TestBuiltin() : m_before(Function_GetCount()) {
        Function_Add("test_profiled_builtin", [](RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {}, 0);
    }
    ~TestBuiltin() {
        if (m_before == 0) Function_FreeTable();
    }
    TestBuiltin(const TestBuiltin&) = delete;
    TestBuiltin& operator=(const TestBuiltin&) = delete;
    uint32_t Index() const { return static_cast<uint32_t>(m_before); }

private:
    int32_t m_before;
};

// The code-name table the report would build from the code list: index 1 has no name.
void GiveCodeNames() {
    auto** names = static_cast<const char**>(MEMORY_ALLOC_ZERO(sizeof(const char*) * 3));
    names[0] = "vtl_Script_a";
    names[2] = "vtl_Object_b_Step_0";
    CProfiler::SetCodeNames(names);
}

} // namespace

// A packet asked while a frame is open is s32 0 and keeps the data; the next one carries the
// counts, the three totals in milliseconds, every node (key as id + kind x 100000, calls, time,
// links) and the history (or u32 0 without one), and then everything starts again.
TEST(ProfilerPacket, BytesOfASmallTreeAndTheResetAfter) {
    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "newer format: no history" : "older format: with history");
        ProfilerSession session({}, nullptr, 0, newer);
        CProfiler::SetCapture(true);
        session.Times({1000});
        CProfiler::BeginFrame();
        session.Times({1000, 1000, 1000});
        CProfiler::BeginStep();
        session.Times({1100, 1100});
        CProfiler::Begin(PROFILE_CODE, 3);
        session.Times({1400});
        CProfiler::End();
        EXPECT_EQ(Packet(), Bytes().S32(0).Get()) << "the frame is open";
        session.Times({1500, 1500});
        CProfiler::EndStep();
        session.Times({1600});
        CProfiler::EndFrame();

        Bytes expected;
        expected.S32(1).F32(0.6f).F32(0.5f).F32(0.0f).S32(3);
        expected.U32(0).U32(0).U32(0).S32(1).S32(-1);
        expected.U32(600021).U32(1).U32(500).S32(2).S32(-1);
        expected.U32(100003).U32(1).U32(300).S32(-1).S32(-1);
        if (newer) {
            expected.U32(0);
        } else {
            expected.U32(1).S32(600).S32(500).S32(3);
            expected.S32(0).S32(0).S32(Links(-1, 1));
            expected.S32(600021).S32(500).S32(Links(-1, 2));
            expected.S32(100003).S32(300).S32(Links(-1, -1));
        }
        EXPECT_EQ(Packet(), expected.Get());

        const ProfilerState& state = CProfiler::State();
        EXPECT_EQ(state.frameCount, 0);
        EXPECT_EQ(state.nodeCount, 1);
        EXPECT_EQ(state.nodes[0].firstChild, -1);
        EXPECT_EQ(state.totalFrameMicroseconds + state.totalStepMicroseconds + state.totalWallMicroseconds, 0u);
        EXPECT_EQ(state.historyCount, 0);
        EXPECT_EQ(Packet(), Bytes().S32(0).Get()) << "nothing counted since";
    }
}

// The report: the package and platform, the figures in 30 columns, the column header and one row
// per key, both calling paths of a key summed, sorted by total time; what it cannot name is "<?>".
TEST(ProfilerReport, RowsSumEachKeyAndSortByTotal) {
    ScratchDir folder;
    const std::string path = folder.Path() + "/dump.txt";
    TestBuiltin builtin;
    ProfilerSession session({.builtinCount = static_cast<int32_t>(builtin.Index()) + 1,
                             .codeCount = 3,
                             .packagePath = "games/demo/data.win"},
                            path.c_str(), 5);
    GiveCodeNames();
    session.Times({1000});
    CProfiler::BeginFrame();
    session.At(1000);
    CProfiler::Begin(PROFILE_ENGINE, PROFILE_HANDLE_STEP);
    CProfiler::AddSample(PROFILE_CODE, 0, 300);
    CProfiler::End();
    CProfiler::Begin(PROFILE_ENGINE, PROFILE_HANDLE_ALARM);
    CProfiler::AddSample(PROFILE_CODE, 0, 100);
    CProfiler::End();
    CProfiler::AddSample(PROFILE_BUILTIN, builtin.Index(), 250);
    CProfiler::AddSample(PROFILE_BUILTIN, builtin.Index(), 250);
    CProfiler::AddSample(PROFILE_CODE, 1, 50);                // a code entry without a name
    CProfiler::AddSample(PROFILE_CODE, 5, 40);                // past the code count
    CProfiler::AddSample(PROFILE_ENGINE, 30, 30);             // past the categories
    CProfiler::AddSample(PROFILE_BUILTIN, builtin.Index() + 7, 20); // past the built-ins
    CProfiler::AddSample(3, 2, 10);                           // a kind nothing opens
    session.Times({3000});
    CProfiler::EndFrame();
    session.Times({4000, 5000});
    CProfiler::BeginFrame();
    CProfiler::EndFrame();

    ConsoleCapture consoles;
    CProfiler::DumpAtEnd();
    EXPECT_EQ(consoles.Output(), "Dumping profile data to " + path + "\n");
    const std::string expected = "games/demo/data.win (Linux)\n\n" + Pad("Frame Count:", 30) + " 2\n" +
                                 Pad("Frame total ms:", 30) + " 3\n" + Pad("Average frame time(ms):", 30) + " 1.50\n" +
                                 Pad("Average step time(ms):", 30) + " 0.00\n\n" +
                                 Pad("CALL", 50) + " " + Pad("MS/FRAME", 12) + " " + Pad("MS/CALL", 12) + " CALLS/FRAME\n" +
                                 Row("test_profiled_builtin", "0.250", "0.250", "1.000") +
                                 Row("vtl_Script_a", "0.200", "0.200", "1.000") + Row("<?>", "0.025", "0.050", "0.500") +
                                 Row("<?>", "0.020", "0.040", "0.500") + Row("<?>", "0.015", "0.030", "0.500") +
                                 Row("<?>", "0.010", "0.020", "0.500") + Row("<?>", "0.005", "0.010", "0.500") +
                                 Row("[HandleStep]", "0.000", "0.000", "0.500") +
                                 Row("[HandleAlarm]", "0.000", "0.000", "0.500");
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(CProfiler::State().frameCount, 2) << "a dump resets nothing";
}

// A report before any frame was counted gives 0 for the averages and the per-frame figures rather
// than dividing by 0; a file that cannot be made is reported and nothing more happens.
TEST(ProfilerReport, NoFrameCountedAndAFileThatCannotBeOpened) {
    ScratchDir folder;
    const std::string path = folder.Path() + "/dump.txt";
    ProfilerSession session({.codeCount = 3}, path.c_str(), 5);
    GiveCodeNames();
    session.At(1000);
    CProfiler::BeginFrame();
    CProfiler::AddSample(PROFILE_CODE, 2, 100);
    ConsoleCapture consoles;
    CProfiler::Dump();
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find(Pad("Frame Count:", 30) + " 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find(Pad("Average frame time(ms):", 30) + " 0.00\n"), std::string::npos) << text;
    EXPECT_NE(text.find(Row("vtl_Object_b_Step_0", "0.000", "0.100", "0.000")), std::string::npos) << text;

    folder.Write("plain", "a file, not a folder");
    ProfilerSession refused({}, (folder.Path() + "/plain/dump.txt").c_str(), 5);
    consoles.Take();
    CProfiler::Dump();
    EXPECT_EQ(consoles.Output(), "Dumping profile data to " + folder.Path() + "/plain/dump.txt\n...FAILED to open file\n");
}

// A "-profiledump" run that ends before its first frame has no tree yet: its report at the end has
// the figures and the column header, and no row.
TEST(ProfilerReport, ARunEndingBeforeItsFirstFrameReportsNoRow) {
    ScratchDir folder;
    const std::string path = folder.Path() + "/dump.txt";
    ProfilerSession session({.codeCount = 3}, path.c_str(), 5);
    ASSERT_EQ(CProfiler::State().nodes, nullptr);
    ConsoleCapture consoles;
    CProfiler::DumpAtEnd();
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find(Pad("Frame Count:", 30) + " 0\n"), std::string::npos) << text;
    const size_t header = text.find("CALL");
    ASSERT_NE(header, std::string::npos) << text;
    EXPECT_EQ(text.find('\n', header) + 1, text.size()) << "no row after the header";
}

// The names the report gives engine categories and platforms, at both ends of their tables.
TEST(ProfilerReport, CategoryAndPlatformNames) {
    EXPECT_STREQ(Profiler_CategoryName(PROFILE_HANDLE_COLLISION), "HandleCollision");
    EXPECT_STREQ(Profiler_CategoryName(PROFILE_PHYSICS_WORLD_UPDATE), "PhysicsWorldUpdate");
    EXPECT_STREQ(Profiler_CategoryName(PROFILE_END_FRAME), "End_Frame");
    EXPECT_EQ(Profiler_CategoryName(PROFILE_CATEGORY_COUNT), nullptr);
    EXPECT_STREQ(Profiler_PlatformName(0), "Win32");
    EXPECT_STREQ(Profiler_PlatformName(6), "Linux");
    EXPECT_STREQ(Profiler_PlatformName(18), "Windows UWP");
    EXPECT_STREQ(Profiler_PlatformName(19), "?");
    EXPECT_STREQ(Profiler_PlatformName(-1), "?");
}
