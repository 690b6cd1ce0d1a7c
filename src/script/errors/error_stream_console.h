#pragma once

#include "foundation/text/console.h"

// A console that collects its lines in memory, where error texts are assembled. The text grows
// as needed; pieces are formatted through one shared 16 KB scratch buffer (longer pieces are cut),
// so one thread at a time.
class TErrStreamConsole final : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    bool Init() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // Appends the text as it stands: a text from script is never a format.
    const char* Append(const char* text);
    const char* Text() const { return m_text; }
    bool EndsWithLineBreak() const { return m_length > 0 && m_text[m_length - 1] == '\n'; }

private:
    unsigned m_capacity;
    unsigned m_length;
    char* m_text;
};
