#include "debugger/link/debug_server.h"

#include <cstdlib>
#include <cstring>

#include "debugger/control/debug_breakpoint_list.h"
#include "debugger/control/debug_pause.h"
#include "debugger/control/debug_status.h"
#include "debugger/debugger_state.h"
#include "debugger/link/debug_link.h"
#include "debugger/link/debug_packets.h"
#include "foundation/profiler.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/thread.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "net/builtins_network.h"
#include "net/net_hooks.h"
#include "net/socket.h"
#include "net/socket_server.h"
#include "net/socket_table.h"
#include "platform/net/net_layer.h"
#include "platform/window/quit_signals.h"
#include "script/package/game_header.h"
#include "script/vm/breakpoints.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_execute.h"

namespace {

constexpr int32_t kServerAttempts = 5;
constexpr int64_t kPingIntervalMicroseconds = 500000;
constexpr char kPing[] = "VTS:Ping"; // sent without its zero
// "0" in the environment opens the server without waiting for a debugger at start-up: for
// test runs and for a game attached to later.
constexpr char kWaitSetting[] = "KESTLE_DEBUGGER_WAIT";
constexpr uint32_t kWaitPollMilliseconds = 16;

int32_t SendToClient(void* context, const uint8_t* bytes, int32_t length) {
    return static_cast<cvSocket*>(context)->Write(bytes, length);
}

void OnDebuggerLogin(cvSocket*) {
    DebuggerDestroyIPSocket();
    Debug_SetConnected(true);
}

void OnDebuggerRecord(cvSocket* client, const uint8_t* record, int32_t length) {
    ProcessDebugPacket(record, length, SendToClient, client);
}

// A debugger that leaves takes its breakpoints and handles with it, and lets the game run at its
// own pace.
void OnDebuggerDisconnect(cvSocket*) {
    Breakpoints_RemoveAll();
    Debug_ForgetBreakpointConditions();
    DebugLink().handles.Clear();
    DebugLink().frameLimiting = true;
    Debug_Resume();
    Debug_SetConnected(false);
}

// Marks the server as being served, so that code a packet runs does not serve it again.
class ServingScope {
public:
    ServingScope() { DebugLink().serving = true; }
    ~ServingScope() { DebugLink().serving = false; }
    ServingScope(const ServingScope&) = delete;
    ServingScope& operator=(const ServingScope&) = delete;
};

constexpr DebuggerLinkOps kDebuggerLinkOps = {OnDebuggerLogin, OnDebuggerRecord, OnDebuggerDisconnect};

void Ping() {
    DebugLinkState& link = DebugLink();
    if (!link.pingActive || Timing_Time() - link.lastPingTime <= kPingIntervalMicroseconds) return;
    SocketMutexGuard lock;
    link.lastPingTime = Timing_Time();
    ErrorConsole->Output("PingIP %s Port:%d\n", Debugger_Host(), Debugger_HostPort());
    if (link.pingSocket < 0 || link.pingSocket >= 1024) return;
    cvSocket* socket = SocketTable_Socket(link.pingSocket);
    if (socket == nullptr) return;
    const int32_t sent = socket->SendTo(Debugger_Host(), Debugger_HostPort(), reinterpret_cast<const uint8_t*>(kPing),
                                        static_cast<int32_t>(sizeof kPing - 1), true);
    OutputConsole->Output("---sent= %d\n", sent);
}

} // namespace

DebugServerReach DebugServer_ReachFor(const char* host) {
    const DebugServerReach loopback{Net_Loopback(), 0};
    uint32_t ip = 0;
    if (host == nullptr || host[0] == '\0' || (!Net_ParseDotted(host, &ip) && !Net_LookUp(host, &ip)) || ip == 0) {
        return loopback;
    }
    // Loopback is this machine; multicast and broadcast addresses name no one host.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&ip);
    if (bytes[0] == 127 || bytes[0] >= 224) return loopback;
    return {0, ip};
}

CDebugServer::CDebugServer() : server(new cvServer(false)) { usable = g_Network.started; }

CDebugServer::~CDebugServer() {
    server->Close();
    delete server;
}

bool DbgServer() { return DebugServer_Open(DebugServer_ReachFor(Debugger_Host())); }

bool DebugServer_Open(const DebugServerReach& reach) {
    DebugLinkState& link = DebugLink();
    if (link.server == nullptr) link.server = new CDebugServer();
    if (!link.server->usable) {
        ErrorConsole->Output("m_Debugger already set\n");
        return false;
    }
    // A debugger can pause the game and read its memory: the server listens on loopback, or, for
    // a development host elsewhere, on every address but takes that host alone.
    cvServer* server = link.server->server;
    for (int32_t attempt = 0; attempt < kServerAttempts; ++attempt) {
        ErrorConsole->Output("Creating Debugger server port:%d\n", link.port);
        if (server->Init(SOCKET_TCP, link.port, 1, true, reach.listenAddress) == 0) {
            server->onlyPeer = reach.onlyPeer;
            ErrorConsole->Output("[DbgServer]%d\n", link.port);
            // Running code now follows the debugger's steps and stops, and serves it.
            VM_SetDebugInterface(true);
            VM_SetDebugService(TickDebugger);
            return true;
        }
        ++link.port;
    }
    return false;
}

bool Debugger_StartServer() {
    DebugLinkState& link = DebugLink();
    ErrorConsole->Output("Start debug server2\n");
    link.port = static_cast<int32_t>(g_GameHeader.debuggerPort);
    if (!DbgServer()) {
        ErrorConsole->Output("[DbgServer]Failed\n");
        DebugServer_Close();
        return false;
    }
    Console_SetDebuggerCapture(!RunSettings_NewPackageFormat());
    DebuggerCreateIPSocket();
    const char* wait = std::getenv(kWaitSetting);
    link.waitingForDebugger = wait == nullptr || std::strcmp(wait, "0") != 0;
    return true;
}

bool Debugger_ServerExists() { return DebugLink().server != nullptr; }

void Debugger_WaitAtStartup() {
    DebugLinkState& link = DebugLink();
    if (!link.waitingForDebugger) return;
    ErrorConsole->Output("Waiting for debugger to connect...\n");
    // Killed after a quit, the server leaves nothing to wait for; a quit signal (SIGTERM, SIGINT)
    // ends the wait too, or a game no debugger comes for could not be stopped but by SIGKILL.
    while (link.server != nullptr && (link.waitingForDebugger || !link.breakpointsReceived) &&
           !QuitSignals_Received()) {
        TickDebugger();
        Thread_Sleep(kWaitPollMilliseconds);
    }
}

void DebugServer_Close() {
    DebugLinkState& link = DebugLink();
    delete link.server;
    link.server = nullptr;
    VM_SetDebugInterface(false);
    VM_SetDebugService(nullptr);
}

void DebugServer_WaitAndServe(int32_t milliseconds) {
    DebugLinkState& link = DebugLink();
    if (link.server == nullptr || link.serving) return;
    NetHandle handles[ClientSet::kCapacity];
    cvSocket* sockets[ClientSet::kCapacity];
    bool readable[ClientSet::kCapacity];
    int32_t count = 0;
    {
        SocketMutexGuard lock;
        count = link.server->server->PollEntries(handles, sockets);
    }
    if (count > 0) {
        Net_PollReadableFor(handles, count, readable, milliseconds);
    } else {
        Thread_Sleep(static_cast<uint32_t>(milliseconds));
    }
    ServingScope serving;
    link.server->server->Process();
}

void DebuggerCreateIPSocket() {
    if (Debugger_Host()[0] == '\0') return;
    ErrorConsole->Output("DebuggerCreateIPSocket\n");
    DebugLinkState& link = DebugLink();
    link.pingSocket = Network_CreateSocket(SOCKET_UDP, false, 0);
    link.pingActive = link.pingSocket >= 0;
}

void DebuggerDestroyIPSocket() {
    DebugLinkState& link = DebugLink();
    if (link.pingSocket >= 0) {
        ErrorConsole->Output("DebuggerDestroyIPSocket %d\n", link.pingSocket);
        FreeSocket(link.pingSocket);
        link.pingSocket = -1;
    }
    link.pingActive = false;
}

void Debug_SetConnected(bool connected) {
    DebugLink().connected = connected;
    if (connected) {
        ErrorConsole->Output("Debugger connected\n");
        return;
    }
    ErrorConsole->Output("Debugger disconnected\n");
    CProfiler::SetCapture(false);
}

bool Debug_IsConnected() { return DebugLink().connected; }

void TickDebugger() {
    DebugLinkState& link = DebugLink();
    if (link.server == nullptr || link.serving) return;
    link.lastServiceTime = Timing_Time();
    Breakpoints_RestoreOriginals();
    {
        ServingScope serving;
        link.server->server->Process();
    }
    if (link.server == nullptr) return;
    Breakpoints_Arm();
    if (link.paused) Debug_PickInstance();
    // A stop asked for while code ran and not reached before the code ended waits for no code.
    if (g_VM.CurrentVMFrame == nullptr) VM_DebugRequestPause(false);
    if (link.waitingForDebugger && !link.paused) link.waitingForDebugger = false;
    if (!link.paused) Debug_SampleFrame();
    Ping();
    if (!link.connected && link.quitRequested) {
        ErrorConsole->Output("Killing debug server\n");
        link.quitRequested = false;
        DebugServer_Close();
    }
}

void DebugServer_InstallHooks() { NetHooks_SetDebugger(&kDebuggerLinkOps); }
