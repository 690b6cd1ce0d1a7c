/*
 * Makes a uniquely named scratch folder that lasts as long as its object, and reads or looks up
 * files, a missing one reading as empty text.
 */
#include "support/temp_directory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TempDirectory::TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestle-test-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so the pattern is a real path only
    // after success.
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

std::string ReadFileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}
