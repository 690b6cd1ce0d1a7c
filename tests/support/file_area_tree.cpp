/*
 * Moves the process into a temporary tree: the constructor makes the folders, saves and redirects
 * the environment, changes the current folder and then points the game settings at the tree's
 * package. The destructor undoes this and deletes the tree. Environment and current folder belong
 * to the whole process, so two trees must not overlap unless the later one goes first.
 */
#include "support/file_area_tree.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

#include "foundation/run/game_settings.h"
#include "game/start/path_allow_list.h"
#include "support/command_line_reset.h"

namespace fs = std::filesystem;

FileAreaTree::FileAreaTree()
    : m_saved{{"HOME", false, {}}, {"XDG_DATA_HOME", false, {}}, {"XDG_CONFIG_HOME", false, {}}, {"TMPDIR", false, {}}} {
    // Taken while TMPDIR still has its outer value; further down it is pointed into the tree.
    std::string pattern = (fs::temp_directory_path() / "kestle-files-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    // The tree's own path in full form, as the engine compares paths.
    m_root = fs::canonical(pattern).string();
    for (const char* folder : {"home", "data", "config", "cwd", "game", "tmp"}) fs::create_directories(Path(folder));
    Write("game/data.win", "FORM");

    // An unset variable is kept apart from an empty one, so that the destructor removes the first
    // and restores the second as "".
    for (SavedVariable& saved : m_saved) {
        const char* value = std::getenv(saved.name);
        saved.set = value != nullptr;
        if (value != nullptr) saved.value = value;
    }
    setenv("HOME", Path("home").c_str(), 1);
    setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    setenv("TMPDIR", Path("tmp").c_str(), 1);

    char current[4096];
    m_previousCwd = getcwd(current, sizeof current) != nullptr ? current : "/";
    if (chdir(Cwd().c_str()) != 0) ADD_FAILURE() << "chdir failed";

    // Comes after the environment and current folder have changed, so that paths worked out from
    // here on start from the tree.
    ResetGamePaths();
    GameSettings_SetPackagePath(Path("game/data.win").c_str());
    GameSettings_SetGameName("Game");
    GameSettings_SetGameFileFolder(Path("game/data.win").c_str());
}

FileAreaTree::~FileAreaTree() {
    ResetGamePaths();
    PathAllowList_Clear(ReadAllowList);
    PathAllowList_Clear(SaveAllowList);
    GameSettings_SetSandboxOff(false);
    // The process leaves the tree before it is deleted; otherwise its current folder would no
    // longer exist.
    if (chdir(m_previousCwd.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
    for (const SavedVariable& saved : m_saved) {
        if (saved.set) setenv(saved.name, saved.value.c_str(), 1);
        else unsetenv(saved.name);
    }
    // The error-code forms are used because an exception leaving a destructor would end the whole
    // test program.
    std::error_code ignored;
    // Folders a test made read-only must be writable again before they can go.
    for (auto it = fs::recursive_directory_iterator(m_root, ignored); it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // A folder gets its rights before the iterator's next step goes down into it. Links are
        // passed over, since a change made through one would reach its target, perhaps outside the
        // tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(m_root, ignored);
}

void FileAreaTree::Write(const std::string& relative, const std::string& bytes) const {
    fs::path path = Path(relative);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string FileAreaTree::Read(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    // An existing empty file gives "", so the marker tells the two cases apart.
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileAreaTree::Exists(const std::string& relative) const {
    std::error_code ignored;
    // Looks at the entry itself without following it, so a link whose target is gone still exists
    // here.
    return fs::exists(fs::symlink_status(Path(relative), ignored));
}
