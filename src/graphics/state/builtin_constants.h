#pragma once

#include <cstdint>

// The four constant blocks the built-in programs read, filled from the device's state values, the
// matrices and the light table, in the std140 layout the programs declare.

struct MatricesConstants {
    float world[16];
    float worldView[16];
    float worldViewProjection[16];
};

struct VertexConstants {
    int32_t lighting;
    int32_t fog;
    float fogStart;
    float fogScale; // 1 / (end - start), or 1 when the end is not above the start
};

struct LightConstants {
    float position[3]; // the direction of a directional light
    float range;
    float colour[4];
};

struct LightsConstants {
    float ambient[4];
    LightConstants directional[8];
    LightConstants point[8];
};

struct PixelConstants {
    int32_t fog;
    float fogColour[3];
    int32_t alphaTest;
    float alphaRef;
    float padding[2];
};

static_assert(sizeof(MatricesConstants) == 192);
static_assert(sizeof(VertexConstants) == 16);
static_assert(sizeof(LightsConstants) == 528);
static_assert(sizeof(PixelConstants) == 32);

MatricesConstants BuiltinConstants_Matrices();
VertexConstants BuiltinConstants_Vertex();
LightsConstants BuiltinConstants_Lights();
PixelConstants BuiltinConstants_Pixel();
// Uploads the blocks whose dirty bits are among `dirty`: matrices, fog and lighting, lights, pixel.
void BuiltinConstants_Upload(uint32_t dirty);
