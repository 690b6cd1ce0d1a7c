#pragma once

#include <string>

#include "foundation/console.h"

// Collects what is written to a console while it is installed in place of that console (the
// output console unless another slot is named).
class ConsoleCapture final : public tagIConsole {
public:
    explicit ConsoleCapture(tagIConsole** slot = &OutputConsole);
    ~ConsoleCapture() override;
    bool Init() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // Everything written since the last call.
    std::string Take();

private:
    tagIConsole** m_slot;
    tagIConsole* m_previous;
    std::string m_text;
};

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
