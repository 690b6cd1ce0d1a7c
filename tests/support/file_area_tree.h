#pragma once

#include <string>

#include "support/console_capture.h"

// A temporary tree that stands in for a player's machine, so that no test writes outside it:
//   root/home        $HOME
//   root/data        $XDG_DATA_HOME; the save folder is root/data/Game/
//   root/config      $XDG_CONFIG_HOME
//   root/cwd         the current folder while the tree exists
//   root/game        the game folder, holding the package data.win
// The game's name is "Game". Everything is put back (environment, current folder, the engine's
// cached folders, allow lists, the sandbox option) and the tree removed when it goes.
class FileAreaTree {
public:
    FileAreaTree();
    ~FileAreaTree();
    FileAreaTree(const FileAreaTree&) = delete;
    FileAreaTree& operator=(const FileAreaTree&) = delete;

    const std::string& Root() const { return m_root; }
    std::string Path(const std::string& relative) const { return m_root + "/" + relative; }
    std::string Cwd() const { return Path("cwd"); }
    std::string Game() const { return Path("game"); }
    std::string Save() const { return Path("data/Game"); }

    // Writes a file (making its folders) and reads one back; Read gives "<missing>" for none.
    void Write(const std::string& relative, const std::string& bytes) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::string m_root;
    std::string m_previousCwd;
    struct SavedVariable {
        const char* name;
        bool set;
        std::string value;
    } m_saved[4];
};
