#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

#include "physics/particles/particle_system.h"

// Triangles across the seam of a join. The particles of each group within reach of the other
// group are triangulated by their neighbourhoods: a fine grid's cells each go to the nearest of
// those particles (a flood out of each particle's own cell, in which a cell is taken again only by
// a strictly nearer particle, so the flood ends), and wherever a 2 x 2 block of cells belongs to
// three particles (or four), those are neighbours and make a triangle (two). The triangles with a
// corner in each group, no side longer than the reach and more than a sliver's area become elastic
// triangles at the shape they have now, as the groups' own were made at the shape they were laid.

namespace {

// How far apart two particles may be and still be joined, and the grid's cells, in strides.
constexpr float kSeamReach = 2.0f;
constexpr float kSeamCell = 0.25f;
// The least area a seam triangle keeps, in strides squared (half a grid square has 0.5).
constexpr float kSeamLeastArea = 0.05f;

struct SeamCell {
    int64_t x, y;
    bool operator==(const SeamCell& other) const { return x == other.x && y == other.y; }
};

struct SeamCellHash {
    size_t operator()(const SeamCell& c) const {
        return std::hash<uint64_t>()(static_cast<uint64_t>(c.x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(c.y));
    }
};

struct SeamOwner {
    int32_t point;
    float distance2;
};

} // namespace

void ParticleSystem::MakeSeamTriads(int32_t first, int32_t mid, int32_t last, float strength) {
    const float stride = kStride * m_diameter;
    const float reach = kSeamReach * stride;
    const float reach2 = reach * reach;

    // The seam: the particles of either group within reach of the other's.
    UpdateProxies();
    std::vector<bool> inSeam(static_cast<size_t>(last - first), false);
    const b2Vec2 around(reach, reach);
    for (int32_t b = mid; b < last; ++b)
        ForEachIn(m_positions[b] - around, m_positions[b] + around, [&](int32_t a) {
            if (a < first || a >= mid || b2DistanceSquared(m_positions[a], m_positions[b]) >= reach2) return;
            inSeam[a - first] = true;
            inSeam[b - first] = true;
        });
    std::vector<int32_t> points;
    for (int32_t i = first; i < last; ++i)
        if (inSeam[i - first]) points.push_back(i);
    if (points.size() < 3) return;

    // Each cell to its nearest seam particle, within the reach.
    const float cell = kSeamCell * stride;
    const float inverse = 1.0f / cell;
    const auto centreOf = [&](const SeamCell& c) {
        return b2Vec2((static_cast<float>(c.x) + 0.5f) * cell, (static_cast<float>(c.y) + 0.5f) * cell);
    };
    std::unordered_map<SeamCell, SeamOwner, SeamCellHash> owners;
    std::vector<SeamCell> queue;
    const auto offer = [&](const SeamCell& c, int32_t point) {
        const float d2 = b2DistanceSquared(centreOf(c), m_positions[points[point]]);
        if (d2 > reach2) return;
        const auto [place, made] = owners.try_emplace(c, SeamOwner{point, d2});
        if (!made) {
            if (place->second.distance2 <= d2) return;
            place->second = SeamOwner{point, d2};
        }
        queue.push_back(c);
    };
    for (int32_t k = 0; k < static_cast<int32_t>(points.size()); ++k) {
        const b2Vec2 p = m_positions[points[k]];
        offer(SeamCell{static_cast<int64_t>(std::floor(p.x * inverse)), static_cast<int64_t>(std::floor(p.y * inverse))}, k);
    }
    for (size_t next = 0; next < queue.size(); ++next) {
        const SeamCell c = queue[next];
        const int32_t point = owners.at(c).point;
        offer(SeamCell{c.x + 1, c.y}, point);
        offer(SeamCell{c.x - 1, c.y}, point);
        offer(SeamCell{c.x, c.y + 1}, point);
        offer(SeamCell{c.x, c.y - 1}, point);
    }

    // Neighbours meet at the corners of cells: the owners of each block of four, in order round it.
    std::set<std::array<int32_t, 3>> triangles;
    const auto keep = [&](int32_t i, int32_t j, int32_t k) {
        std::array<int32_t, 3> t = {points[i], points[j], points[k]};
        std::sort(t.begin(), t.end());
        const bool bothGroups = t[0] < mid && t[2] >= mid;
        const b2Vec2 a = m_positions[t[0]], b = m_positions[t[1]], c = m_positions[t[2]];
        const bool short3 = b2DistanceSquared(a, b) < reach2 && b2DistanceSquared(b, c) < reach2 &&
                            b2DistanceSquared(a, c) < reach2;
        if (bothGroups && short3 && std::fabs(b2Cross(b - a, c - a)) > 2.0f * kSeamLeastArea * stride * stride)
            triangles.insert(t);
    };
    for (const auto& [c, owner] : owners) {
        const auto right = owners.find(SeamCell{c.x + 1, c.y});
        const auto corner = owners.find(SeamCell{c.x + 1, c.y + 1});
        const auto below = owners.find(SeamCell{c.x, c.y + 1});
        if (right == owners.end() || corner == owners.end() || below == owners.end()) continue;
        const int32_t round[4] = {owner.point, right->second.point, corner->second.point, below->second.point};
        int32_t distinct[4];
        int32_t count = 0;
        for (int32_t i = 0; i < 4; ++i)
            if (round[i] != round[(i + 3) % 4]) distinct[count++] = round[i];
        if (count == 3) keep(distinct[0], distinct[1], distinct[2]);
        if (count == 4) {
            keep(distinct[0], distinct[1], distinct[2]);
            keep(distinct[0], distinct[2], distinct[3]);
        }
    }
    for (const std::array<int32_t, 3>& t : triangles)
        AddTriad(t[0], t[1], t[2], m_flags[t[0]] | m_flags[t[1]] | m_flags[t[2]], strength);
}
