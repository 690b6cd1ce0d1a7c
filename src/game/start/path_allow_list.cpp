/*
 * Keeps two lists of accepted paths as singly linked stacks that are read without a lock. Adding
 * and matching both pass paths through Comparable, so that stored and queried texts have the same
 * form. Nodes are complete before they become reachable and stay unchanged until
 * PathAllowList_Clear frees them, which lets a match walk the list while other threads add.
 */
#include "game/start/path_allow_list.h"

#include <atomic>
#include <cctype>
#include <cstring>

#include "foundation/containers/string_duplicate.h"
#include "foundation/files/full_path.h"
#include "foundation/memory/memory_manager.h"

struct PathAllowList {
    std::atomic<PathAllowListNode*> head{nullptr};
};

namespace {

constexpr size_t kAllowPathBytes = 2048;

PathAllowList g_readAllowList;
PathAllowList g_saveAllowList;

// Absolute paths are compared in full form; anything else as it stands (it never names the same
// place as a full path).
const char* Comparable(const char* path, char* scratch) {
    if (path[0] != '/' && path[0] != '\\') return path;
    return Path_MakeFull(path, nullptr, scratch, kAllowPathBytes) ? scratch : nullptr;
}

bool EqualsIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    // True only if both texts ended together: "save" against "saved" compares the terminator with
    // 'd' and fails.
    return *a == *b;
}

bool Match(const PathAllowList* list, const char* path, bool directoriesOnly) {
    if (list == nullptr || path == nullptr) return false;
    char scratch[kAllowPathBytes];
    const char* full = Comparable(path, scratch);
    if (full == nullptr) return false;
    // The acquire pairs with the release in PathAllowList_Add, so a node seen here has its path
    // and next filled in.
    for (const PathAllowListNode* node = list->head.load(std::memory_order_acquire); node != nullptr; node = node->next) {
        if (node->path[0] == '\0') continue;
        if (node->isDirectory) {
            if (Path_InFolder(full, node->path) != nullptr) return true;
        } else if (!directoriesOnly && EqualsIgnoringCase(node->path, full)) {
            return true;
        }
    }
    return false;
}

} // namespace

PathAllowList* const ReadAllowList = &g_readAllowList;
PathAllowList* const SaveAllowList = &g_saveAllowList;

const char* PathAllowList_Add(PathAllowList* list, const char* path, bool isDirectory) {
    if (list == nullptr || path == nullptr) return nullptr;
    char scratch[kAllowPathBytes];
    const char* stored = Comparable(path, scratch);
    // A path that cannot be made full is stored as an empty text, which Match skips; the caller
    // still gets a non-null answer.
    auto* node = new PathAllowListNode{nullptr, String_Duplicate(stored != nullptr ? stored : ""), isDirectory};
    PathAllowListNode* head = list->head.load(std::memory_order_relaxed);
    do {
        // A failed exchange loads the current head into `head`, so the link must be set again on
        // every try.
        node->next = head;
    } while (!list->head.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
    return node->path;
}

bool PathAllowList_Matches(const PathAllowList* list, const char* path) { return Match(list, path, false); }

bool PathAllowList_MatchesDirectory(const PathAllowList* list, const char* path) { return Match(list, path, true); }

// Only directory entries count here, because a file entry with the same path would not accept what
// lies inside the folder.
bool PathAllowList_AddDirectoryIfNew(PathAllowList* list, const char* path) {
    if (!PathAllowList_MatchesDirectory(list, path)) PathAllowList_Add(list, path, true);
    return true;
}

bool PathAllowList_AddFileIfNew(PathAllowList* list, const char* path) {
    if (!PathAllowList_Matches(list, path)) PathAllowList_Add(list, path, false);
    return true;
}

const PathAllowListNode* PathAllowList_Head(const PathAllowList* list) {
    return list != nullptr ? list->head.load(std::memory_order_acquire) : nullptr;
}

void PathAllowList_Clear(PathAllowList* list) {
    if (list == nullptr) return;
    // Detaching the list first gives new matches an empty one, but a match already under way would
    // read freed nodes, so none may be running. Texts answered by PathAllowList_Add end here too.
    PathAllowListNode* node = list->head.exchange(nullptr, std::memory_order_acq_rel);
    while (node != nullptr) {
        PathAllowListNode* next = node->next;
        MemoryManager_Free(node->path);
        delete node;
        node = next;
    }
}
