/*
 * Formats each console write into memory instead of printing it. The constructor saves the three
 * global console pointers and aims them at Capturing objects; the destructor restores them, so
 * nested captures have to end in reverse order. Both arrays run debug, output, error, an order the
 * accessors and CapturedIndex rely on.
 */
#include "console_capture.h"

#include <cstdarg>
#include <cstdio>

struct ConsoleCapture::Capturing final : tagIConsole {
    bool Init() override { return true; }
    void Output(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        va_list copy;
        // Measuring uses up an argument list, so it works on a copy and leaves the original for
        // the real formatting.
        va_copy(copy, args);
        int length = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (length > 0) {
            // vsnprintf also writes a terminating null: "abc" needs 4 bytes, and the last is
            // dropped again.
            std::string line(static_cast<size_t>(length) + 1, '\0');
            std::vsnprintf(line.data(), line.size(), format, args);
            line.pop_back();
            text += line;
        }
        // An empty or failed write is recorded as 0, so the entries still match the calls one for
        // one.
        writes.push_back(length > 0 ? static_cast<size_t>(length) : 0);
        va_end(args);
    }
    std::string text;
    std::vector<size_t> writes;
};

ConsoleCapture::ConsoleCapture() {
    tagIConsole** consoles[3] = {&DebugConsole, &OutputConsole, &ErrorConsole};
    for (int i = 0; i < 3; ++i) {
        m_saved[i] = *consoles[i];
        m_consoles[i] = new Capturing();
        *consoles[i] = m_consoles[i];
    }
}

ConsoleCapture::~ConsoleCapture() {
    tagIConsole** consoles[3] = {&DebugConsole, &OutputConsole, &ErrorConsole};
    for (int i = 0; i < 3; ++i) {
        *consoles[i] = m_saved[i];
        delete m_consoles[i];
    }
}

const std::string& ConsoleCapture::Debug() const { return m_consoles[0]->text; }
const std::string& ConsoleCapture::Output() const { return m_consoles[1]->text; }
const std::string& ConsoleCapture::Error() const { return m_consoles[2]->text; }

namespace {

// A pointer to neither the debug nor the output console counts as the error console.
int CapturedIndex(tagIConsole** console) { return console == &DebugConsole ? 0 : console == &OutputConsole ? 1 : 2; }

} // namespace

std::string ConsoleCapture::Take(tagIConsole** console) {
    Capturing* taken = m_consoles[CapturedIndex(console)];
    std::string text;
    text.swap(taken->text);
    taken->writes.clear();
    return text;
}

const std::vector<size_t>& ConsoleCapture::WriteSizes(tagIConsole** console) const {
    return m_consoles[CapturedIndex(console)]->writes;
}

void ConsoleCapture::Clear() {
    for (Capturing* c : m_consoles) {
        c->text.clear();
        c->writes.clear();
    }
}
