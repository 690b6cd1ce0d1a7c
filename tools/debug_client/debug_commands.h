#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "debug_client/debug_session.h"

// The command line of kestle-debug: one command a line, each answered with a few lines of text.
// The list is `CommandLine::kHelp`. A command that cannot be done says why on the error stream
// and answers false; the session goes on.
namespace debugclient {

class CommandLine {
public:
    static const char* const kHelp;

    CommandLine(std::ostream& out, std::ostream& errors) : m_out(out), m_errors(errors) {}
    // Runs one line (blank lines and lines starting with '#' do nothing); false when it failed.
    bool Run(const std::string& line);
    // Set by "quit".
    bool Quitting() const { return m_quitting; }
    DebugSession& Session() { return m_session; }

private:
    struct Watch {
        int32_t number;
        std::string text;
        ExpressionSource source;
    };

    std::ostream& m_out;
    std::ostream& m_errors;
    DebugSession m_session;
    // Each breakpoint's address and how it was named, in the order they were set.
    std::vector<std::pair<uint64_t, std::string>> m_breakpointNames;
    std::vector<Watch> m_watches;
    int32_t m_nextWatch = 1;
    bool m_quitting = false;

    bool Fail(const std::string& command, const std::string& reason);
    bool Attach(const std::vector<std::string>& words);
    bool Breakpoint(const std::vector<std::string>& words, bool set);
    bool WaitAndShow(const std::string& command, int timeoutMs);
    bool ShowStop(const GameDetails& details);
    bool Print(const std::string& text);
    bool Set(const std::vector<std::string>& words, const std::string& line);
    bool ShowWatches();
    bool Instances();
    bool Stack();
};

} // namespace debugclient
