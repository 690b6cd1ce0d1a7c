#pragma once

#include <cstdio>
#include <string>

// Sends standard output or standard error (the file descriptor itself, so writes from any code
// and any thread are caught) into a temporary file for the life of the object.
class CapturedOutput {
public:
    explicit CapturedOutput(FILE* stream);
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Everything written so far.
    std::string Text() const;

private:
    FILE* m_stream;
    FILE* m_file;
    int m_saved;
};
