// A motion-planning grid's path search on a 512 x 512 grid with a fifth of its cells blocked at
// random, corner to corner, beside Boost.Graph's breadth-first search over the same free cells
// (side moves only, and with the diagonals whose two side cells are free). The grid's figure
// includes tracing the path back and clearing the visited cells; Boost's only the search.
#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>
#include <random>
#include <vector>

#include "bench_main.h"
#include "objects/motion/mp_grid.h"

namespace {

constexpr int32_t kCells = 512;

struct Scene {
    Scene() {
        id = MPGrid_Create(0, 0, kCells, kCells, 16, 16);
        std::mt19937 random(99);
        for (int32_t h = 0; h < kCells; ++h)
            for (int32_t v = 0; v < kCells; ++v)
                if (random() % 5 == 0) MPGrid_AddCell(id, h, v);
        MPGrid_ClearCell(id, 0, 0);
        MPGrid_ClearCell(id, kCells - 1, kCells - 1);
    }
    ~Scene() { MPGrid_FreeAll(); }
    CGrid& Grid() const { return *MPGrid_Get(id); }
    int32_t id;
};

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

Graph BuildGraph(const CGrid& grid, bool diagonal) {
    Graph graph(static_cast<size_t>(grid.m_cellCount));
    auto free = [&](int32_t h, int32_t v) { return grid.Contains(h, v) && grid.Cell(h, v) != -1; };
    for (int32_t h = 0; h < grid.m_hcells; ++h)
        for (int32_t v = 0; v < grid.m_vcells; ++v) {
            if (!free(h, v)) continue;
            const size_t from = static_cast<size_t>(v + h * grid.m_vcells);
            for (int32_t dh = -1; dh <= 1; ++dh)
                for (int32_t dv = -1; dv <= 1; ++dv) {
                    if ((dh == 0 && dv == 0) || !free(h + dh, v + dv)) continue;
                    if (dh != 0 && dv != 0 && (!diagonal || !free(h + dh, v) || !free(h, v + dv))) continue;
                    boost::add_edge(from, static_cast<size_t>(v + dv + (h + dh) * grid.m_vcells), graph);
                }
        }
    return graph;
}

void GridPath(benchmark::State& state) {
    Scene scene;
    const bool diagonal = state.range(0) != 0;
    std::vector<GridPathPoint> points;
    const int32_t far = kCells * 16 - 8;
    for (auto _ : state) {
        const bool found = scene.Grid().FindPath(&points, 8, 8, far, far, diagonal);
        benchmark::DoNotOptimize(found);
    }
    state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(GridPath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BoostBreadthFirst(benchmark::State& state) {
    Scene scene;
    const Graph graph = BuildGraph(scene.Grid(), state.range(0) != 0);
    std::vector<int32_t> distance(static_cast<size_t>(kCells) * kCells);
    for (auto _ : state) {
        std::fill(distance.begin(), distance.end(), -1);
        distance[0] = 0;
        boost::breadth_first_search(
            graph, 0,
            boost::visitor(boost::make_bfs_visitor(boost::record_distances(distance.data(), boost::on_tree_edge()))));
        benchmark::DoNotOptimize(distance.back());
    }
    state.counters["steps"] = distance.back();
}
BENCHMARK(BoostBreadthFirst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

KESTLE_BENCHMARK_MAIN()
