#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/scoped_environment.h"

// A stand-in for the zenity program, written at test time into a folder of its own that goes
// first on PATH for the object's life. Each call (numbered from 0) records its arguments, prints
// the output scripted for its number and exits with the scripted status (0 when none is given);
// a call told to hold keeps running until it is released.
class FakeZenity {
public:
    FakeZenity();
    ~FakeZenity();
    FakeZenity(const FakeZenity&) = delete;
    FakeZenity& operator=(const FakeZenity&) = delete;

    // What call `call` prints on standard output and error, and its exit status.
    void Answer(int call, const std::string& output, int status, const std::string& errors = "");
    // Call `call` waits, once started, until `Release`.
    void Hold(int call);
    void Release(int call);

    // Calls started so far.
    int Calls() const;
    // The process id of call `call` (0 before it started).
    int ProcessId(int call) const;
    // The arguments call `call` was given (after the program's name).
    std::vector<std::string> Arguments(int call) const;
    // The folder that holds the program.
    std::string Folder() const { return m_scratch.Path() + "/bin"; }

private:
    ScratchDir m_scratch;
    std::string m_path;
    std::unique_ptr<ScopedEnvironment> m_environment;
};
