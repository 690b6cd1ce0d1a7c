#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "game/lifecycle.h"
#include "game/package/chunk_readers.h"
#include "game/start/program_entry.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_hot_fields.h"
#include "packbuilder/package.h"
#include "packbuilder/source.h"
#include "script/gc/collector.h"
#include "script/gc/gc_thread.h"
#include "script/gc/global_object.h"
#include "script/gc/object_creation.h"
#include "script/package/chunk_tag.h"
#include "support/child_process.h"
#include "support/external_tools.h"
#include "support/gc_checks.h"
#include "support/package_fixture.h"
#include "support/scope_end.h"

namespace {

// What a chunk reader of the test's own saw while the package loaded: the generation new objects
// were given, whether the collector thread was running, and the object it made and kept as a
// member of the global object.
struct SeenWhileLoading {
    int32_t allocGeneration = -1;
    bool threadRunning = false;
    CVObjectBase* made = nullptr;
};
SeenWhileLoading g_seen;

bool MakeObjectWhileLoading(uint8_t*, uint32_t, uint8_t*) {
    g_seen.allocGeneration = GC_GetAllocGeneration();
    g_seen.threadRunning = GC_IsThreadRunning();
    g_seen.made = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    GlobalObject->SetMemberObject("made_while_loading", g_seen.made, 7);
    return true;
}

std::vector<uint8_t> PackageWithTestChunk() {
    packbuilder::Package package;
    package.AddRawChunk("TOBJ").bytes.U32(1);
    packbuilder::BuildResult built = package.Build();
    EXPECT_TRUE(built.Ok()) << built.error;
    return built.bytes;
}

void WaitForTheThread() {
    while (GC_IsHandOverPending()) std::this_thread::yield();
}

// The package loader starts the collector thread once the global object exists and makes what
// the walk builds in the oldest generation; the thread frees what young collections find while
// the game runs, and stops when the package goes, so that the next package starts without one.
TEST(CollectorThread, RunsFromThePackageLoadUntilThePackageGoes) {
    ASSERT_TRUE(ChunkReader_Add(ChunkTag("TOBJ"), MakeObjectWhileLoading));
    AtScopeEnd removeReader([] { ChunkReader_Remove(ChunkTag("TOBJ")); });
    const std::vector<uint8_t> bytes = PackageWithTestChunk();
    Lifecycle_PackageGone();
    ASSERT_FALSE(GC_IsThreadRunning());

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE("package " + std::to_string(pass + 1));
        g_seen = SeenWhileLoading{};
        {
            PackageFixture fixture(bytes);
            ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
            EXPECT_TRUE(GC_IsThreadRunning());
            EXPECT_TRUE(g_seen.threadRunning) << "started before the chunks are read";
            EXPECT_EQ(g_seen.allocGeneration, GC_GENERATION_COUNT - 1);
            ASSERT_NE(g_seen.made, nullptr);
            EXPECT_EQ(g_seen.made->m_generation, GC_GENERATION_COUNT - 1);
            ASSERT_NE(GlobalObject, nullptr);
            EXPECT_EQ(GlobalObject->m_generation, GC_GENERATION_COUNT - 1);
            EXPECT_EQ(GC_GetAllocGeneration(), 0) << "the game's own objects start young";

            {
                ObjectWatch global(GlobalObject);
                ObjectWatch made(g_seen.made);
                CVObjectBase* young = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
                EXPECT_EQ(young->m_generation, 0);
                ObjectWatch youngWatch(young);

                // Unreachable young objects go to the thread in one batch and come back freed.
                GC_Collect(0);
                EXPECT_TRUE(GC_IsMultithreadedActive());
                EXPECT_FALSE(youngWatch.Alive());
                WaitForTheThread();
                GC_ProcessFreeLists();

                // Full collections mark from the global object: it and what it holds stay.
                GC_CollectFull();
                EXPECT_TRUE(global.Alive());
                EXPECT_TRUE(made.Alive());
            }
        }
        EXPECT_FALSE(GC_IsThreadRunning()) << "stopped when the package went";
    }
}

// Instances that young collections find unreachable are freed on the thread, each giving its
// hot-field slot back there while the main thread makes the next batch (taking slots, writing
// their entries): every slot comes back once, and none of the alarms they had set is still
// counted. Under the thread sanitizer build a race between the two ends the test.
TEST(CollectorThread, InstancesFreedOnItGiveTheirHotFieldSlotsBack) {
    packbuilder::Package package;
    packbuilder::BuildResult built = package.Build();
    ASSERT_TRUE(built.Ok()) << built.error;
    Lifecycle_PackageGone();
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_TRUE(GC_IsThreadRunning());
    const int32_t inUse = InstanceHot_SlotsInUse();
    const int32_t setBefore = Instance_AlarmsSet(5);
    for (int batch = 0; batch < 8; ++batch) {
        for (int32_t i = 0; i < 500; ++i) {
            auto* unreachable = new CInstance(0.0f, 0.0f, 0, -1, false);
            unreachable->SetAlarm(5, i);
        }
        GC_Collect(0);
    }
    WaitForTheThread();
    GC_ProcessFreeLists();
    GC_CollectFull();
    WaitForTheThread();
    GC_ProcessFreeLists();
    EXPECT_EQ(InstanceHot_SlotsInUse(), inUse);
    EXPECT_EQ(Instance_AlarmsSet(5), setBefore);
}

// A failed load leaves no thread behind once the package goes.
TEST(CollectorThread, AFailedLoadStopsItWhenThePackageGoes) {
    packbuilder::Package package;
    package.AddRawChunk("ZZZZ").bytes.U32(1); // a chunk nobody reads fails the walk
    packbuilder::BuildResult built = package.Build();
    ASSERT_TRUE(built.Ok()) << built.error;
    {
        PackageFixture fixture(built.bytes);
        ASSERT_TRUE(fixture.Scan());
        EXPECT_FALSE(fixture.Walk());
        EXPECT_TRUE(GC_IsThreadRunning());
    }
    EXPECT_FALSE(GC_IsThreadRunning());
}

// The program plays two packages in one process ("-exit"), each ending itself in its first frame:
// each pass starts the thread with its package and stops it at its end. The program's entry runs
// in a child of this process, so under the thread sanitizer build it is the sanitized one, and a
// race would end it with its report.
TEST(CollectorThread, TheProgramStartsAndStopsItForEachPackage) {
    ScratchDir folder;
    std::string paths[2];
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "first" : "second";
        packbuilder::BuildResult built = packbuilder::BuildFromSource(
            "code vtl_GlobalScript_" + name + " {\n push.i 100000\n conv.i.v\n call @@NewVTLObject@@ 1\n"
            " popz.v\n push.s \"" + name + "\"\n conv.s.v\n call show_debug_message 1\n popz.v\n"
            " call game_end 0\n popz.v\n exit\n}\n"
            "code vtl_Script____struct___0 {\n exit\n}\n"
            "scripts {\n vtl_Script____struct___0 vtl_Script____struct___0 constructor\n}\n"
            "glob {\n vtl_GlobalScript_" + name + "\n}\n");
        ASSERT_TRUE(built.Ok()) << built.error;
        paths[i] = folder.Write(name + ".win", std::string(built.bytes.begin(), built.bytes.end()));
    }
    Lifecycle_PackageGone();
    ASSERT_FALSE(GC_IsThreadRunning()) << "the child starts from one thread";
    std::string output;
    const int code = RunInChildProcessWithOutput(
        [&] {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            std::vector<std::string> arguments = {"kestle", "-game", paths[0], "-exit", paths[1]};
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            const int status = Kestle_Main(static_cast<int>(argv.size()), argv.data());
            std::fflush(nullptr);
            _exit(status == 0 && !GC_IsThreadRunning() ? 0 : 1);
        },
        &output);
    EXPECT_EQ(code, 0) << output;
    const size_t first = output.find("first\n");
    const size_t second = output.find("second\n");
    EXPECT_NE(first, std::string::npos) << output;
    EXPECT_NE(second, std::string::npos) << output;
    EXPECT_LT(first, second) << output;
    EXPECT_EQ(output.find("ThreadSanitizer"), std::string::npos) << output;
}

// "-headless" plays no frame and collects nothing while it runs: the package loads with the
// collector off and without its thread (a chunk reader of the test's own looks), no step event
// runs, and the game's global code still does.
TEST(CollectorThread, AHeadlessRunStartsNoThreadAndRunsNoFrame) {
    ASSERT_TRUE(ChunkReader_Add(ChunkTag("TOBJ"), MakeObjectWhileLoading));
    AtScopeEnd removeReader([] { ChunkReader_Remove(ChunkTag("TOBJ")); });
    ScratchDir folder;
    packbuilder::BuildResult built = packbuilder::BuildFromSource(
        "chunk TOBJ {\n u32 1\n}\n"
        "code vtl_GlobalScript_init {\n push.s \"global code\"\n conv.s.v\n call show_debug_message 1\n popz.v\n"
        " exit\n}\n"
        "code step {\n push.s \"a step\"\n conv.s.v\n call show_debug_message 1\n popz.v\n exit\n}\n"
        "glob {\n vtl_GlobalScript_init\n}\n"
        "object obj_step {\n event 3 0 step\n}\n"
        "room \"rm_only\" {\n instance 0 0 0 100001\n}\n"
        "gen8 {\n rooms 0\n}\n");
    ASSERT_TRUE(built.Ok()) << built.error;
    const std::string path = folder.Write("game.win", std::string(built.bytes.begin(), built.bytes.end()));
    Lifecycle_PackageGone();
    std::string output;
    const int code = RunInChildProcessWithOutput(
        [&] {
            g_seen = SeenWhileLoading{};
            std::vector<std::string> arguments = {"kestle", "-game", path, "-headless"};
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            const int status = Kestle_Main(static_cast<int>(argv.size()), argv.data());
            std::fflush(nullptr);
            _exit(status != 0 ? 1 : g_seen.made == nullptr ? 2 : g_seen.threadRunning ? 3 : 0);
        },
        &output);
    EXPECT_EQ(code, 0) << "1: the run failed, 2: the chunk was not read, 3: the thread ran\n" << output;
    EXPECT_NE(output.find("global code\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("a step"), std::string::npos) << output;
}

} // namespace

