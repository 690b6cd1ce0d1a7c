#pragma once

#include <cstdint>
#include <vector>

// The colour quantiser of recorded GIF frames: a Kohonen network of 256 colours learned from a
// sample of the frame's pixels, three of them kept for black, white and the first pixel sampled,
// then sorted by green with an index by green value for the nearest-colour search. Doubles
// throughout, so that the palette a frame gets is the same on every machine.
class NeuQuant {
public:
    static constexpr int32_t kColours = 256;
    static constexpr int32_t kReserved = 3;
    static constexpr int32_t kSamplingFactor = 30;
    // Fewer pixels than this give the learning too few samples.
    static constexpr int32_t kLeastPixels = 503;

    // Pixels are 0x??BBGGRR words; the count must be at least 1.
    NeuQuant(const uint32_t* pixels, int32_t count);

    // Learns the network, then builds the sorted colour map and its index.
    void Run();
    // The position in the sorted map of the colour nearest to (r, g, b); -1 when none is.
    int32_t Search(int32_t red, int32_t green, int32_t blue) const;
    // Entry i of the sorted map as red, green, blue.
    void Colour(int32_t i, uint8_t rgb[3]) const;

    // The step between samples for a frame of n pixels: the first of 499, 491, 487 that does not
    // divide n, else 503.
    static int32_t StepFor(int32_t n);

private:
    void Learn();
    int32_t Contest(double blue, double green, double red);
    void Alter(int32_t i, double weight, double blue, double green, double red);
    void AlterNeighbours(int32_t radius, int32_t i, double alpha, double blue, double green, double red);
    void BuildMap();

    const uint32_t* m_pixels;
    int32_t m_count;
    double m_network[kColours][3]; // blue, green, red
    double m_bias[kColours];
    double m_frequency[kColours];
    int32_t m_map[kColours][4];    // blue, green, red, the entry before sorting
    int32_t m_index[kColours];     // first sorted position to look at for a green value
};
