/*
 * Swaps the stream's descriptor for a temporary file's and keeps a duplicate of the old one to
 * restore at the end.
 */
#include "support/captured_output.h"

#include <sys/stat.h>
#include <unistd.h>

CapturedOutput::CapturedOutput(FILE* stream) : m_stream(stream), m_file(std::tmpfile()), m_saved(-1) {
    std::fflush(m_stream);
    if (m_file == nullptr) return;
    m_saved = dup(fileno(m_stream));
    dup2(fileno(m_file), fileno(m_stream));
}

CapturedOutput::~CapturedOutput() {
    std::fflush(m_stream);
    if (m_saved >= 0) {
        dup2(m_saved, fileno(m_stream));
        close(m_saved);
    }
    if (m_file != nullptr) std::fclose(m_file);
}

std::string CapturedOutput::Text() const {
    std::fflush(m_stream);
    if (m_file == nullptr) return {};
    struct stat info {};
    if (fstat(fileno(m_file), &info) != 0) return {};
    std::string text(static_cast<size_t>(info.st_size), '\0');
    // pread leaves alone the file offset that the redirected descriptor shares, so text written
    // after this call still lands at the end.
    ssize_t read = pread(fileno(m_file), text.data(), text.size(), 0);
    text.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return text;
}
