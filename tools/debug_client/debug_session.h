#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "debug_client/debug_client.h"
#include "debug_client/debug_expression_builder.h"
#include "debug_client/debug_replies.h"

// A debugger's session with one game: attached, it knows the game's code entries and source
// lines, keeps the breakpoints it set, runs, pauses and steps the game, waits for it to stop, and
// evaluates watches in it. The command line of kestle-debug and the tests drive it alike.
namespace debugclient {

// The step kinds of command 6.
enum class StepKind : uint32_t { Into = 0, Over = 1, Out = 2 };

class DebugSession {
public:
    // Attaches and reads the game data and the debug-symbol file.
    bool Attach(const std::string& host, int32_t port, int timeoutMs, std::string* error);
    // Leaves the game, which then runs on without breakpoints.
    void Disconnect();
    bool Attached() const { return m_client.Attached(); }
    const GameMap& Map() const { return m_map; }

    // Sets or removes the breakpoint at the address. A game waiting for its debugger starts once
    // the breakpoint list has come: until the game is started, breakpoints are kept for that list.
    bool Break(uint64_t address, bool set, std::string* error);
    const std::set<uint64_t>& Breakpoints() const { return m_breakpoints; }
    // The first time, the breakpoint list (which starts a waiting game) and a resume; afterwards,
    // resume. It returns once the game has taken it.
    bool Run(std::string* error);
    // Pause between frames (or inside a script that runs long).
    bool Pause(std::string* error);
    // A step; a game not started yet is started with it, and stops in the first code it runs.
    bool Step(StepKind kind, std::string* error);

    // The game's details (command 11 with the flags).
    bool Details(int32_t flags, GameDetails* details, std::string* error);
    // Asks until the game is paused, for at most `timeoutMs`; its details with the call stack.
    bool WaitForStop(int timeoutMs, GameDetails* details, std::string* error);
    // Evaluates expressions written in the engine's mnemonics (each ends with a ret), in the
    // paused code's frame (between frames: with a stand-in instance as self); their values in
    // order. An expression the engine could not run gives the text "Unable to evaluate".
    bool Evaluate(const std::vector<ExpressionSource>& expressions, std::vector<WireValue>* values,
                  std::string* error);

    // "vtl_Script_tick at 8 (line 3)"; "between frames" for the address that says no code runs;
    // the address in hexadecimal when the game data names no code entry there.
    std::string Where(uint64_t address, uint32_t pc) const;

    DebugClient& Client() { return m_client; }

private:
    DebugClient m_client;
    GameMap m_map;
    std::set<uint64_t> m_breakpoints;
    bool m_listSent = false;
    // Sends the breakpoint list and a resume.
    bool Start(std::string* error);
    bool Exchange(uint32_t command, const std::vector<uint8_t>& payload, std::vector<uint8_t>* reply,
                  std::string* error);
    bool Lost(std::string* error);
};

} // namespace debugclient
