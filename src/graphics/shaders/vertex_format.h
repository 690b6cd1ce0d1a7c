#pragma once

#include <cstdint>
#include <vector>

// Vertex formats that scripts describe: an ordered list of elements, each a data type with a usage,
// built with a begin, one add per element and an end that gives the id. Ids carry bit 0x1000000, so
// they never meet the built-in formats (named by their byte size 16, 24 and 36), and are not
// reused while the game runs. Formats belong to the game and go with its package; the next game
// numbers its own from the start again.

// Element types, with their byte sizes 4, 8, 12, 16, 4 and 4.
constexpr int32_t kVertexTypeFloat1 = 1;
constexpr int32_t kVertexTypeFloat2 = 2;
constexpr int32_t kVertexTypeFloat3 = 3;
constexpr int32_t kVertexTypeFloat4 = 4;
constexpr int32_t kVertexTypeColour = 5;
constexpr int32_t kVertexTypeUByte4 = 6;

// Usage codes, shared with the vertex inputs of shaders.
constexpr int32_t kVertexUsagePosition = 1;
constexpr int32_t kVertexUsageColour = 2;
constexpr int32_t kVertexUsageNormal = 3;
constexpr int32_t kVertexUsageTexcoord = 4;
constexpr int32_t kVertexUsageBlendWeight = 5;
constexpr int32_t kVertexUsageBlendIndices = 6;
constexpr int32_t kVertexUsageLast = 14;

constexpr int32_t kVertexFormatMaxElements = 32;

struct VertexElement {
    int32_t offset;
    int32_t type;
    int32_t usage;
    int32_t bit;
};

// What an input layout is built from: one per element, in element order.
struct VertexElementDescription {
    int32_t usage;
    int32_t semanticIndex; // earlier elements of the same usage
    int32_t type;
    int32_t offset;
};

struct VertexFormat {
    int32_t id = 0; // 0 while under construction
    std::vector<VertexElement> elements;
    std::vector<VertexElementDescription> description; // built by the end
    int32_t elementMask = 0;
    int32_t stride = 0;
    int32_t usageMask = 0;
};

// Byte size of a type; 0 for any other value.
int32_t VertexType_Size(int32_t type);
// 4-byte words of a type; 0 for any other value.
int32_t VertexType_Words(int32_t type);

// The format with that id, or null (the built-in sizes are none); the last one found is kept for
// the next call.
VertexFormat* VertexFormat_Find(uint32_t id);
bool VertexFormat_Exists(uint32_t id);
void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, int32_t bit);

// The builder. Each answers false, doing nothing, where the built-ins report: begin while another
// format is under construction, end with none, an add with none or after 32 elements.
bool VertexFormat_Begin();
bool VertexFormat_CanAdd(bool* tooMany);
void VertexFormat_Add(int32_t type, int32_t usage);
// The new id, or 0 with none under construction.
uint32_t VertexFormat_End();
bool VertexFormat_Building();

// An unknown id does nothing.
void VertexFormat_Delete(uint32_t id);
// Every format and the one being built go, and the ids start again.
void VertexFormat_FreeAll();

