#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Helpers for tests that check our results against Debian's own tools (coreutils, Python).

// Runs a shell command line and answers what it wrote on standard output. A command that cannot
// start or exits non-zero fails the calling test (and answers what it had written).
std::string RunTool(const std::string& command);

// Debian's Python, never whatever python3 comes first on PATH.
constexpr const char* kPython = "/usr/bin/python3";

// A fresh directory under the system's temporary folder, removed with its contents at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Writes the bytes into a file of that name (its folders made) and answers its full path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;

private:
    std::string m_path;
};

// Reproducible pseudo-random bytes for comparisons (not the engine's generator).
std::string TestBytes(size_t count, uint32_t seed);

// Lower-case hexadecimal of bytes, as the command-line tools print digests.
std::string HexOf(const void* bytes, size_t count);
