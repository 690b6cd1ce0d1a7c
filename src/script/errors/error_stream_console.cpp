/*
 * Collects text in one growing heap buffer that stays terminated; formatted pieces pass through
 * the shared scratch buffer and then take the same append path as literal ones.
 */
#include "script/errors/error_stream_console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/memory/memory_manager.h"

namespace {
char g_scratch[16384];
}

TErrStreamConsole::TErrStreamConsole() : m_capacity(102400), m_length(0) {
    m_text = static_cast<char*>(MEMORY_ALLOC(m_capacity));
    m_text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager_Free(m_text); }

void TErrStreamConsole::Output(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(g_scratch, sizeof g_scratch, format, arguments);
    va_end(arguments);
    Append(g_scratch);
}

const char* TErrStreamConsole::Append(const char* text) {
    const unsigned length = static_cast<unsigned>(std::strlen(text));
    if (m_length + length + 2 >= m_capacity) {
        m_capacity += length + 1024;
        m_text = static_cast<char*>(MEMORY_REALLOC(m_text, m_capacity));
    }
    char* at = m_text + m_length;
    std::memcpy(at, text, length + 1);
    m_length += length;
    // Points at the piece just added, and holds only until a later append has to move the buffer.
    return at;
}
