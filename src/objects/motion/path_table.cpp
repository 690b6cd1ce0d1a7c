/*
 * Keeps the engine's paths and their names in two parallel vectors that share one index, and owns
 * the objects behind both. New paths are appended at the end and deletion only nulls a slot, so an
 * index keeps its meaning until the whole table is freed or reset. Loading goes through
 * Path_ResetSlots first and then Path_Store for each filled slot; lookups by index go through
 * Path_Find, which answers null for a bad index and an empty slot alike.
 */
#include "objects/motion/path_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "objects/motion/path.h"
#include "script/errors/runtime_error.h"

namespace {

// The table's one record: the paths and their names by slot.
struct PathTable {
    std::vector<CPath*> paths;
    std::vector<std::string*> names; // null: no name
};

PathTable g_paths;

bool InRange(int32_t index) { return index >= 0 && index < Path_Count(); }

std::string* NewPathName(int32_t index) { return new std::string("__newpath" + std::to_string(index)); }

// Pushes to both vectors together, which keeps them the same length; the other functions check an
// index against `paths` alone and then use it on `names`.
int32_t AppendSlot(CPath* path, std::string* name) {
    g_paths.paths.push_back(path);
    g_paths.names.push_back(name);
    return Path_Count() - 1;
}

} // namespace

int32_t Path_Count() { return static_cast<int32_t>(g_paths.paths.size()); }

int32_t Path_CountExisting() {
    int32_t count = 0;
    for (const CPath* path : g_paths.paths)
        if (path != nullptr) ++count;
    return count;
}

CPath* Path_Find(int32_t index) { return InRange(index) ? g_paths.paths[static_cast<size_t>(index)] : nullptr; }

bool Path_Exists(int32_t index) { return Path_Find(index) != nullptr; }

int32_t Path_Add() {
    // Read before the append, so it equals the slot the path will get: with 3 slots the path lands
    // at 3 and is named "__newpath3".
    const int32_t index = Path_Count();
    return AppendSlot(new CPath(), NewPathName(index));
}

bool Path_Assign(int32_t target, int32_t source) {
    CPath* from = Path_Find(source);
    // Tested before the self-assignment, so assigning an empty slot to itself returns false
    // without a runtime error.
    if (from == nullptr || !InRange(target)) return false;
    if (target == source) {
        ReportRuntimeError("ERROR: Can not assign a path to itself!");
        return false;
    }
    // A reference into the vector, so a path created for an empty target lands in the table. Such
    // a path gets no name: Path_GetName answers "<undefined>" and Path_FindByName passes over it.
    CPath*& to = g_paths.paths[static_cast<size_t>(target)];
    if (to == nullptr) to = new CPath();
    to->Assign(from);
    return true;
}

int32_t Path_Duplicate(int32_t index) {
    CPath* source = Path_Find(index);
    if (source == nullptr) return -1;
    auto* copy = new CPath();
    copy->Assign(source);
    return AppendSlot(copy, NewPathName(Path_Count()));
}

bool Path_Delete(int32_t index) {
    if (!Path_Exists(index)) return false;
    delete g_paths.paths[static_cast<size_t>(index)];
    delete g_paths.names[static_cast<size_t>(index)];
    g_paths.paths[static_cast<size_t>(index)] = nullptr;
    g_paths.names[static_cast<size_t>(index)] = nullptr;
    return true;
}

// The returned text belongs to the table and dies with the path's slot or the whole table.
const char* Path_GetName(int32_t index) {
    if (!Path_Exists(index) || g_paths.names[static_cast<size_t>(index)] == nullptr) return "<undefined>";
    return g_paths.names[static_cast<size_t>(index)]->c_str();
}

int32_t Path_FindByName(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Path_Count(); ++i) {
        const std::string* own = g_paths.names[static_cast<size_t>(i)];
        if (g_paths.paths[static_cast<size_t>(i)] != nullptr && own != nullptr && *own == name) return i;
    }
    return -1;
}

void Path_FreeAll() {
    for (CPath* path : g_paths.paths) delete path;
    for (std::string* name : g_paths.names) delete name;
    g_paths = PathTable{};
}

void Path_ResetSlots(int32_t count) {
    Path_FreeAll();
    g_paths.paths.assign(static_cast<size_t>(count), nullptr);
    g_paths.names.assign(static_cast<size_t>(count), nullptr);
}

// Takes ownership of `path`. The index must lie below the count given to Path_ResetSlots and the
// slot must still be empty, since nothing is range-checked or freed here.
void Path_Store(int32_t index, CPath* path, const char* name) {
    g_paths.paths[static_cast<size_t>(index)] = path;
    g_paths.names[static_cast<size_t>(index)] = name != nullptr ? new std::string(name) : nullptr;
}
