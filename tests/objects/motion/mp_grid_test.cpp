/*
 * Tests grids of free and blocked cells: how they are kept in a table by id, how points and
 * rectangles map to cells, how a route is searched, and how the built-ins reach all of this. In a
 * grid, a cell reads 0 when free and -1 when blocked. Most expected results are worked out by
 * hand; one test compares random grids with a second search built on Boost's breadth-first search.
 * The table is shared and emptied after each test, so ids start again at 0.
 */
#include <gtest/gtest.h>

#include <array>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/filtered_graph.hpp>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/ds_pools.h"
#include "objects/motion/mp_grid.h"
#include "script/errors/runtime_error.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/vm_fixture.h"

namespace {

struct Grids : ::testing::Test {
    // Several tests take it for granted that their first grid gets id 0, which holds only if the
    // table is empty when they start.
    void TearDown() override { MPGrid_FreeAll(); }
};

// Searches the grid with this id, which has to exist, as the result of MPGrid_Get is used
// unchecked. The list starts with the point (-7, -7), so a caller can tell a list that was
// replaced from one left alone.
std::vector<GridPathPoint> Path(int32_t id, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal,
                                bool* found) {
    std::vector<GridPathPoint> points{{-7, -7}};
    *found = MPGrid_Get(id)->FindPath(&points, xs, ys, xg, yg, diagonal);
    return points;
}

std::vector<std::pair<double, double>> Pairs(const std::vector<GridPathPoint>& points) {
    std::vector<std::pair<double, double>> pairs;
    for (const GridPathPoint& p : points) pairs.emplace_back(p.x, p.y);
    return pairs;
}

TEST_F(Grids, SlotsAreReusedAndBadIdsDoNothing) {
    EXPECT_EQ(MPGrid_Create(0, 0, 2, 2, 8, 8), 0);
    EXPECT_EQ(MPGrid_Create(0, 0, 2, 2, 8, 8), 1);
    MPGrid_Destroy(0);
    EXPECT_EQ(MPGrid_CountExisting(), 1);
    EXPECT_EQ(MPGrid_Create(0, 0, 3, 3, 8, 8), 0) << "the first free slot";
    for (int32_t bad : {-1, 2, 99}) {
        MPGrid_AddCell(bad, 0, 0);
        MPGrid_Destroy(bad);
        // The same -1 stands for a blocked cell, so a caller cannot tell a missing grid from a
        // blocked cell.
        EXPECT_EQ(MPGrid_GetCell(bad, 0, 0), -1);
    }
    MPGrid_AddCell(1, 1, 1);
    MPGrid_AddCell(1, 2, 0); // outside: nothing
    EXPECT_EQ(MPGrid_GetCell(1, 1, 1), -1);
    EXPECT_EQ(MPGrid_GetCell(1, 0, 1), 0);
    EXPECT_EQ(MPGrid_GetCell(1, 2, 0), -1) << "a cell outside the grid reads -1";
    MPGrid_ClearCell(1, 1, 1);
    EXPECT_EQ(MPGrid_GetCell(1, 1, 1), 0);
}

TEST_F(Grids, ACreateWithoutCellsOrWithZeroSizedCellsIsAnError) {
    struct Case {
        int32_t hcells, vcells, width, height;
    };
    // In the last case every number is positive, but 65536 x 65536 is 2 to the power of 32, which
    // does not fit in 32 bits and would wrap to 0 cells.
    for (const Case& c : {Case{0, 4, 8, 8}, Case{4, -1, 8, 8}, Case{4, 4, 0, 8}, Case{4, 4, 8, -3},
                          Case{65536, 65536, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.hcells << "x" << c.vcells << " of " << c.width << "x" << c.height);
        try {
            MPGrid_Create(0, 0, c.hcells, c.vcells, c.width, c.height);
            ADD_FAILURE() << "no error";
        } catch (const CVVTLException& error) {
            EXPECT_NE(std::string(error.Message()).find("mp_grid_create"), std::string::npos) << error.Message();
        }
        EXPECT_EQ(MPGrid_CountExisting(), 0);
    }
}

// Rectangles take their corners in any order; points up to one cell before the grid still fall in
// its first column or row (division toward zero), points beyond it are clamped.
TEST_F(Grids, RectanglesMarkTheCellsTheirCornersFallIn) {
    struct Case {
        int32_t x1, y1, x2, y2;
        std::vector<std::pair<int32_t, int32_t>> cells;
    };
    // For the first case (25 - 10) / 10 is column 1, (45 - 10) / 10 is column 3 and (15 - 5) / 10
    // is row 1. In the third, (1 - 10) / 10 is 0 rather than -1. In the fourth, column -51 is
    // clamped to 0 and (40 - 5) / 10 is row 3.
    const Case cases[] = {
        {25, 15, 45, 15, {{1, 1}, {2, 1}, {3, 1}}}, // grid at (10, 5), cells 10 x 10
        {45, 15, 25, 15, {{1, 1}, {2, 1}, {3, 1}}},
        {1, 5, 10, 5, {{0, 0}}},
        {-500, 40, -400, 40, {{0, 3}}},
        {500, 500, 600, 600, {{4, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        const int32_t id = MPGrid_Create(10, 5, 5, 4, 10, 10);
        MPGrid_AddRectangle(id, c.x1, c.y1, c.x2, c.y2);
        std::vector<std::pair<int32_t, int32_t>> blocked;
        for (int32_t h = 0; h < 5; ++h)
            for (int32_t v = 0; v < 4; ++v)
                if (MPGrid_GetCell(id, h, v) == -1) blocked.emplace_back(h, v);
        EXPECT_EQ(blocked, c.cells);
        MPGrid_ClearRectangle(id, c.x2, c.y2, c.x1, c.y1);
        EXPECT_EQ(MPGrid_GetCell(id, c.cells[0].first, c.cells[0].second), 0);
        MPGrid_Destroy(id);
    }
}

TEST_F(Grids, APathRunsFromTheExactStartThroughCellCentresToTheExactGoal) {
    // 4 x 3 cells of 10 x 10 at (100, 50); a wall in column 1 except its bottom cell.
    const int32_t id = MPGrid_Create(100, 50, 4, 3, 10, 10);
    MPGrid_AddCell(id, 1, 0);
    MPGrid_AddCell(id, 1, 1);
    bool found = false;
    std::vector<GridPathPoint> points = Path(id, 101, 52, 133, 57, false, &found);
    ASSERT_TRUE(found);
    // The start and goal points stand in for the centres of their cells, (105, 55) and (135, 55).
    // Seven moves give eight points. From (125, 75) on there are three equally short ways to the
    // goal, so the list also fixes which one the search prefers.
    EXPECT_EQ(Pairs(points), (std::vector<std::pair<double, double>>{
                                 {101, 52}, {105, 65}, {105, 75}, {115, 75}, {125, 75}, {125, 65}, {125, 55}, {133, 57}}));
    // Marks left behind by a search would show here as positive values, and would be in the way of
    // the next search on the same grid.
    for (int32_t h = 0; h < 4; ++h)
        for (int32_t v = 0; v < 3; ++v) EXPECT_LE(MPGrid_GetCell(id, h, v), 0) << "the search leaves only -1 and 0";

    points = Path(id, 102, 53, 108, 58, true, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(Pairs(points), (std::vector<std::pair<double, double>>{{102, 53}, {108, 58}})) << "one cell";
}

TEST_F(Grids, ASearchThatCannotStartOrEndLeavesThePathAlone) {
    const int32_t id = MPGrid_Create(0, 0, 3, 3, 10, 10);
    MPGrid_AddCell(id, 2, 2);
    struct Case {
        const char* what;
        int32_t xs, ys, xg, yg;
    };
    // The cells cover 0 to 29, so 30 is the first pixel outside. The start at -1 is refused as
    // well, although -1 / 10 is 0 in whole numbers: a search does not take points just before the
    // grid, as a rectangle does.
    for (const Case& c : {Case{"goal blocked", 5, 5, 25, 25}, Case{"start blocked", 25, 25, 5, 5},
                          Case{"start left of the grid", -1, 5, 5, 5}, Case{"goal past the grid", 5, 5, 30, 5},
                          Case{"goal below the grid", 5, 5, 5, 30}}) {
        SCOPED_TRACE(c.what);
        bool found = true;
        std::vector<GridPathPoint> points = Path(id, c.xs, c.ys, c.xg, c.yg, true, &found);
        EXPECT_FALSE(found);
        EXPECT_EQ(Pairs(points), (std::vector<std::pair<double, double>>{{-7, -7}}));
    }
    // Walled off: the search runs dry.
    MPGrid_AddCell(id, 1, 2);
    MPGrid_AddCell(id, 2, 1);
    // The goal is free again, but its two side neighbours, (1, 2) and (2, 1), are blocked. The
    // diagonal from (1, 1) would pass between them.
    MPGrid_ClearCell(id, 2, 2);
    bool found = true;
    Path(id, 5, 5, 25, 25, false, &found);
    EXPECT_FALSE(found);
    Path(id, 5, 5, 25, 25, true, &found);
    EXPECT_FALSE(found) << "no diagonal between two blocked cells";
}

// The corner rule: the search never moves diagonally past a blocked cell. From the top-right cell to
// the bottom-left one around a blocked centre, every diagonal passes the centre, so the path goes
// round by the sides.
TEST_F(Grids, DiagonalsNeverCutABlockedCorner) {
    const int32_t id = MPGrid_Create(0, 0, 3, 3, 10, 10);
    MPGrid_AddCell(id, 1, 1);
    bool found = false;
    std::vector<GridPathPoint> points = Path(id, 25, 5, 5, 25, true, &found);
    ASSERT_TRUE(found);
    // The way by the top-left corner has four moves too, so the list also fixes the order in which
    // the search tries neighbours.
    EXPECT_EQ(Pairs(points),
              (std::vector<std::pair<double, double>>{{25, 5}, {25, 15}, {25, 25}, {15, 25}, {5, 25}}));
}

// The breadth-first search over a graph of the same cells: a side move between free cells, a
// diagonal move between free cells past two free cells, and, as the grid's search has it, a
// diagonal only while both of those cells were still unreached when the move's origin came off the
// queue. Out-edges are added in the grid's own order, so both searches fill their queues alike.
class ReferenceSearch {
public:
    // Turns the cells into a directed graph with one vertex per cell; blocked cells get no edges.
    // The edges are fixed here, so cells changed later are not seen, and the grid has to outlive
    // the object, which keeps a reference to it.
    ReferenceSearch(const CGrid& grid, bool diagonal) : m_grid(grid), m_graph(grid.m_cellCount) {
        for (int32_t h = 0; h < grid.m_hcells; ++h)
            for (int32_t v = 0; v < grid.m_vcells; ++v) {
                if (Blocked(h, v)) continue;
                for (auto [dh, dv] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                    if (Free(h + dh, v + dv)) Add(h, v, h + dh, v + dv, -1, -1);
                if (!diagonal) continue;
                // A diagonal edge stores the two cells it passes: from (1, 1) to (2, 2) these are
                // (2, 1) and (1, 2). Blocked corners rule the edge out here; whether they were
                // reached yet is known only during the search.
                for (auto [dh, dv] : {std::pair{-1, 1}, {-1, -1}, {1, 1}, {1, -1}})
                    if (Free(h + dh, v + dv) && Free(h + dh, v) && Free(h, v + dv))
                        Add(h, v, h + dh, v + dv, Index(h + dh, v), Index(h, v + dv));
            }
    }

    // Steps from the start cell to the goal cell; -1 when it cannot be reached.
    int32_t Distance(int32_t start, int32_t goal) {
        const size_t n = static_cast<size_t>(m_grid.m_cellCount);
        std::vector<boost::default_color_type> colours(n, boost::white_color);
        std::vector<int32_t> distance(n, -1);
        distance[static_cast<size_t>(start)] = 0;
        auto colourMap = boost::make_iterator_property_map(colours.begin(), boost::get(boost::vertex_index, m_graph));
        // Boost takes the visitor and the filter by value. Both therefore hold pointers to this
        // one snapshot, which the visitor fills and the filter reads; a copy inside each of them
        // would leave the filter with an empty list.
        Snapshot snapshot{&colours, {}};
        Open open{&m_graph, &snapshot};
        boost::filtered_graph<Graph, Open> graph(m_graph, open);
        Visitor visitor{&snapshot, &distance, &colours};
        // For each vertex taken off the queue, examine_vertex runs before its out-edges are
        // walked, so the snapshot is ready when the filter is asked about them. The search marks
        // cells in the same colour vector the visitor reads.
        boost::breadth_first_search(graph, static_cast<size_t>(start), boost::visitor(visitor).color_map(colourMap));
        return distance[static_cast<size_t>(goal)];
    }

private:
    struct Corners {
        int32_t a, b; // the cells a diagonal passes; -1 for a side move
    };
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property, Corners>;
    using Edge = boost::graph_traits<Graph>::edge_descriptor;

    // Which cells were white when the vertex being expanded came off the queue.
    struct Snapshot {
        std::vector<boost::default_color_type>* colours;
        // A copy is needed because the colours change during the expansion: the side moves come
        // first and colour the side neighbours, so a filter that read the live colours would
        // refuse each diagonal.
        std::vector<int32_t> whiteAtExamine;
        bool WasWhite(int32_t cell) const {
            for (int32_t c : whiteAtExamine)
                if (c == cell) return true;
            return false;
        }
    };
    struct Open {
        // The iterators of a filtered graph have to be default-constructible along with their
        // predicate, hence the null defaults; Distance sets both pointers before the search.
        const Graph* graph = nullptr;
        const Snapshot* snapshot = nullptr;
        bool operator()(const Edge& e) const {
            const Corners& c = (*graph)[e];
            return c.a < 0 || (snapshot->WasWhite(c.a) && snapshot->WasWhite(c.b));
        }
    };
    struct Visitor : boost::default_bfs_visitor {
        Snapshot* snapshot;
        std::vector<int32_t>* distance;
        std::vector<boost::default_color_type>* colours;
        Visitor(Snapshot* s, std::vector<int32_t>* d, std::vector<boost::default_color_type>* c)
            : snapshot(s), distance(d), colours(c) {}
        template <class G> void examine_vertex(size_t u, const G& g) {
            // The list describes one vertex at a time, so the last one's entries go first. The
            // loop reads the graph under the filter, g.m_g, because walking g itself would ask the
            // filter, which depends on the list being built.
            snapshot->whiteAtExamine.clear();
            // Every corner cell of u's diagonals is one of u's side neighbours, which the
            // unfiltered graph lists; blocked cells are never corners.
            for (auto [e, end] = boost::out_edges(u, g.m_g); e != end; ++e) {
                const size_t t = boost::target(*e, g.m_g);
                if ((*colours)[t] == boost::white_color) snapshot->whiteAtExamine.push_back(static_cast<int32_t>(t));
            }
        }
        // Called once for each cell when it is first found, with its origin's distance already
        // set. Cells that are not found keep -1.
        template <class G> void tree_edge(const Edge& e, const G& g) {
            (*distance)[boost::target(e, g)] = (*distance)[boost::source(e, g)] + 1;
        }
    };

    // Numbers cells column by column: with 10 rows, column 2 and row 3 is 23. Callers of Distance
    // have to use the same numbering.
    int32_t Index(int32_t h, int32_t v) const { return v + h * m_grid.m_vcells; }
    bool Blocked(int32_t h, int32_t v) const { return m_grid.Cell(h, v) == -1; }
    bool Free(int32_t h, int32_t v) const { return m_grid.Contains(h, v) && !Blocked(h, v); }
    void Add(int32_t h, int32_t v, int32_t h2, int32_t v2, int32_t a, int32_t b) {
        boost::add_edge(static_cast<size_t>(Index(h, v)), static_cast<size_t>(Index(h2, v2)), Corners{a, b}, m_graph);
    }

    const CGrid& m_grid;
    Graph m_graph;
};

// On random grids the path's cell count agrees with the reference search, and every step of it is a
// legal move.
TEST_F(Grids, PathLengthsAgreeWithABreadthFirstSearchOverTheSameCells) {
    std::mt19937 random(1234);
    constexpr int32_t kSize = 8;
    int32_t compared = 0, reached = 0;
    for (int32_t round = 0; round < 10; ++round) {
        const int32_t hcells = 10 + static_cast<int32_t>(random() % 30), vcells = 10 + static_cast<int32_t>(random() % 30);
        const int32_t id = MPGrid_Create(0, 0, hcells, vcells, kSize, kSize);
        const uint32_t density = 15 + random() % 25;
        for (int32_t h = 0; h < hcells; ++h)
            for (int32_t v = 0; v < vcells; ++v)
                if (random() % 100 < density) MPGrid_AddCell(id, h, v);
        CGrid& grid = *MPGrid_Get(id);
        for (bool diagonal : {false, true}) {
            // One graph serves all 25 pairs, which works because a search leaves the blocked cells
            // as they were.
            ReferenceSearch reference(grid, diagonal);
            for (int32_t pair = 0; pair < 25; ++pair) {
                const int32_t hs = static_cast<int32_t>(random() % hcells), vs = static_cast<int32_t>(random() % vcells);
                const int32_t hg = static_cast<int32_t>(random() % hcells), vg = static_cast<int32_t>(random() % vcells);
                if (grid.Cell(hs, vs) == -1 || grid.Cell(hg, vg) == -1) continue;
                SCOPED_TRACE(testing::Message() << "round " << round << (diagonal ? " diagonal " : " ") << hs << ","
                                                << vs << " -> " << hg << "," << vg);
                std::vector<GridPathPoint> points;
                const bool found = grid.FindPath(&points, hs * kSize + 1, vs * kSize + 1, hg * kSize + 2,
                                                 vg * kSize + 2, diagonal);
                const int32_t steps = reference.Distance(vs + hs * vcells, vg + hg * vcells);
                ++compared;
                ASSERT_EQ(found, steps >= 0);
                if (!found) continue;
                ++reached;
                // The start point and one point for each move; with no move the goal is still
                // added, which makes two.
                ASSERT_EQ(points.size(), steps == 0 ? 2u : static_cast<size_t>(steps) + 1);
                // Cells along the path: the start's, the centres', the goal's.
                int32_t h = hs, v = vs;
                for (size_t i = 1; i < points.size(); ++i) {
                    // The grid lies at (0, 0), so dividing by the cell size gives the cell: the
                    // centre of column 3 is 28, and 28 / 8 is 3.
                    const int32_t h2 = static_cast<int32_t>(points[i].x) / kSize;
                    const int32_t v2 = static_cast<int32_t>(points[i].y) / kSize;
                    const int32_t dh = h2 - h, dv = v2 - v;
                    // A sum of 2 allows a diagonal, but also a jump of two cells along one side,
                    // which the next line rules out.
                    ASSERT_LE(std::abs(dh) + std::abs(dv), diagonal ? 2 : 1);
                    ASSERT_TRUE(std::abs(dh) <= 1 && std::abs(dv) <= 1);
                    ASSERT_NE(grid.Cell(h2, v2), -1);
                    if (dh != 0 && dv != 0) {
                        ASSERT_NE(grid.Cell(h + dh, v), -1) << "a diagonal past a blocked cell";
                        ASSERT_NE(grid.Cell(h, v + dv), -1) << "a diagonal past a blocked cell";
                    }
                    h = h2;
                    v = v2;
                }
            }
        }
        MPGrid_Destroy(id);
    }
    EXPECT_GT(reached, compared / 3) << "the random grids must mostly connect for the comparison to mean much";
}

TEST_F(Grids, CellsCopyIntoADataStructureGridOfTheSameSize) {
    const int32_t id = MPGrid_Create(0, 0, 3, 2, 4, 4);
    MPGrid_AddCell(id, 2, 1);
    // The data structures go with the package after each test.
    const int32_t index = DS_CreateGrid(3, 2);
    MPGrid_ToDsGrid(id, index);
    int32_t count = 0;
    auto* target = static_cast<CDS_Grid*>(DS_GetGridPool(&count)[index]);
    EXPECT_EQ(target->Cell(2, 1)->real, -1.0);
    EXPECT_EQ(target->Cell(0, 0)->real, 0.0);
    EXPECT_EQ(target->Cell(0, 0)->kind, KIND_NUMBER);

    // Also six cells, so it is the sides that have to match and not the number of cells.
    const int32_t wrong = DS_CreateGrid(2, 3);
    for (auto [grid, ds, text] : {std::tuple{id, wrong, "Error, grid sizes do not match (mp_grid_to_ds_grid) "},
                                  std::tuple{id, 999, "Invalid source or destination grid"},
                                  std::tuple{7, index, "Invalid source or destination grid"}}) {
        try {
            MPGrid_ToDsGrid(grid, ds);
            ADD_FAILURE() << "no error for " << text;
        } catch (const CVVTLException& error) {
            EXPECT_NE(std::string(error.Message()).find(text), std::string::npos) << error.Message();
        }
    }
}

// The built-ins read their numbers as whole numbers, as a script passes them.
TEST_F(Grids, TheBuiltinsReachTheTable) {
    LoadedPackage package("room \"rm\" {\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    auto n = [](double x) { return RValue_Number(x); };
    // 4.7 becomes 4 columns, as the check of m_hcells further down shows; rounding would give 5.
    const RValue id = CallBuiltin("mp_grid_create", {n(0), n(0), n(4.7), n(3), n(16), n(16)});
    ASSERT_EQ(id.real, 0.0);
    // From (17, 0) to (40, 20) with cells of 16: columns 1 to 2 and rows 0 to 1.
    CallBuiltin("mp_grid_add_rectangle", {n(0), n(17), n(0), n(40.9), n(20)});
    for (auto [h, v, value] : {std::tuple{0, 0, 0.0}, {1, 0, -1.0}, {2, 1, -1.0}, {3, 1, 0.0}, {4, 0, -1.0}})
        EXPECT_EQ(CallBuiltin("mp_grid_get_cell", {n(0), n(h), n(v)}).real, value) << h << "," << v;
    EXPECT_EQ(MPGrid_Get(0)->m_hcells, 4);
    CallBuiltin("mp_grid_clear_cell", {n(0), n(1), n(0)});
    CallBuiltin("mp_grid_add_cell", {n(0), n(0), n(2)});
    EXPECT_EQ(CallBuiltin("mp_grid_get_cell", {n(0), n(1), n(0)}).real, 0.0);
    EXPECT_EQ(CallBuiltin("mp_grid_get_cell", {n(0), n(0), n(2)}).real, -1.0);
    CallBuiltin("mp_grid_clear_all", {n(0)});
    EXPECT_EQ(CallBuiltin("mp_grid_get_cell", {n(0), n(0), n(2)}).real, 0.0);
    EXPECT_NE(RaisedMessage([&] { CallBuiltin("mp_grid_create", {n(0), n(0), n(4), n(4), n(0), n(16)}); })
                  .find("mp_grid_create"),
              std::string::npos);
    CallBuiltin("mp_grid_destroy", {n(0)});
    EXPECT_EQ(MPGrid_CountExisting(), 0);
}

// mp_grid_path writes the route into an existing path, straight and open at speed 100, and leaves
// it alone when no route exists; a path that does not exist is an error.
TEST_F(Grids, ThePathBuiltinWritesTheRouteIntoAPath) {
    LoadedPackage package("room \"rm\" {\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    auto n = [](double x) { return RValue_Number(x); };
    const RValue grid = CallBuiltin("mp_grid_create", {n(0), n(0), n(3), n(1), n(10), n(10)});
    const RValue path = CallBuiltin("path_add", {});
    // Kind and closed are set to 1 first, so that the zeros read below can only come from
    // mp_grid_path.
    CallBuiltin("path_set_kind", {path, n(1)});
    CallBuiltin("path_set_closed", {path, n(1)});
    EXPECT_EQ(CallBuiltin("mp_grid_path", {grid, path, n(2), n(3), n(27), n(4), n(0)}).real, 1.0);
    EXPECT_EQ(CallBuiltin("path_get_number", {path}).real, 3.0);
    EXPECT_EQ(CallBuiltin("path_get_point_x", {path, n(1)}).real, 15.0);
    EXPECT_EQ(CallBuiltin("path_get_point_x", {path, n(2)}).real, 27.0);
    EXPECT_EQ(CallBuiltin("path_get_point_speed", {path, n(2)}).real, 100.0);
    EXPECT_EQ(CallBuiltin("path_get_kind", {path}).real, 0.0);
    EXPECT_EQ(CallBuiltin("path_get_closed", {path}).real, 0.0);
    CallBuiltin("mp_grid_add_cell", {grid, n(1), n(0)});
    EXPECT_EQ(CallBuiltin("mp_grid_path", {grid, path, n(2), n(3), n(27), n(4), n(1)}).real, 0.0);
    EXPECT_EQ(CallBuiltin("path_get_number", {path}).real, 3.0) << "no route: the path stays";
    // The middle cell is still blocked, so the missing path is an error even when there is no
    // route to write.
    EXPECT_EQ(RaisedMessage([&] { CallBuiltin("mp_grid_path", {grid, n(99), n(2), n(3), n(27), n(4), n(0)}); }),
              "Trying to assign to a non-existing path.");
}

} // namespace
