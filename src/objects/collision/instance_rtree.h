#pragma once

#include <cstdint>
#include <type_traits>

#include "foundation/memory/memory_manager.h"

// A two-dimensional R-tree of axis-aligned rectangles whose leaf entries carry pointers (the
// engine keeps instance boxes in one, `RTree<CInstance*, float, float, 6, 2>`). Nodes split
// quadratically when a seventh branch arrives; a removal that leaves a node below the minimum
// fill takes the node out and inserts its branches again at their own level, and a root left
// with one child hands over to it.
//
// Nodes come from blocks of a fixed number of nodes with a free list: inserting and removing
// entries does not reach the general allocator except for a new block, and blocks are freed only
// with the tree.
//
// Every walk visits branches in node order, so results and shapes depend only on the order of
// the calls, never on addresses.
//
// LEAFSLOT, when given, is a place in each entry's own record where the tree notes the leaf that
// holds the entry (`LEAFSLOT::Set(data, leaf, stamp)`, and `LEAFSLOT::Get(data, stamp)`: the leaf
// noted under that stamp, else null), and every node knows its parent: `Erase` then takes an entry
// out by walking up from its leaf, where `RemoveRect` searches every branch that overlaps the
// rectangle given. The walk passes the nodes the search's removal passes, in the same order, so
// the tree is left exactly as `RemoveRect` leaves it. The stamp, given at construction, tells this
// tree's notes from those an earlier tree left in records that outlived it.
template <typename DATATYPE, typename ELEMTYPE, typename ELEMTYPEREAL, int TMAXNODES, int TMINNODES,
          typename LEAFSLOT = void>
class RTree {
    static_assert(std::is_pointer_v<DATATYPE>, "leaf entries share their slot with child pointers");
    static_assert(TMINNODES >= 1 && TMINNODES * 2 <= TMAXNODES + 1, "a split must be able to fill both halves");
    static constexpr bool kNotesLeaves = !std::is_void_v<LEAFSLOT>;

public:
    // Closed on every side: two rectangles that only touch overlap.
    struct Rect {
        ELEMTYPE min[2];
        ELEMTYPE max[2];
    };

    struct Node;
    struct Branch {
        Rect rect;
        union {
            Node* child;
            DATATYPE data;
        };
    };
    struct Node {
        int32_t count;
        int32_t level; // 0 for a leaf, the height above the leaves for inner nodes
        Branch branches[TMAXNODES];
        Node* parent; // null for the root (and for a node out of the tree)
        bool IsLeaf() const { return level == 0; }
    };

    // Returning false ends a search at once.
    using SearchCallback = bool (*)(DATATYPE data, void* context);
    using SegmentCallback = bool (*)(DATATYPE data, const Rect& rect, void* context);
    // One line of the debug drawing, colour 0x00BBGGRR.
    using LineSink = void (*)(float x1, float y1, float x2, float y2, uint32_t colour, void* context);

    explicit RTree(int32_t nodesPerBlock, uint32_t stamp = 0)
        : m_nodesPerBlock(nodesPerBlock > 0 ? nodesPerBlock : 1), m_stamp(stamp) {
        AddBlock();
        m_root = AllocNode();
        m_root->level = 0;
    }

    virtual ~RTree() {
        for (int32_t i = 0; i < m_blockCount; ++i) MemoryManager_Free(m_blocks[i]);
        MemoryManager_Free(m_blocks);
    }

    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    static bool Overlap(const Rect& a, const Rect& b) {
        return !(a.min[0] > b.max[0] || b.min[0] > a.max[0] || a.min[1] > b.max[1] || b.min[1] > a.max[1]);
    }
    static ELEMTYPEREAL Area(const Rect& r) {
        return static_cast<ELEMTYPEREAL>(r.max[0] - r.min[0]) * static_cast<ELEMTYPEREAL>(r.max[1] - r.min[1]);
    }
    static Rect Combine(const Rect& a, const Rect& b) {
        Rect r;
        for (int axis = 0; axis < 2; ++axis) {
            r.min[axis] = a.min[axis] < b.min[axis] ? a.min[axis] : b.min[axis];
            r.max[axis] = a.max[axis] > b.max[axis] ? a.max[axis] : b.max[axis];
        }
        return r;
    }

    // The segment from (x1, y1) to (x1 + dx, y1 + dy), dx >= 0, against a rectangle whose maximum
    // sides count one unit larger than stored, so a segment that touches the pixel row or column
    // after a box's maximum meets it.
    static bool SegmentMeets(ELEMTYPE x1, ELEMTYPE y1, ELEMTYPE dx, ELEMTYPE dy, const Rect& r) {
        const ELEMTYPE x2 = x1 + dx;
        const ELEMTYPE y2 = y1 + dy;
        const ELEMTYPE lowY = y1 < y2 ? y1 : y2;
        const ELEMTYPE highY = y1 < y2 ? y2 : y1;
        if (x1 >= r.max[0] + 1 || x2 < r.min[0] || lowY >= r.max[1] + 1 || r.min[1] > highY) return false;
        // The heights where the segment enters and leaves the rectangle's columns.
        ELEMTYPE ya = y1;
        if (x1 < r.min[0]) ya = y1 + (r.min[0] - x1) * (y2 - y1) / (x2 - x1);
        ELEMTYPE yb = y2;
        const ELEMTYPE from = x1 > r.min[0] ? x1 : r.min[0];
        // A vertical segment has no slope: it leaves where it ends.
        if (r.max[0] < x2 && x2 > from) yb = y2 + (r.max[0] - x2) * (y2 - ya) / (x2 - from);
        const bool above = r.min[1] > ya && r.min[1] > yb;
        const bool below = r.max[1] + 1 <= ya && r.max[1] + 1 <= yb;
        return !(above || below);
    }

    void Insert(const ELEMTYPE min[2], const ELEMTYPE max[2], DATATYPE data) {
        Branch branch;
        branch.rect = Rect{{min[0], min[1]}, {max[0], max[1]}};
        branch.data = data;
        InsertRect(branch, &m_root, 0);
    }

    // Inserts a branch at a level (0 for data); the root is replaced when it splits.
    void InsertRect(const Branch& branch, Node** root, int32_t level) {
        Node* newNode = nullptr;
        if (InsertRectRec(branch, *root, &newNode, level)) {
            Node* newRoot = AllocNode();
            newRoot->level = (*root)->level + 1;
            Branch half;
            half.rect = NodeCover(*root);
            half.child = *root;
            AddBranch(half, newRoot, nullptr);
            half.rect = NodeCover(newNode);
            half.child = newNode;
            AddBranch(half, newRoot, nullptr);
            *root = newRoot;
        }
    }

    // Removes the leaf entry carrying `data`, looking only under branches that overlap `rect`.
    // True when no such entry was found.
    bool RemoveRect(const Rect& rect, DATATYPE data, Node** root) {
        ReinsertCell* reinsert = nullptr;
        if (!RemoveRectRec(rect, data, *root, &reinsert)) {
            FinishRemoval(reinsert, root);
            return false;
        }
        return true;
    }

    // Takes the entry carrying `data` out, from the leaf its record notes, leaving the tree as
    // `RemoveRect` would; true when no leaf of this tree holds it. Only with a LEAFSLOT.
    bool Erase(DATATYPE data) {
        static_assert(kNotesLeaves, "an entry is found by its leaf only where its record notes it");
        Node* leaf = static_cast<Node*>(LEAFSLOT::Get(data, m_stamp));
        int32_t index = leaf != nullptr ? IndexOfData(leaf, data) : -1;
        if (index < 0) return true;
        DisconnectBranch(leaf, index);
        LEAFSLOT::Set(data, nullptr, 0);
        // What the search's removal does as it comes back up the path it found: each node on the
        // way keeps its branch, made its cover, or leaves for reinsertion when it fell below the
        // minimum (the deepest first on the list).
        ReinsertCell* reinsert = nullptr;
        for (Node* node = leaf; node->parent != nullptr;) {
            Node* parent = node->parent;
            const int32_t at = IndexOfChild(parent, node);
            if (node->count >= TMINNODES) {
                parent->branches[at].rect = NodeCover(node);
            } else {
                auto* cell = static_cast<ReinsertCell*>(MEMORY_ALLOC(sizeof(ReinsertCell)));
                cell->node = node;
                cell->next = reinsert;
                reinsert = cell;
                DisconnectBranch(parent, at);
                node->parent = nullptr;
            }
            node = parent;
        }
        FinishRemoval(reinsert, &m_root);
        return false;
    }

    bool Remove(const ELEMTYPE min[2], const ELEMTYPE max[2], DATATYPE data) {
        return RemoveRect(Rect{{min[0], min[1]}, {max[0], max[1]}}, data, &m_root);
    }

    // An empty node covers nothing: the zero rectangle.
    Rect NodeCover(const Node* node) const {
        if (node->count == 0) return Rect{};
        Rect cover = node->branches[0].rect;
        for (int32_t i = 1; i < node->count; ++i) cover = Combine(cover, node->branches[i].rect);
        return cover;
    }
    Rect Cover() const { return NodeCover(m_root); }

    // Visits every leaf entry whose rectangle overlaps the search rectangle; returns how many were
    // visited (the one whose callback ended the search counts). A null callback only counts.
    int32_t Search(const ELEMTYPE min[2], const ELEMTYPE max[2], SearchCallback callback, void* context) const {
        const Rect rect{{min[0], min[1]}, {max[0], max[1]}};
        int32_t found = 0;
        SearchRec(m_root, rect, &found, callback, context);
        return found;
    }

    // The same with the segment test (start point, dx >= 0, dy) in place of the overlap test.
    int32_t SearchSegment(ELEMTYPE x1, ELEMTYPE y1, ELEMTYPE dx, ELEMTYPE dy, SegmentCallback callback,
                          void* context) const {
        int32_t found = 0;
        SegmentRec(m_root, x1, y1, dx, dy, &found, callback, context);
        return found;
    }

    // Outlines, with four lines each, every branch of the inner nodes it visits (grown by the
    // node's level, coloured by it) and the leaf entries that overlap the area (white); it goes
    // down only into branches that overlap the area.
    void DebugDraw(const Rect& area, LineSink sink, void* context) const { DrawRec(m_root, area, sink, context); }

    Node* Root() const { return m_root; }
    Node** RootSlot() { return &m_root; }
    int32_t BlockCount() const { return m_blockCount; }

private:
    struct ReinsertCell {
        Node* node;
        ReinsertCell* next;
    };

    // The end of a removal that found its entry: the branches of the nodes that fell below the
    // minimum go in again at their own level, the last node listed first, and a root left with one
    // child hands over to it.
    void FinishRemoval(ReinsertCell* reinsert, Node** root) {
        while (reinsert != nullptr) {
            ReinsertCell* cell = reinsert;
            reinsert = cell->next;
            Node* node = cell->node;
            for (int32_t i = 0; i < node->count; ++i) InsertRect(node->branches[i], root, node->level);
            FreeNode(node);
            MemoryManager_Free(cell);
        }
        if ((*root)->count == 1 && !(*root)->IsLeaf()) {
            Node* child = (*root)->branches[0].child;
            FreeNode(*root);
            *root = child;
            child->parent = nullptr;
        }
    }

    static int32_t IndexOfData(const Node* leaf, DATATYPE data) {
        for (int32_t i = 0; i < leaf->count; ++i)
            if (leaf->branches[i].data == data) return i;
        return -1;
    }
    static int32_t IndexOfChild(const Node* parent, const Node* child) {
        int32_t i = 0;
        while (parent->branches[i].child != child) ++i;
        return i;
    }

    // The branch at `index` of the node has just been put there: what it points to learns where it
    // lies.
    void Placed(Node* node, int32_t index) {
        Branch& branch = node->branches[index];
        if (!node->IsLeaf()) {
            branch.child->parent = node;
        } else if constexpr (kNotesLeaves) {
            LEAFSLOT::Set(branch.data, node, m_stamp);
        }
    }

    // The seven branches of a node being split, with each one's group (-1 unassigned, 0, 1).
    struct PartitionBuffer {
        Branch branches[TMAXNODES + 1];
        int32_t group[TMAXNODES + 1];
        int32_t count[2];
        Rect cover[2];
        ELEMTYPEREAL area[2];
    };

    void AddBlock() {
        auto** blocks = static_cast<Node**>(MEMORY_ALLOC(sizeof(Node*) * static_cast<size_t>(m_blockCount + 1)));
        for (int32_t i = 0; i < m_blockCount; ++i) blocks[i] = m_blocks[i];
        MemoryManager_Free(m_blocks);
        m_blocks = blocks;
        m_blocks[m_blockCount++] = static_cast<Node*>(MEMORY_ALLOC_ZERO(sizeof(Node) * static_cast<size_t>(m_nodesPerBlock)));
        m_usedInNewest = 0;
    }

    Node* AllocNode() {
        Node* node;
        if (m_free != nullptr) {
            node = m_free;
            m_free = *reinterpret_cast<Node**>(node);
        } else {
            if (m_usedInNewest == m_nodesPerBlock) AddBlock();
            node = &m_blocks[m_blockCount - 1][m_usedInNewest++];
        }
        node->count = 0;
        node->level = -1;
        node->parent = nullptr;
        return node;
    }

    void FreeNode(Node* node) {
        *reinterpret_cast<Node**>(node) = m_free;
        m_free = node;
    }

    // True when the node split; *newNode then holds the other half.
    bool AddBranch(const Branch& branch, Node* node, Node** newNode) {
        if (node->count < TMAXNODES) {
            node->branches[node->count++] = branch;
            Placed(node, node->count - 1);
            return false;
        }
        SplitNode(node, branch, newNode);
        return true;
    }

    void DisconnectBranch(Node* node, int32_t index) {
        node->branches[index] = node->branches[node->count - 1];
        --node->count;
    }

    // The branch needing the least growth to cover the rectangle; the smaller on equal growth, the
    // earliest on a full tie.
    int32_t PickBranch(const Rect& rect, const Node* node) const {
        int32_t best = 0;
        ELEMTYPEREAL bestIncrease = 0;
        ELEMTYPEREAL bestArea = 0;
        for (int32_t i = 0; i < node->count; ++i) {
            const Rect& current = node->branches[i].rect;
            const ELEMTYPEREAL area = Area(current);
            const ELEMTYPEREAL increase = Area(Combine(rect, current)) - area;
            if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
                best = i;
                bestIncrease = increase;
                bestArea = area;
            }
        }
        return best;
    }

    bool InsertRectRec(const Branch& branch, Node* node, Node** newNode, int32_t level) {
        if (node->level > level) {
            Node* otherNode = nullptr;
            const int32_t index = PickBranch(branch.rect, node);
            if (!InsertRectRec(branch, node->branches[index].child, &otherNode, level)) {
                node->branches[index].rect = Combine(branch.rect, node->branches[index].rect);
                return false;
            }
            node->branches[index].rect = NodeCover(node->branches[index].child);
            Branch half;
            half.rect = NodeCover(otherNode);
            half.child = otherNode;
            return AddBranch(half, node, newNode);
        }
        return AddBranch(branch, node, newNode);
    }

    void SplitNode(Node* node, const Branch& branch, Node** newNode) {
        PartitionBuffer parts;
        const int32_t total = TMAXNODES + 1;
        for (int32_t i = 0; i < TMAXNODES; ++i) parts.branches[i] = node->branches[i];
        parts.branches[TMAXNODES] = branch;
        for (int32_t i = 0; i < total; ++i) parts.group[i] = -1;
        parts.count[0] = parts.count[1] = 0;
        parts.cover[0] = parts.cover[1] = Rect{}; // read only once a group has members
        PickSeeds(&parts);
        ChoosePartition(&parts);

        const int32_t level = node->level;
        *newNode = AllocNode();
        (*newNode)->level = level;
        node->count = 0;
        for (int32_t i = 0; i < total; ++i) {
            Node* target = parts.group[i] == 0 ? node : *newNode;
            target->branches[target->count++] = parts.branches[i];
            Placed(target, target->count - 1);
        }
    }

    static void Classify(PartitionBuffer* parts, int32_t index, int32_t group) {
        parts->group[index] = group;
        const Rect& rect = parts->branches[index].rect;
        parts->cover[group] = parts->count[group] == 0 ? rect : Combine(rect, parts->cover[group]);
        parts->area[group] = Area(parts->cover[group]);
        ++parts->count[group];
    }

    // The pair that would waste the most area together; the first such pair wins a tie.
    static void PickSeeds(PartitionBuffer* parts) {
        const int32_t total = TMAXNODES + 1;
        ELEMTYPEREAL area[TMAXNODES + 1];
        for (int32_t i = 0; i < total; ++i) area[i] = Area(parts->branches[i].rect);
        int32_t seed0 = 0, seed1 = 1;
        bool first = true;
        ELEMTYPEREAL worst = 0;
        for (int32_t i = 0; i < total - 1; ++i) {
            for (int32_t j = i + 1; j < total; ++j) {
                const ELEMTYPEREAL waste =
                    Area(Combine(parts->branches[i].rect, parts->branches[j].rect)) - area[i] - area[j];
                if (first || waste > worst) {
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                    first = false;
                }
            }
        }
        Classify(parts, seed0, 0);
        Classify(parts, seed1, 1);
    }

    static void ChoosePartition(PartitionBuffer* parts) {
        const int32_t total = TMAXNODES + 1;
        const int32_t cap = total - TMINNODES;
        while (parts->count[0] + parts->count[1] < total && parts->count[0] < cap && parts->count[1] < cap) {
            // Start from the first unassigned branch, so that each round assigns one even when
            // the growths do not compare (not-a-number boxes).
            int32_t chosen = -1;
            int32_t chosenGroup = 0;
            ELEMTYPEREAL biggest = 0;
            for (int32_t i = 0; i < total; ++i) {
                if (parts->group[i] != -1) continue;
                const Rect& rect = parts->branches[i].rect;
                const ELEMTYPEREAL growth0 = Area(Combine(rect, parts->cover[0])) - parts->area[0];
                const ELEMTYPEREAL growth1 = Area(Combine(rect, parts->cover[1])) - parts->area[1];
                ELEMTYPEREAL diff = growth1 - growth0;
                const int32_t group = diff >= 0 ? 0 : 1;
                if (diff < 0) diff = -diff;
                if (chosen < 0 || diff > biggest ||
                    (diff == biggest && parts->count[group] < parts->count[chosenGroup])) {
                    chosen = i;
                    chosenGroup = group;
                    biggest = diff;
                }
            }
            Classify(parts, chosen, chosenGroup);
        }
        if (parts->count[0] + parts->count[1] < total) {
            const int32_t rest = parts->count[0] >= cap ? 1 : 0;
            for (int32_t i = 0; i < total; ++i)
                if (parts->group[i] == -1) Classify(parts, i, rest);
        }
    }

    // False when the entry was found and removed.
    bool RemoveRectRec(const Rect& rect, DATATYPE data, Node* node, ReinsertCell** reinsert) {
        if (!node->IsLeaf()) {
            for (int32_t i = 0; i < node->count; ++i) {
                if (!Overlap(rect, node->branches[i].rect)) continue;
                Node* child = node->branches[i].child;
                if (RemoveRectRec(rect, data, child, reinsert)) continue;
                if (child->count >= TMINNODES) {
                    node->branches[i].rect = NodeCover(child);
                } else {
                    auto* cell = static_cast<ReinsertCell*>(MEMORY_ALLOC(sizeof(ReinsertCell)));
                    cell->node = child;
                    cell->next = *reinsert;
                    *reinsert = cell;
                    DisconnectBranch(node, i);
                    child->parent = nullptr;
                }
                return false;
            }
            return true;
        }
        for (int32_t i = 0; i < node->count; ++i) {
            if (node->branches[i].data == data) {
                DisconnectBranch(node, i);
                if constexpr (kNotesLeaves) LEAFSLOT::Set(data, nullptr, 0);
                return false;
            }
        }
        return true;
    }

    // False once a callback has ended the search.
    bool SearchRec(const Node* node, const Rect& rect, int32_t* found, SearchCallback callback,
                   void* context) const {
        for (int32_t i = 0; i < node->count; ++i) {
            const Branch& branch = node->branches[i];
            if (!Overlap(rect, branch.rect)) continue;
            if (!node->IsLeaf()) {
                if (!SearchRec(branch.child, rect, found, callback, context)) return false;
                continue;
            }
            ++*found;
            if (callback != nullptr && !callback(branch.data, context)) return false;
        }
        return true;
    }

    bool SegmentRec(const Node* node, ELEMTYPE x1, ELEMTYPE y1, ELEMTYPE dx, ELEMTYPE dy, int32_t* found,
                    SegmentCallback callback, void* context) const {
        for (int32_t i = 0; i < node->count; ++i) {
            const Branch& branch = node->branches[i];
            if (!SegmentMeets(x1, y1, dx, dy, branch.rect)) continue;
            if (!node->IsLeaf()) {
                if (!SegmentRec(branch.child, x1, y1, dx, dy, found, callback, context)) return false;
                continue;
            }
            ++*found;
            if (callback != nullptr && !callback(branch.data, branch.rect, context)) return false;
        }
        return true;
    }

    static uint32_t LevelColour(int32_t level) {
        static constexpr uint32_t kColours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};
        return kColours[static_cast<uint32_t>(level) % (sizeof(kColours) / sizeof(kColours[0]))];
    }

    static void Outline(const Rect& r, float grow, uint32_t colour, LineSink sink, void* context) {
        const float l = static_cast<float>(r.min[0]) - grow, t = static_cast<float>(r.min[1]) - grow;
        const float rr = static_cast<float>(r.max[0]) + grow, b = static_cast<float>(r.max[1]) + grow;
        sink(l, t, rr, t, colour, context);
        sink(rr, t, rr, b, colour, context);
        sink(rr, b, l, b, colour, context);
        sink(l, b, l, t, colour, context);
    }

    void DrawRec(const Node* node, const Rect& area, LineSink sink, void* context) const {
        for (int32_t i = 0; i < node->count; ++i) {
            const Branch& branch = node->branches[i];
            if (node->IsLeaf()) {
                if (Overlap(area, branch.rect)) Outline(branch.rect, 0.0f, 0xFFFFFF, sink, context);
                continue;
            }
            Outline(branch.rect, static_cast<float>(node->level), LevelColour(node->level), sink, context);
            if (Overlap(area, branch.rect)) DrawRec(branch.child, area, sink, context);
        }
    }

    int32_t m_nodesPerBlock;
    uint32_t m_stamp;
    int32_t m_blockCount = 0;
    Node** m_blocks = nullptr;
    int32_t m_usedInNewest = 0;
    Node* m_free = nullptr;
    Node* m_root = nullptr;
};
