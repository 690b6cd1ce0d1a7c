/*
 * Runs shell commands, keeps files in a scratch directory and makes or prints bytes for
 * comparison. A command that fails, or a directory that cannot be made, is reported through
 * ADD_FAILURE, which marks the test failed but lets it carry on. Reads and writes join their names
 * to the directory made by the constructor.
 */
#include "support/external_tools.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sys/wait.h>

std::string RunTool(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start: " << command;
        return output;
    }
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    int status = pclose(pipe);
    // pclose gives a wait status, not an exit code: exit code 1 arrives as 256 on Linux. A command
    // ended by a signal has no exit code and counts as failed too.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "failed (status " << status << "): " << command;
    return output;
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestle-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern itself becomes the real path.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    m_path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ScratchDir::Write(const std::string& name, const std::string& bytes) const {
    std::string path = m_path + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string ScratchDir::Read(const std::string& name) const {
    std::ifstream in(m_path + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TestBytes(size_t count, uint32_t seed) {
    std::mt19937 engine(seed);
    std::string bytes(count, '\0');
    // The standard fixes this engine's sequence, so one seed gives the same bytes with any
    // library.
    for (char& b : bytes) b = static_cast<char>(engine() & 0xFF);
    return bytes;
}

std::string HexOf(const void* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        // High digit first: 0x2f gives "2", then "f".
        text += kDigits[p[i] >> 4];
        text += kDigits[p[i] & 15];
    }
    return text;
}
