#pragma once

// Paths outside the save and bundle areas that the file areas accept as they are. Extensions, the
// save-file dialogs and asynchronous buffer groups add entries; nothing removes one while the game
// runs. Two lists exist: the read list (bundle area) and the save list (save area).
//
// A directory entry accepts the folder itself and every path inside it, compared case-sensitively
// and only at a separator boundary ("/data/x" accepts "/data/x/y", never "/data/xy"). A file entry
// accepts exactly its path, with ASCII letters compared without regard to case. Absolute entries
// and paths are compared in their full form ('\' read as '/', "." and ".." resolved), so
// "/data/x/../../etc" is never inside "/data/x". An empty list, and an empty entry, accept nothing.

struct PathAllowListNode {
    PathAllowListNode* next;
    char* path;
    bool isDirectory;
};

struct PathAllowList;

extern PathAllowList* const ReadAllowList;
extern PathAllowList* const SaveAllowList;

// Puts a copy of the path at the head of the list and answers the copy. Any thread may add while
// others match.
const char* PathAllowList_Add(PathAllowList* list, const char* path, bool isDirectory);
bool PathAllowList_Matches(const PathAllowList* list, const char* path);
bool PathAllowList_MatchesDirectory(const PathAllowList* list, const char* path);

// What the extension interface does: a directory is added only when no directory entry accepts
// it already, a file only when no entry at all does. Both answer true.
bool PathAllowList_AddDirectoryIfNew(PathAllowList* list, const char* path);
bool PathAllowList_AddFileIfNew(PathAllowList* list, const char* path);

// The newest entry; follow `next` for the older ones.
const PathAllowListNode* PathAllowList_Head(const PathAllowList* list);

// Frees every entry (the end of the run, and tests).
void PathAllowList_Clear(PathAllowList* list);
