#pragma once

#include <cstdint>

// What the net floor installs into the floors below it: the request pump's reaping of finished
// HTTP transfers, and the downloads of sprites named by URLs.
void Net_InstallHooks();

class cvSocket;

// Where the debugger's server reaches the debugger above it, installed by the debugger as one
// table whose entries are all set. Not installed: its clients still log in, and their records
// are dropped.
struct DebuggerLinkOps {
    // The client's login was taken.
    void (*onLogin)(cvSocket* client);
    // One record of a logged-in client that begins with the debugger header.
    void (*onRecord)(cvSocket* client, const uint8_t* record, int32_t length);
    // A logged-in client left; the client is still whole during the call.
    void (*onDisconnect)(cvSocket* client);
};

struct NetHooks {
    const DebuggerLinkOps* debugger = nullptr;
};

const NetHooks& NetHooks_Get();
void NetHooks_SetDebugger(const DebuggerLinkOps* ops);
// Takes every entry out.
void NetHooks_Reset();
