#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "debugger/inspect/debug_handles.h"

struct CDebugServer;
struct Thread;

// The remote debugger's link: what its commands change between packets. One record, reset with
// the debugger's row of the lifecycle table.
struct DebugLinkState {
    // What start-up was told: open the server even in debug mode ("NewDebugger", a "debugIP"
    // port), and the development host the ping goes to ("debugIP"; empty for none) with its port.
    bool newDebugger = false;
    char host[256] = "";
    int32_t hostPort = 0;
    // The open server, or null.
    CDebugServer* server = nullptr;
    // The port the server opens on; raised by each port that could not be had.
    int32_t port = 6502;
    // A debugger has logged in.
    bool connected = false;
    // The server opened and the game has not run since.
    bool waitingForDebugger = false;
    // The debugger holds the game (pause command, or the start while waiting for it).
    bool paused = false;
    // The game stopped in code (a breakpoint, a step's end, an error) and no reply has yet told
    // the debugger it is paused; the debugger's own pause does not count.
    bool stopUnseen = false;
    // `Timing_Time` at the start of the last service of the server.
    int64_t lastServiceTime = 0;
    // The datagram socket that tells the development host where the server is, -1 for none; the
    // ping goes out while active, every half second.
    int32_t pingSocket = -1;
    bool pingActive = false;
    int64_t lastPingTime = 0;
    // The debugger's breakpoint list has arrived (the start-up wait ends with it).
    bool breakpointsReceived = false;
    // The compiled condition of each breakpoint the debugger set, by its address; the breakpoint
    // table points into these bytes.
    std::map<const uint8_t*, std::vector<uint8_t>> conditions;
    // Set by the quit command; the server closes once no debugger is connected.
    bool quitRequested = false;
    // The "Debugger Thread" serving the server while a modal dialog blocks the game, or null.
    Thread* pollingThread = nullptr;
    // The instance picked with the mouse while paused, -1 for none, and the mouse's buttons as the
    // picking last saw them (a pick is made when they change to some held).
    int32_t pickedInstance = -1;
    uint8_t pickButtons = 0;
    // Set while the server is being served: code a packet runs (a watch) does not serve it again.
    bool serving = false;
    // The reply being built; kept between packets so that its storage is reused.
    std::vector<uint8_t> reply;
    // The arrays and objects shown to the debugger, by the handles it was given.
    DebugHandles handles;
    // The frame tick waits for its next frame only while set; the status command turns it off for
    // a debugger that wants the game unpaced, and a departing debugger turns it back on.
    bool frameLimiting = true;
    // fps_real once per unpaused tick since the last status reply: up to 128 kept with the newer
    // package format, a running sum and count with the older.
    std::vector<float> frameSamples;
    double frameSampleSum = 0.0;
    int32_t frameSampleCount = 0;
    // The runtime error the game is paused on, which the next call-stack reply sends and clears.
    std::string pendingError;
};

DebugLinkState& DebugLink();
// Closes the server when one is open, and starts the record again.
void DebugLink_Reset();
// What named the package's instances goes with it, and the ping's socket with the socket table;
// the server stays for the next package.
void DebugLink_ForgetPackage();

// The pause and resume commands (resume is also what a disconnecting debugger leaves behind):
// profile capture is suspended while paused, and resuming brings a windowed game to the front.
// Both forget where a step began. A pause that arrives while code runs (served from inside a long
// script) stops that code before its next instruction.
void Debug_Pause();
void Debug_Resume();
// The resume command (4). A resume reaches the game at its next poll of the server, which may be
// in the pause loop of a stop the debugger has not been shown yet: that resume was sent while the
// game ran (a development environment sends one right behind its start-up breakpoint list), and
// releases nothing. Once a reply has shown the stop, a resume releases it.
void Debug_ResumeCommand();
// The paused word of the status and details replies (1 paused, 0 running); a reply that says
// paused has shown the debugger the stop.
uint32_t Debug_ReportPausedWord();
