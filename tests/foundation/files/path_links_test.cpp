/*
 * Checks how paths are resolved through symbolic links, and whether a path stays inside a folder
 * once both are resolved. Each test builds real files and links in a temporary Tree, then runs a
 * table of paths through one function. Expected results are built from the tree's own resolved
 * root, so they can be compared as plain text.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "foundation/files/path_links.h"
#include "support/temp_directory.h"

namespace fs = std::filesystem;

namespace {

const std::string kUnresolved = "<unresolved>";

// A temporary folder named by its real path, as resolved paths name it.
struct Tree {
    // Must stay above root: members are initialized in order of declaration, and root is computed
    // from dir. The folder also has to exist by then, since canonical fails on a missing path.
    TempDirectory dir;
    std::string root = fs::canonical(dir.Path()).string();
    std::string Path(const std::string& relative) const { return root + "/" + relative; }
    // Makes the parent folders first, because an ofstream does not create them and would fail
    // silently.
    void Write(const std::string& relative) const {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        std::ofstream(Path(relative)) << "x";
    }
};

std::string Resolve(const std::string& path) {
    char out[4096];
    // Filling the buffer with 'x' makes sure the empty text seen after a failure was written by
    // the call and was not there by chance.
    std::memset(out, 'x', sizeof out);
    if (!Path_ResolveLinks(path.c_str(), out, sizeof out)) {
        EXPECT_STREQ(out, "") << path;
        return kUnresolved;
    }
    return out;
}

TEST(PathLinks, ResolvesTheExistingPartAndKeepsTheMissingOnes) {
    Tree tree;
    const std::string& root = tree.root;
    tree.Write("real/dir/file.txt");
    fs::create_symlink(root + "/real/dir", tree.Path("dirlink"));
    // A relative target counts from the folder that holds the link, here the root, and not from
    // the current folder of the process.
    fs::create_symlink("real/dir/file.txt", tree.Path("relative"));
    fs::create_symlink(root + "/real/dir/file.txt", tree.Path("filelink"));
    // Leads through a second link, chain to dirlink to real/dir, so one step of resolving is not
    // enough.
    fs::create_symlink("dirlink", tree.Path("chain"));
    fs::create_symlink(root + "/nowhere/x", tree.Path("dangling"));
    fs::create_symlink("loop", tree.Path("loop"));
    // Links are followed as far as the path exists, and missing names are added unchanged:
    // dirlink/new/n.txt becomes real/dir/new/n.txt. A final separator is dropped. Relative and
    // empty paths fail.
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {root + "/real/dir/file.txt", root + "/real/dir/file.txt"},
        {root + "/real/dir/", root + "/real/dir"},
        {root + "/real/missing/deeper.txt", root + "/real/missing/deeper.txt"},
        {root + "/dirlink/file.txt", root + "/real/dir/file.txt"},
        {root + "/dirlink/new/n.txt", root + "/real/dir/new/n.txt"},
        {root + "/relative", root + "/real/dir/file.txt"},
        {root + "/filelink", root + "/real/dir/file.txt"},
        {root + "/chain/file.txt", root + "/real/dir/file.txt"},
        {root + "/real/dir/file.txt/under", root + "/real/dir/file.txt/under"},
        {"/", "/"},
        // A link that leads nowhere, or round in a loop, has no place it could be said to lie in.
        {root + "/dangling", kUnresolved},
        {root + "/dangling/below", kUnresolved},
        {root + "/loop", kUnresolved},
        {root + "/loop/x", kUnresolved},
        {"relative/path", kUnresolved},
        {"", kUnresolved},
    };
    for (const auto& c : cases) EXPECT_EQ(Resolve(c.path), c.expected) << c.path;

    // The part "/real/dir" alone has 9 characters, so 8 bytes are too few however short the root
    // is. The call must fail with an empty text, not a cut path.
    char small[8];
    EXPECT_FALSE(Path_ResolveLinks((root + "/real/dir").c_str(), small, sizeof small));
    EXPECT_STREQ(small, "");
}

TEST(PathLinks, StaysInFolderComparesBothResolved) {
    Tree tree;
    const std::string& root = tree.root;
    tree.Write("area/inside.txt");
    tree.Write("outside/secret.txt");
    // One link leads out of the area and the next stays within it, so links are judged by where
    // they end, not refused as such.
    fs::create_symlink(root + "/outside", tree.Path("area/out"));
    fs::create_symlink(root + "/area/inside.txt", tree.Path("area/in"));
    // The folder itself reached through a link, as a player may keep a data folder elsewhere.
    fs::create_symlink(root + "/area", tree.Path("arealink"));
    // "area/out/new.txt" does not exist, yet it is outside because its parent link resolves to
    // outside/. "areaX" only shares the first letters of the name. A folder that is itself missing
    // can still contain a path, as the last row shows.
    const struct {
        std::string path, folder;
        bool inside;
    } cases[] = {
        {root + "/area/inside.txt", root + "/area", true},
        {root + "/area/in", root + "/area/", true},
        {root + "/area/new/file", root + "/area", true},
        {root + "/area", root + "/area", true},
        {root + "/arealink/inside.txt", root + "/arealink", true},
        {root + "/area/inside.txt", root + "/arealink", true},
        {root + "/area/out/secret.txt", root + "/area", false},
        {root + "/area/out/new.txt", root + "/area", false},
        {root + "/area/out", root + "/area", false},
        {root + "/areaX/new", root + "/area", false},
        {root + "/missing/area/x", root + "/missing/area", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Path_StaysInFolder(c.path.c_str(), c.folder.c_str()), c.inside) << c.path << " in " << c.folder;
}

} // namespace
