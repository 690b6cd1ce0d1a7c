#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debug_client/debug_client.h"
#include "debugger/debugger_state.h"
#include "debugger/link/debug_link.h"
#include "debugger/link/debug_server.h"
#include "debugger/link/debug_thread.h"
#include "foundation/profiler.h"
#include "foundation/run/thread.h"
#include "net/wire_format.h"
#include "support/loopback_net.h"
#include "system/system_hooks.h"

namespace {

class DebugThread : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        DebugLink_Reset();
        LoopbackListener probe;
        m_port = probe.Port();
    }
    void TearDown() override {
        DebugLink_Reset();
        CProfiler::SetSuspended(false);
        NetTest::TearDown();
    }
    int32_t Open() {
        DebugLink().port = m_port;
        EXPECT_TRUE(DbgServer());
        return DebugLink().port;
    }
    // The picked-instance request answered without the test serving the link.
    static void ExpectAnswered(debugclient::DebugClient& debugger) {
        ASSERT_TRUE(debugger.Send(15));
        std::vector<uint8_t> reply;
        ASSERT_TRUE(debugger.ReadReply(&reply, 5000)) << "the polling thread answers";
        EXPECT_EQ(reply.size(), 16u);
        EXPECT_EQ(debugclient::GetU32(reply, 8), 15u);
    }
    int32_t m_port = 0;
};

// The thread serves the server on its own: the greeting, the login and requests are answered
// while the test never calls the link's service; the profiler is suspended meanwhile.
TEST_F(DebugThread, ServesTheServerWhileItRuns) {
    const int32_t port = Open();
    Debug_StartThread();
    EXPECT_TRUE(Debug_ThreadRunning());
    EXPECT_TRUE(CProfiler::State().suspended);
    debugclient::DebugClient debugger;
    std::string error;
    ASSERT_TRUE(debugger.Attach(port, 5000, &error)) << error;
    ExpectAnswered(debugger);
    Debug_StartThread(); // a second start keeps the one thread
    Debug_StopThread();
    EXPECT_FALSE(Debug_ThreadRunning());
    EXPECT_FALSE(CProfiler::State().suspended);
    Debug_StopThread(); // nothing to stop
    EXPECT_FALSE(Debug_ThreadRunning());
}

// A modal dialog shown while a debugger is connected runs the thread for as long as it is open;
// without a debugger no thread starts.
TEST_F(DebugThread, ModalDialogsRunItWhileADebuggerIsConnected) {
    ASSERT_NE(SystemHooks_Get().modalDialog, nullptr);
    const int32_t port = Open();
    {
        ModalDialogScope dialog;
        EXPECT_FALSE(Debug_ThreadRunning()) << "no debugger is connected";
    }
    Debug_StartThread();
    debugclient::DebugClient debugger;
    std::string error;
    ASSERT_TRUE(debugger.Attach(port, 5000, &error)) << error;
    Debug_StopThread();
    ASSERT_TRUE(Debug_IsConnected());
    {
        ModalDialogScope dialog;
        EXPECT_TRUE(Debug_ThreadRunning());
        EXPECT_TRUE(CProfiler::State().suspended);
        ExpectAnswered(debugger);
        // The pause runs on the thread; the answer to the request after it says it has run.
        debugger.Send(3);
        ExpectAnswered(debugger);
    }
    EXPECT_TRUE(Debugger_IsPaused()) << "commands run on the thread";
    EXPECT_FALSE(Debug_ThreadRunning());
    EXPECT_FALSE(CProfiler::State().suspended);
}

} // namespace
