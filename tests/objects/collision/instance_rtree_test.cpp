/*
 * Exercises the RTree template, a tree of two-dimensional rectangles, from several sides. Long
 * seeded random runs put the same inserts, moves and removals through the tree and a reference,
 * either Boost.Geometry's rtree or a second RTree that removes by search, and compare answers or
 * whole shapes after each step. Small hand-placed layouts pin down splitting, stale removal,
 * shrinking, node reuse, edge contact, segment search, not-a-number input and debug drawing.
 * Queries go through a callback that gathers item ids into a vector, and a recursive walk checks
 * the structure itself. Throughout, Remove, RemoveRect and Erase return false when the entry was
 * taken out and true when it was not found.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

// Debian's Boost.Geometry still includes a header Boost itself marks deprecated; the note it
// prints says nothing about this code.
#ifndef BOOST_ALLOW_DEPRECATED_HEADERS
#define BOOST_ALLOW_DEPRECATED_HEADERS
#endif
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "objects/collision/instance_rtree.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

// Leaf entries are pointers; the tests point them into a table of numbered items.
struct Item {
    // The tests set this to the item's index in its table, so results from trees that hold
    // different pointers can be compared as plain numbers.
    int32_t id;
};
using Tree = RTree<Item*, float, float, 6, 2>;
using TreeRect = Tree::Rect;
using Node = Tree::Node;

using BoostPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BoostBox = bg::model::box<BoostPoint>;
using BoostValue = std::pair<BoostBox, int32_t>;
using BoostTree = bgi::rtree<BoostValue, bgi::quadratic<6, 2>>;

BoostBox ToBoost(const TreeRect& r) { return BoostBox(BoostPoint(r.min[0], r.min[1]), BoostPoint(r.max[0], r.max[1])); }

// The tree files the entry under this rectangle, so a caller that will use Remove has to keep the
// same rectangle until then.
void Insert(Tree& tree, const TreeRect& r, Item* item) { tree.Insert(r.min, r.max, item); }

// The context must be a std::vector<int32_t>. Returning true keeps the search going; false would
// end it after this entry.
bool Collect(Item* item, void* context) {
    static_cast<std::vector<int32_t>*>(context)->push_back(item->id);
    return true;
}

// Sorting takes the visiting order out of the comparison, because two trees with the same entries
// may reach them differently. Duplicates are kept, so an entry visited twice shows up as a
// mismatch.
std::vector<int32_t> Found(const Tree& tree, const TreeRect& r) {
    std::vector<int32_t> ids;
    const int32_t count = tree.Search(r.min, r.max, Collect, &ids);
    EXPECT_EQ(count, static_cast<int32_t>(ids.size())) << "the count is the number of entries visited";
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Boost's intersects also accepts boxes that share just an edge or a corner, which matches the
// closed intervals of the tree under test.
std::vector<int32_t> Found(const BoostTree& tree, const TreeRect& r) {
    std::vector<BoostValue> values;
    tree.query(bgi::intersects(ToBoost(r)), std::back_inserter(values));
    std::vector<int32_t> ids;
    for (const BoostValue& value : values) ids.push_back(value.second);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Every node but the root holds between the minimum and maximum of branches, levels fall by one
// towards the leaves, and each branch's rectangle is exactly its child's cover. Returns the
// number of leaf entries.
int32_t CheckNode(const Tree& tree, const Node* node, bool isRoot) {
    // The 6 and the 2 below repeat the limits in the Tree alias and must change with it. EXPECT is
    // used because this function returns a value, and ASSERT macros need a void function.
    EXPECT_LE(node->count, 6);
    // The root is exempt from the minimum: it may hold a single entry, or none once the tree has
    // been emptied.
    if (!isRoot) {
        EXPECT_GE(node->count, 2);
    }
    if (node->IsLeaf()) return node->count;
    int32_t entries = 0;
    for (int32_t i = 0; i < node->count; ++i) {
        const Node* child = node->branches[i].child;
        EXPECT_EQ(child->level, node->level - 1);
        const TreeRect cover = tree.NodeCover(child);
        const TreeRect& held = node->branches[i].rect;
        // NaN compares unequal to itself, so without the second half a tree of not-a-number boxes
        // would fail here even with its covers intact. The comparison is exact: a cover that is
        // merely large enough does not pass.
        auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        EXPECT_TRUE(same(held.min[0], cover.min[0]) && same(held.min[1], cover.min[1]) &&
                    same(held.max[0], cover.max[0]) && same(held.max[1], cover.max[1]))
            << "a branch's rectangle is its child's cover";
        entries += CheckNode(tree, child, false);
    }
    return entries;
}

// Gives a box with whole-number corners, up to extent / 20 wide and high. With extent 500 the
// sizes run from 0 to 24, so points and flat boxes occur too. Braced initialisers are evaluated
// left to right, which keeps the order of draws fixed: x, y, width, height.
TreeRect RandomRect(std::mt19937& random, float extent) {
    std::uniform_real_distribution<float> place(0.0f, extent);
    std::uniform_real_distribution<float> size(0.0f, extent / 20.0f);
    const float x = std::floor(place(random)), y = std::floor(place(random));
    // Whole numbers make touching edges common, which is where closed intervals matter.
    return TreeRect{{x, y}, {x + std::floor(size(random)), y + std::floor(size(random))}};
}

// Both trees receive identical operations, and rects and present record what each should hold.
// Since an absent item is inserted whenever it is picked and a present one leaves in 4 of 10
// picks, the population settles near 1 / 1.4 of the 400 items, about 286.
TEST(InstanceRTree, RandomInsertMoveAndRemoveFindTheSameEntriesAsBoostGeometry) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        std::vector<Item> items(400);
        for (int32_t i = 0; i < static_cast<int32_t>(items.size()); ++i) items[i].id = i;
        std::vector<TreeRect> rects(items.size());
        std::vector<bool> present(items.size(), false);
        Tree tree(1024);
        BoostTree reference;
        std::uniform_int_distribution<int32_t> pick(0, static_cast<int32_t>(items.size()) - 1);
        std::uniform_int_distribution<int32_t> action(0, 9);
        for (int32_t step = 0; step < 3000; ++step) {
            const int32_t i = pick(random);
            const int32_t what = action(random);
            if (!present[i]) {
                rects[i] = RandomRect(random, 500.0f);
                Insert(tree, rects[i], &items[i]);
                reference.insert(BoostValue(ToBoost(rects[i]), i));
                present[i] = true;
            } else if (what < 6) { // a move: out under the old rectangle, in under the new
                // A false result means the entry was found and taken out. ASSERT stops the run
                // here, since the two trees would disagree from this step on.
                ASSERT_FALSE(tree.Remove(rects[i].min, rects[i].max, &items[i])) << "seed " << seed;
                reference.remove(BoostValue(ToBoost(rects[i]), i));
                // The rectangle is replaced after both removals, because each tree has just been
                // asked for the entry under the old one.
                rects[i] = RandomRect(random, 500.0f);
                Insert(tree, rects[i], &items[i]);
                reference.insert(BoostValue(ToBoost(rects[i]), i));
            } else {
                ASSERT_FALSE(tree.Remove(rects[i].min, rects[i].max, &items[i])) << "seed " << seed;
                reference.remove(BoostValue(ToBoost(rects[i]), i));
                present[i] = false;
            }
            const TreeRect query = RandomRect(random, 500.0f);
            ASSERT_EQ(Found(tree, query), Found(reference, query)) << "seed " << seed << " step " << step;
            // The structural walk and the full listing visit the whole tree, so they run on every
            // hundredth step, starting with step 0, while the random query runs on each.
            if (step % 100 == 0) {
                ASSERT_EQ(CheckNode(tree, tree.Root(), true), static_cast<int32_t>(reference.size()));
                // Corners lie between 0 and about 524 (500 plus a size of up to 24), so this
                // rectangle takes in all entries.
                const TreeRect whole{{-1.0f, -1.0f}, {1000.0f, 1000.0f}};
                ASSERT_EQ(Found(tree, whole), Found(reference, whole));
            }
        }
        // A root at level 1 can hold at most 6 x 6 = 36 entries, so reaching level 2 shows that
        // inner nodes were split as well as leaves.
        EXPECT_GE(tree.Root()->level, 2) << "the run grew a tree of some height";
    }
}

// Items that carry the note of the leaf holding them, for a tree that takes entries out by it.
struct NotedItem {
    int32_t id;
    void* leaf = nullptr;
    // Tells which tree wrote the note. An item that was never inserted has a null leaf, so its
    // default stamp of 0 does no harm.
    uint32_t stamp = 0;
};
// The policy through which the tree writes and reads the note in an item. The note has to follow
// an entry whenever a split or reinsertion puts it into another leaf; CheckNotes verifies that.
struct NotedSlot {
    static void Set(NotedItem* item, void* leaf, uint32_t stamp) {
        item->leaf = leaf;
        item->stamp = stamp;
    }
    // A note with a different stamp reads as null, the same answer as for an item in no leaf, so a
    // leaf pointer left by another tree is not handed out.
    static void* Get(const NotedItem* item, uint32_t stamp) { return item->stamp == stamp ? item->leaf : nullptr; }
};
using NotedTree = RTree<NotedItem*, float, float, 6, 2, NotedSlot>;

// A tree's whole shape: every node from the root in search order, with its level and count, each
// branch's rectangle (as bits, so that a zero's sign counts) and each leaf entry's id.
template <typename AnyTree>
void DescribeNode(const typename AnyTree::Node* node, std::vector<uint64_t>* out) {
    // Level goes in the high half and count in the low half: level 1 with 3 branches gives
    // 0x100000003. The cast of the count to an unsigned 32-bit value keeps a sign from spreading
    // into the level.
    out->push_back(static_cast<uint64_t>(node->level) << 32 | static_cast<uint32_t>(node->count));
    for (int32_t i = 0; i < node->count; ++i) {
        const auto& branch = node->branches[i];
        for (float side : {branch.rect.min[0], branch.rect.min[1], branch.rect.max[0], branch.rect.max[1]})
            out->push_back(std::bit_cast<uint32_t>(side));
        if (node->IsLeaf())
            out->push_back(static_cast<uint64_t>(branch.data->id));
        else
            DescribeNode<AnyTree>(branch.child, out);
    }
}
// Flattens the tree into numbers so that trees of different item types can be compared with ==.
// Each node's count comes before its branches, so two different shapes cannot produce the same
// list. Ids stand in for the item pointers, which differ between the trees.
template <typename AnyTree>
std::vector<uint64_t> Shape(const AnyTree& tree) {
    std::vector<uint64_t> out;
    DescribeNode<AnyTree>(tree.Root(), &out);
    return out;
}

// Each node but the root lies among its parent's branches, and each noted entry lies in the leaf
// its note names, under the tree's stamp.
int32_t CheckNotes(const NotedTree::Node* node, uint32_t stamp) {
    int32_t entries = 0;
    for (int32_t i = 0; i < node->count; ++i) {
        const auto& branch = node->branches[i];
        if (node->IsLeaf()) {
            // Compares the noted address with the node being visited, so a note still naming the
            // leaf an entry was in before a split fails here.
            EXPECT_EQ(NotedSlot::Get(branch.data, stamp), node) << "entry " << branch.data->id;
            ++entries;
        } else {
            // Removal from a noted leaf starts at the bottom and has no search path to go back
            // along, so the parent links must hold at each level.
            EXPECT_EQ(branch.child->parent, node);
            entries += CheckNotes(branch.child, stamp);
        }
    }
    return entries;
}

// Taking an entry out from the leaf it notes leaves the tree exactly as the search's removal
// leaves it, through random moves and removals that split, reinsert and shrink: the same nodes,
// rectangles and entries in the same order, and so the same search order. Removals under stale
// rectangles and of entries not in the tree answer alike too, and an item noted by an earlier
// tree is no entry of a new one.
TEST(InstanceRTree, RemovalFromTheNotedLeafLeavesTheTreeTheSearchsRemovalLeaves) {
    for (uint32_t seed : {11u, 12u, 13u, 14u}) {
        std::mt19937 random(seed);
        constexpr int32_t kItems = 300;
        std::vector<Item> plain(kItems);
        std::vector<NotedItem> noted(kItems);
        // Entry i has the same id in both tables, which is what makes the two shapes comparable.
        for (int32_t i = 0; i < kItems; ++i) plain[i].id = noted[i].id = i;
        std::vector<TreeRect> rects(kItems);
        std::vector<bool> present(kItems, false);
        Tree searched(16);
        // The 7 is this tree's stamp, the value CheckNotes expects in the notes further down.
        NotedTree walked(16, 7);
        std::uniform_int_distribution<int32_t> pick(0, kItems - 1);
        std::uniform_int_distribution<int32_t> action(0, 9);
        for (int32_t step = 0; step < 4000; ++step) {
            const int32_t i = pick(random);
            const int32_t what = action(random);
            if (!present[i]) {
                rects[i] = RandomRect(random, 400.0f);
                Insert(searched, rects[i], &plain[i]);
                walked.Insert(rects[i].min, rects[i].max, &noted[i]);
                present[i] = true;
            } else {
                // The search is given the rectangle the entry was filed under, or a stale one
                // first, as the collision tree's removals are.
                const bool stale = what == 9;
                // Actions 0 to 5 move the entry and 6 to 9 remove it, so a stale rectangle (action
                // 9) occurs just with removals, not with moves.
                const TreeRect under = stale ? RandomRect(random, 400.0f) : rects[i];
                // A random stale rectangle may still happen to lead to the entry, so failure is
                // handled rather than asserted. The retry under the cover of the whole tree
                // reaches each branch and has to succeed.
                if (searched.RemoveRect(under, &plain[i], searched.RootSlot())) {
                    ASSERT_FALSE(searched.RemoveRect(searched.Cover(), &plain[i], searched.RootSlot()));
                }
                // Erase takes no rectangle: the leaf comes from the item's note, so a stale
                // rectangle makes no difference to this tree.
                ASSERT_FALSE(walked.Erase(&noted[i])) << "seed " << seed << " step " << step;
                EXPECT_EQ(noted[i].leaf, nullptr);
                if (what < 6) {
                    rects[i] = RandomRect(random, 400.0f);
                    Insert(searched, rects[i], &plain[i]);
                    walked.Insert(rects[i].min, rects[i].max, &noted[i]);
                } else {
                    present[i] = false;
                    // The first Erase cleared the note, so the second finds no leaf and reports
                    // the entry as missing.
                    ASSERT_TRUE(walked.Erase(&noted[i])) << "gone already";
                }
            }
            // Comparing after each step names the first operation at which the two ways of
            // removing diverge.
            ASSERT_EQ(Shape(walked), Shape(searched)) << "seed " << seed << " step " << step;
            if (step % 250 == 0) {
                ASSERT_EQ(CheckNotes(walked.Root(), 7), static_cast<int32_t>(std::count(present.begin(), present.end(), true)));
            }
        }
        EXPECT_GE(walked.Root()->level, 2) << "the run grew a tree of some height";
        NotedTree later(16, 8);
        const int32_t kept = static_cast<int32_t>(std::find(present.begin(), present.end(), true) - present.begin());
        // If no item were left, kept would equal kItems and the index below would run past the
        // table.
        ASSERT_LT(kept, kItems);
        // The item still carries stamp 7 while this tree uses 8, so its note reads as null and
        // Erase answers true.
        EXPECT_TRUE(later.Erase(&noted[kept])) << "a note of another tree finds nothing here";
    }
}

TEST(InstanceRTree, SeventhEntryOfAFullLeafRootSplitsItQuadratically) {
    Tree tree(1024);
    std::vector<Item> items(7);
    // Six boxes close together and one far away: the far one and a near one are the pair that
    // wastes the most, and the near ones fill the first group up to five.
    for (int32_t i = 0; i < 6; ++i) {
        items[i].id = i;
        // Boxes one unit wide with gaps of one: x from 0 to 1, 2 to 3, and so on up to 10 to 11.
        Insert(tree, TreeRect{{i * 2.0f, 0.0f}, {i * 2.0f + 1.0f, 1.0f}}, &items[i]);
    }
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.Root()->count, 6);
    items[6].id = 6;
    Insert(tree, TreeRect{{1000.0f, 1000.0f}, {1001.0f, 1001.0f}}, &items[6]);
    const Node* root = tree.Root();
    ASSERT_EQ(root->level, 1);
    ASSERT_EQ(root->count, 2);
    const Node* kept = root->branches[0].child;
    const Node* split = root->branches[1].child;
    EXPECT_EQ(kept->level, 0);
    EXPECT_EQ(split->level, 0);
    // The first box and the far one span 1001 x 1001, the most wasted area of any pair, so they
    // are the seeds. Once one group has 7 - 2 = 5 entries, the other must take what is left to
    // reach the minimum of two, so one near box ends up beside the far one.
    EXPECT_EQ(kept->count, 5);
    EXPECT_EQ(split->count, 2);
    std::vector<int32_t> far;
    for (int32_t i = 0; i < split->count; ++i) far.push_back(split->branches[i].data->id);
    EXPECT_NE(std::find(far.begin(), far.end(), 6), far.end()) << "the far box seeds the new node";
    EXPECT_EQ(CheckNode(tree, root, true), 7);
}

TEST(InstanceRTree, RemovalUnderAStaleRectangleFailsAndTheWholeCoverFindsTheEntry) {
    Tree tree(1024);
    std::vector<Item> items(20);
    for (int32_t i = 0; i < 20; ++i) {
        items[i].id = i;
        // Entry i covers x from 10i to 10i + 5, so entry 3 lies at 30 to 35 and entry 19 at 190 to
        // 195.
        Insert(tree, TreeRect{{i * 10.0f, 0.0f}, {i * 10.0f + 5.0f, 5.0f}}, &items[i]);
    }
    // Entry 3 lies near x = 30; the tree is asked for it near x = 190, under other branches.
    const TreeRect stale{{190.0f, 0.0f}, {195.0f, 5.0f}};
    // The stale rectangle is exactly that of entry 19, so the search meets an entry with a
    // matching rectangle and must still tell the two apart by their data.
    EXPECT_TRUE(tree.RemoveRect(stale, &items[3], tree.RootSlot())) << "not found under the stale rectangle";
    // The failed removal must leave entry 3 in place. With braces, {3} is a list holding the
    // number 3, not three zeros.
    EXPECT_EQ(Found(tree, TreeRect{{30.0f, 0.0f}, {31.0f, 1.0f}}), std::vector<int32_t>{3});
    // The cover of the tree overlaps each branch, so this becomes a search of the whole tree,
    // slower but independent of where the entry was filed.
    EXPECT_FALSE(tree.RemoveRect(tree.Cover(), &items[3], tree.RootSlot()));
    EXPECT_EQ(Found(tree, TreeRect{{30.0f, 0.0f}, {31.0f, 1.0f}}), std::vector<int32_t>{});
    EXPECT_EQ(CheckNode(tree, tree.Root(), true), 19);
    EXPECT_TRUE(tree.RemoveRect(tree.Cover(), &items[3], tree.RootSlot())) << "gone already";
}

TEST(InstanceRTree, RemovalsReinsertUnderfullNodesAndShrinkTheTree) {
    Tree tree(1024);
    std::vector<Item> items(40);
    std::vector<TreeRect> rects(40);
    for (int32_t i = 0; i < 40; ++i) {
        items[i].id = i;
        // Lays out a grid of eight columns and five rows, with gaps so that no two boxes touch.
        // Entry 13, for example, is in column 5 and row 1: x from 50 to 54, y from 10 to 14. The
        // division i / 8 is an integer one and gives the row.
        rects[i] = TreeRect{{(i % 8) * 10.0f, (i / 8) * 10.0f}, {(i % 8) * 10.0f + 4.0f, (i / 8) * 10.0f + 4.0f}};
        Insert(tree, rects[i], &items[i]);
    }
    const int32_t tallest = tree.Root()->level;
    // Forty entries exceed the 6 x 6 = 36 that a root at level 1 can hold, so the tree has at
    // least three levels to shrink from.
    ASSERT_GE(tallest, 2);
    for (int32_t i = 0; i < 39; ++i) {
        ASSERT_FALSE(tree.Remove(rects[i].min, rects[i].max, &items[i]));
        ASSERT_EQ(CheckNode(tree, tree.Root(), true), 39 - i) << "after removing " << i;
        // When a node falls below two entries, the rest of its contents are filed again elsewhere.
        // Looking up each remaining entry after each removal catches one lost on the way.
        for (int32_t j = i + 1; j < 40; ++j)
            ASSERT_EQ(Found(tree, rects[j]).size() >= 1, true) << j << " is still found after removing " << i;
    }
    EXPECT_EQ(tree.Root()->level, 0) << "the height came down to a single leaf";
    EXPECT_EQ(tree.Root()->count, 1);
    EXPECT_EQ(Found(tree, rects[39]), std::vector<int32_t>{39});
    ASSERT_FALSE(tree.Remove(rects[39].min, rects[39].max, &items[39]));
    // An emptied tree keeps its root as a leaf with no entries, so it can still be searched.
    EXPECT_EQ(tree.Root()->count, 0);
    EXPECT_EQ(tree.Search(rects[39].min, rects[39].max, nullptr, nullptr), 0);
}

TEST(InstanceRTree, NodesComeBackFromTheFreeListBeforeANewBlock) {
    Tree tree(16);
    std::vector<Item> items(200);
    std::vector<TreeRect> rects(200);
    std::mt19937 random(7);
    for (int32_t i = 0; i < 200; ++i) {
        items[i].id = i;
        rects[i] = RandomRect(random, 300.0f);
        Insert(tree, rects[i], &items[i]);
    }
    // Two hundred entries at six to a leaf need at least 34 leaves, more than two blocks of
    // sixteen nodes can hold.
    const int32_t blocks = tree.BlockCount();
    EXPECT_GT(blocks, 1) << "sixteen nodes a block do not hold two hundred entries";
    for (int32_t round = 0; round < 20; ++round) {
        for (int32_t i = 0; i < 200; ++i) {
            ASSERT_FALSE(tree.Remove(rects[i].min, rects[i].max, &items[i]));
            rects[i] = RandomRect(random, 300.0f);
            Insert(tree, rects[i], &items[i]);
        }
    }
    // These are 4000 moves. The number of nodes in use varies a little with the shape of the tree,
    // hence the allowance of one block; without reuse the count would keep growing.
    EXPECT_LE(tree.BlockCount(), blocks + 1) << "moving entries reuses released nodes";
    EXPECT_EQ(CheckNode(tree, tree.Root(), true), 200);
}

TEST(InstanceRTree, SearchesCountTouchingEdgesAndStopWhenTheCallbackSaysSo) {
    Tree tree(1024);
    std::vector<Item> items(3);
    for (int32_t i = 0; i < 3; ++i) {
        items[i].id = i;
        Insert(tree, TreeRect{{i * 10.0f, 0.0f}, {i * 10.0f + 10.0f, 10.0f}}, &items[i]);
    }
    // The boxes touch at x = 10 and x = 20.
    EXPECT_EQ(Found(tree, TreeRect{{10.0f, 5.0f}, {10.0f, 5.0f}}), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Found(tree, TreeRect{{30.0f, 10.0f}, {40.0f, 20.0f}}), std::vector<int32_t>{2}) << "corner contact";
    EXPECT_EQ(Found(tree, TreeRect{{30.5f, 0.0f}, {40.0f, 20.0f}}), std::vector<int32_t>{});
    int32_t calls = 0;
    auto first = [](Item*, void* context) {
        ++*static_cast<int32_t*>(context);
        return false;
    };
    const TreeRect all{{0.0f, 0.0f}, {30.0f, 10.0f}};
    // The entry whose callback returned false is still counted, so the result is 1 and not 0.
    EXPECT_EQ(tree.Search(all.min, all.max, first, &calls), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tree.Search(all.min, all.max, nullptr, nullptr), 3) << "a null callback only counts";
}

TEST(InstanceRTree, SegmentTestCountsTheMaximumSidesOneUnitLarger) {
    struct Case {
        float x1, y1, x2, y2;
        TreeRect rect;
        bool meets;
        const char* why;
    };
    // For the box from (4, 0) to (6, 2) the right side moves to 7 and is open: x = 6.5 meets it,
    // while a segment starting at 7 does not. In the same way a bottom of 4.5 accepts y = 5 and
    // rejects y = 5.5.
    const Case cases[] = {
        {0, 5, 10, 5, {{2, 1}, {8, 4.5f}}, true, "the row after the maximum still counts"},
        {0, 5.5f, 10, 5.5f, {{2, 1}, {8, 4.5f}}, false, "one unit past the maximum does not"},
        {0, 0, 10, 10, {{4, 4}, {6, 6}}, true, "diagonal through the middle"},
        {0, 10, 10, 0, {{4, 4}, {6, 6}}, true, "falling diagonal through the middle"},
        {0, 0, 10, 10, {{6, 0}, {9, 3}}, false, "diagonal passing below the box"},
        {0, 0, 3, 0, {{4, 0}, {6, 2}}, false, "ends before the box"},
        {6.5f, 0, 9, 0, {{4, 0}, {6, 2}}, true, "starts in the column after the box"},
        {7, 0, 9, 0, {{4, 0}, {6, 2}}, false, "starts past that column"},
        {6.5f, -5, 6.5f, 5, {{4, 0}, {6, 2}}, true, "vertical in the column after the box"},
        {6.5f, 3.5f, 6.5f, 5, {{4, 0}, {6, 2}}, false, "vertical below the box"},
    };
    for (const Case& c : cases) {
        // The test takes a start point and the difference to the end point, not two points.
        EXPECT_EQ(Tree::SegmentMeets(c.x1, c.y1, c.x2 - c.x1, c.y2 - c.y1, c.rect), c.meets) << c.why;
    }
}

// The segment search also passes each entry's rectangle to its callback, which is why Collect
// cannot be used here.
bool CollectSegment(Item* item, const TreeRect&, void* context) {
    static_cast<std::vector<int32_t>*>(context)->push_back(item->id);
    return true;
}

TEST(InstanceRTree, SegmentSearchFindsWhatTheSegmentTestFindsOverEveryEntry) {
    std::mt19937 random(11);
    std::vector<Item> items(300);
    std::vector<TreeRect> rects(300);
    Tree tree(1024);
    for (int32_t i = 0; i < 300; ++i) {
        items[i].id = i;
        rects[i] = RandomRect(random, 400.0f);
        Insert(tree, rects[i], &items[i]);
    }
    // The range reaches past the area of the boxes, so some segments start or end outside the
    // tree's cover.
    std::uniform_real_distribution<float> place(-20.0f, 420.0f);
    for (int32_t round = 0; round < 300; ++round) {
        float x1 = place(random), y1 = place(random), x2 = place(random), y2 = place(random);
        // Both swaps belong to the if, joined by the comma. Exchanging whole end points leaves the
        // segment as it was but makes x2 - x1 zero or more.
        if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
        std::vector<int32_t> expected;
        // Testing each rectangle directly gives the expected set, so this compares the descent
        // through the branches with SegmentMeets; the test above covers SegmentMeets itself.
        for (int32_t i = 0; i < 300; ++i)
            if (Tree::SegmentMeets(x1, y1, x2 - x1, y2 - y1, rects[i])) expected.push_back(i);
        std::vector<int32_t> found;
        const int32_t count = tree.SearchSegment(x1, y1, x2 - x1, y2 - y1, CollectSegment, &found);
        EXPECT_EQ(count, static_cast<int32_t>(found.size()));
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found, expected) << "round " << round;
    }
}

TEST(InstanceRTree, NotANumberBoxesNeitherStallASplitNorGetLost) {
    Tree tree(1024);
    std::vector<Item> items(30);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t i = 0; i < 30; ++i) {
        items[i].id = i;
        // Ordering comparisons with NaN are false, so a split cannot count on finding a largest
        // waste or a smallest growth. Thirty such entries overflow a node of six several times
        // over.
        Insert(tree, TreeRect{{nan, nan}, {nan, nan}}, &items[i]);
    }
    EXPECT_EQ(CheckNode(tree, tree.Root(), true), 30);
    for (int32_t i = 0; i < 30; ++i) {
        const TreeRect nowhere{{nan, nan}, {nan, nan}};
        // The entry must be found even though no coordinate compares as overlapping, so a branch
        // may be ruled out only by a comparison that is true.
        EXPECT_FALSE(tree.RemoveRect(nowhere, &items[i], tree.RootSlot())) << i;
    }
    EXPECT_EQ(tree.Root()->count, 0);
}

TEST(InstanceRTree, DebugDrawingOutlinesBranchesOfVisitedNodesAndLeafEntriesInTheArea) {
    Tree tree(1024);
    std::vector<Item> items(7);
    for (int32_t i = 0; i < 7; ++i) {
        items[i].id = i;
        Insert(tree, TreeRect{{i * 20.0f, 0.0f}, {i * 20.0f + 5.0f, 5.0f}}, &items[i]);
    }
    ASSERT_EQ(tree.Root()->level, 1);
    struct Line {
        float x1, y1, x2, y2;
        uint32_t colour;
    };
    std::vector<Line> lines;
    // A lambda without captures converts to a plain function pointer, so the vector has to travel
    // through the context argument.
    auto sink = [](float x1, float y1, float x2, float y2, uint32_t colour, void* context) {
        static_cast<std::vector<Line>*>(context)->push_back(Line{x1, y1, x2, y2, colour});
    };
    // Entry 0 covers 0 to 5 and the next one starts at 20, so the area from 0 to 1 touches a
    // single entry. Three outlines of four sides each make the twelve lines expected below.
    tree.DebugDraw(TreeRect{{0.0f, 0.0f}, {1.0f, 1.0f}}, sink, &lines);
    // The root's two branches (grown by 1, in the level's colour), then the one leaf entry in the
    // area, in white.
    ASSERT_EQ(lines.size(), 12u);
    const TreeRect first = tree.Root()->branches[0].rect;
    EXPECT_EQ(lines[0].x1, first.min[0] - 1.0f);
    EXPECT_EQ(lines[0].y1, first.min[1] - 1.0f);
    EXPECT_NE(lines[0].colour, 0xFFFFFFu);
    int32_t white = 0;
    for (const Line& line : lines) white += line.colour == 0xFFFFFFu ? 1 : 0;
    // Four white sides belong to the one leaf entry; the other eight lines outline the root's two
    // branches.
    EXPECT_EQ(white, 4);
}

} // namespace
