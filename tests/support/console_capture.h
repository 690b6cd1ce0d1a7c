#pragma once

#include <string>
#include <vector>

#include "foundation/text/console.h"

// Replaces the three consoles for the life of the object and keeps what each was given.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::string& Debug() const;
    const std::string& Output() const;
    const std::string& Error() const;
    void Clear();
    // What the named console was given since the last take (the output console by default).
    std::string Take(tagIConsole** console = &OutputConsole);
    // The length of each write (each Output call) the named console was given since the last take
    // or clear: a console writes, flushes and appends to its log file once a call.
    const std::vector<size_t>& WriteSizes(tagIConsole** console = &OutputConsole) const;

private:
    struct Capturing;
    Capturing* m_consoles[3];
    tagIConsole* m_saved[3];
};
