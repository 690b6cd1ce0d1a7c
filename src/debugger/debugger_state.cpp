#include "debugger/debugger_state.h"

#include <cstdio>

bool NewDebuggerFlag = false;
bool DebuggerExpected = false;
bool DebuggerPaused = false;

namespace {

char g_host[256] = "";
int32_t g_hostPort = 0;

} // namespace

const char* Debugger_Host() { return g_host; }
int32_t Debugger_HostPort() { return g_hostPort; }
void Debugger_SetHost(const char* host) { std::snprintf(g_host, sizeof g_host, "%s", host != nullptr ? host : ""); }
void Debugger_SetHostPort(int32_t port) { g_hostPort = port; }

bool Debugger_StartServer() { return false; }
