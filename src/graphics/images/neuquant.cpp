/*
 * Learns a 256-colour palette from a sample of a frame's pixels and finds the nearest entry for
 * any colour. Learn moves the network towards the samples, with Contest choosing the entry to move
 * and Alter and AlterNeighbours moving it and those beside it. BuildMap then rounds the network
 * into m_map, sorts it by green and fills m_index. Search and Colour read only those two tables,
 * so Run has to come first, and both speak of positions after sorting.
 */
#include "graphics/images/neuquant.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {

constexpr int32_t kCycles = 100;
constexpr int32_t kRadiusShift = 6;
constexpr int32_t kInitialRadius = 32 << kRadiusShift;
constexpr int32_t kRadiusDecrease = 30;
constexpr int32_t kInitialAlpha = 1024;
// With a sampling factor of 30 this is 30 + 29 / 3 = 39, so alpha loses about a 39th at each step
// of the schedule.
constexpr int32_t kAlphaDecrease = 30 + (NeuQuant::kSamplingFactor - 1) / 3;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;
constexpr int32_t kLargest = NeuQuant::kColours - 1;

// The radius is kept in 64ths so that it can shrink in fine steps. A whole radius of 1 reaches no
// neighbour and counts as 0: 127 gives 0, 128 gives 2.
int32_t RadiusOf(int32_t radius) {
    const int32_t rad = radius >> kRadiusShift;
    return rad <= 1 ? 0 : rad;
}

} // namespace

// Entry 0 is black and entry 1 white; entry 2 is black until Learn puts the first pixel there. The
// others start as a grey ramp, from 0 at entry 3 to about 254 at entry 255.
NeuQuant::NeuQuant(const uint32_t* pixels, int32_t count) : m_pixels(pixels), m_count(count), m_map(), m_index() {
    for (int32_t i = 0; i < kColours; ++i) {
        double grey = 0.0;
        if (i == 1) grey = 255.0;
        if (i >= kReserved) grey = static_cast<double>(i - kReserved) * 255.0 / (kColours - kReserved);
        m_network[i][0] = m_network[i][1] = m_network[i][2] = grey;
        m_frequency[i] = 1.0 / kColours;
        m_bias[i] = 0.0;
    }
}

// A prime step that does not divide n visits every position before it repeats one, so the samples
// spread over the frame. For n = 998, which is 2 * 499, the answer is 491.
int32_t NeuQuant::StepFor(int32_t n) {
    for (int32_t prime : {499, 491, 487})
        if (n % prime != 0) return prime;
    return 503;
}

void NeuQuant::Run() {
    Learn();
    BuildMap();
}

// Two winners are tracked: the nearest entry has its frequency raised and its bias lowered, but
// the one answered is the nearest after bias. An entry that wins often thus looks farther away,
// and seldom used ones get their turn. The reserved entries do not compete.
int32_t NeuQuant::Contest(double blue, double green, double red) {
    double best = DBL_MAX;
    double bestBiased = DBL_MAX;
    int32_t bestPosition = -1;
    int32_t bestBiasedPosition = -1;
    for (int32_t i = kReserved; i < kColours; ++i) {
        const double* n = m_network[i];
        const double distance = std::fabs(n[0] - blue) + std::fabs(n[1] - green) + std::fabs(n[2] - red);
        if (distance < best) {
            best = distance;
            bestPosition = i;
        }
        const double biased = distance - m_bias[i];
        if (biased < bestBiased) {
            bestBiased = biased;
            bestBiasedPosition = i;
        }
        m_frequency[i] -= m_frequency[i] * kBeta;
        m_bias[i] += m_frequency[i] * kBetaGamma;
    }
    m_frequency[bestPosition] += kBeta;
    m_bias[bestPosition] -= kBetaGamma;
    return bestBiasedPosition;
}

// Moves the entry by a share of its distance: 100 towards 200 at weight 0.25 becomes 125, and
// weight 1 replaces it.
void NeuQuant::Alter(int32_t i, double weight, double blue, double green, double red) {
    double* n = m_network[i];
    n[0] -= (n[0] - blue) * weight;
    n[1] -= (n[1] - green) * weight;
    n[2] -= (n[2] - red) * weight;
}

void NeuQuant::AlterNeighbours(int32_t rad, int32_t i, double alpha, double blue, double green, double red) {
    // Both bounds are exclusive, so low stops at 2 and the reserved entries are not touched.
    const int32_t low = std::max(i - rad, kReserved - 1);
    const int32_t high = std::min(i + rad, kColours);
    const double radSquared = static_cast<double>(rad) * rad;
    int32_t up = i + 1;
    int32_t down = i - 1;
    // The weight falls with distance from the winner: at radius 32 the first neighbours get the
    // full alpha, the second 1023/1024 of it and the last, 31 away, 124/1024.
    for (int32_t q = 1; up < high || down > low; ++q) {
        const double weight = (radSquared - static_cast<double>(q - 1) * (q - 1)) * alpha / radSquared;
        if (up < high) Alter(up++, weight, blue, green, red);
        if (down > low) Alter(down--, weight, blue, green, red);
    }
}

void NeuQuant::Learn() {
    // One pixel in 30 is sampled: 503 pixels give 16 samples, and fewer than 30 give none, which
    // leaves the starting greys.
    const int32_t samples = m_count / kSamplingFactor;
    // Under 3000 pixels a hundredth of the samples is 0: the schedule then moves at every sample.
    const int32_t delta = std::max(samples / kCycles, 1);
    int32_t alpha = kInitialAlpha;
    int32_t radius = kInitialRadius;
    int32_t rad = RadiusOf(radius);
    const int32_t step = StepFor(m_count);
    int64_t position = 0;
    for (int32_t i = 0; i < samples; ++i) {
        const uint32_t pixel = m_pixels[position];
        const double blue = static_cast<double>(pixel >> 16 & 0xFF);
        const double green = static_cast<double>(pixel >> 8 & 0xFF);
        const double red = static_cast<double>(pixel & 0xFF);
        if (i == 0) {
            m_network[2][0] = blue;
            m_network[2][1] = green;
            m_network[2][2] = red;
        }
        int32_t winner = -1;
        // A sample equal to a reserved colour needs no training, so the first pixel, just stored
        // in entry 2, moves nothing. The exact comparison works because these entries hold whole
        // numbers.
        for (int32_t j = 0; j < kReserved && winner < 0; ++j)
            if (m_network[j][0] == blue && m_network[j][1] == green && m_network[j][2] == red) winner = j;
        if (winner < 0) winner = Contest(blue, green, red);
        if (winner >= kReserved) {
            const double a = static_cast<double>(alpha) / kInitialAlpha;
            Alter(winner, a, blue, green, red);
            if (rad > 0) AlterNeighbours(rad, winner, a, blue, green, red);
        }
        position = (position + step) % m_count;
        // The first step takes alpha from 1024 to 998 and the radius from 2048 to 1980, which is
        // 30 whole entries instead of 32.
        if ((i + 1) % delta == 0) {
            alpha -= alpha / kAlphaDecrease;
            radius -= radius / kRadiusDecrease;
            rad = RadiusOf(radius);
        }
    }
}

void NeuQuant::BuildMap() {
    for (int32_t j = 0; j < kColours; ++j) {
        for (int32_t c = 0; c < 3; ++c)
            m_map[j][c] = std::clamp(static_cast<int32_t>(m_network[j][c] + 0.5), 0, 255);
        m_map[j][3] = j;
    }
    int32_t previous = 0;
    int32_t start = 0;
    // A selection sort by green that fills the index as it goes. A green value that occurs gets
    // the middle of its run, a missing one the first entry above it: with greens 0, 0, 0, 10,
    // value 0 gets (0 + 3) >> 1 = 1 and values 1 to 9 get 3.
    for (int32_t i = 0; i < kColours; ++i) {
        int32_t smallest = i;
        for (int32_t j = i + 1; j < kColours; ++j)
            if (m_map[j][1] < m_map[smallest][1]) smallest = j;
        if (smallest != i) std::swap(m_map[i], m_map[smallest]);
        const int32_t green = m_map[i][1];
        if (green != previous) {
            m_index[previous] = (start + i) >> 1;
            for (int32_t v = previous + 1; v < green; ++v) m_index[v] = i;
            previous = green;
            start = i;
        }
    }
    // The loop closes a run only when a new green begins, so the last run is closed here.
    m_index[previous] = (start + kLargest) >> 1;
    for (int32_t v = previous + 1; v < kColours; ++v) m_index[v] = kLargest;
}

// Walks up and down from the index position. The map is sorted by green, so once the green
// difference alone reaches the best distance, nothing farther that way can win and that side ends.
// The start of 1000 is above the largest possible distance, 3 * 255 = 765. Green indexes a table
// and must be 0 to 255; on a tie the entry met first stays.
int32_t NeuQuant::Search(int32_t red, int32_t green, int32_t blue) const {
    int32_t best = 1000;
    int32_t found = -1;
    int32_t up = m_index[green];
    int32_t down = up - 1;
    while (up < kColours || down >= 0) {
        if (up < kColours) {
            const int32_t* p = m_map[up];
            int32_t distance = std::abs(p[1] - green);
            if (distance >= best) {
                up = kColours;
            } else {
                distance += std::abs(p[0] - blue);
                if (distance < best) {
                    distance += std::abs(p[2] - red);
                    if (distance < best) {
                        best = distance;
                        found = up;
                    }
                }
                ++up;
            }
        }
        if (down >= 0) {
            const int32_t* p = m_map[down];
            int32_t distance = std::abs(green - p[1]);
            if (distance >= best) {
                down = -1;
            } else {
                distance += std::abs(p[0] - blue);
                if (distance < best) {
                    distance += std::abs(p[2] - red);
                    if (distance < best) {
                        best = distance;
                        found = down;
                    }
                }
                --down;
            }
        }
    }
    return found;
}

void NeuQuant::Colour(int32_t i, uint8_t rgb[3]) const {
    // The map holds blue first, so the order is turned round here.
    rgb[0] = static_cast<uint8_t>(m_map[i][2]);
    rgb[1] = static_cast<uint8_t>(m_map[i][1]);
    rgb[2] = static_cast<uint8_t>(m_map[i][0]);
}
