/*
 * Turns a block of vector artwork into a sprite's shapes, bitmaps, timeline and collision masks,
 * and answers bounds and hit tests from them. VectorBlockReader walks the block once from front to
 * back, and the Read functions call it in the order the fields are stored, so each read depends on
 * all those before it. ReadVectorData gathers the result in a separate VectorData and touches the
 * sprite only when the whole block and its masks have passed. LoadVectorFile feeds it from a file,
 * and FreeVectorData releases the data together with its textures.
 */
#include "assets/sprites/vector_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "assets/bitmap32.h"
#include "assets/image_limits.h"
#include "assets/sprites/sprite.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/point_in_triangle.h"

namespace {

// The fewest bytes each record can take, so that a count is held against the bytes left before
// anything is made for it.
constexpr uint64_t kCharacterMinBytes = 8;
// Three counts: fills, lines and subshapes.
constexpr uint64_t kStyleGroupMinBytes = 12;
constexpr uint64_t kFillStyleMinBytes = 4;
// Eight words: the first word, two style indexes and five counts. The edge counts of later
// versions come on top, so this holds for every version.
constexpr uint64_t kSubshapeMinBytes = 32;
// The item count and the four floats of the frame's bounds.
constexpr uint64_t kFrameMinBytes = 20;
// An exact size: twelve words (48 bytes), four bounds (16) and a nine-word matrix (36) make 100.
constexpr uint64_t kItemBytes = 100;
constexpr uint64_t kMaskMinBytes = 4;
constexpr uint64_t kStopBytes = 8;
constexpr uint32_t kMatrixWords = 9;
// The hit test transforms at most this many points of a subshape.
constexpr uint32_t kHitTestMaxPoints = 65536;
// The most bytes a sprite's collision masks may take together (one a pixel): four masks of the
// largest image. Each mask must also be described by its runs, which bounds them by the data too.
constexpr int64_t kMaskBytesLimit = 4 * kImageMaxPixels;

// Reads the words of one block, each held against the block's end; the first damage is kept
// with the field's name and where it lies (subshape, style group, character, frame, mask).
class VectorBlockReader {
public:
    VectorBlockReader(const uint8_t* block, size_t size) : m_block(block), m_size(size) {}

    bool Word(const char* field, uint32_t* value) {
        if (!Need(4, field)) return false;
        std::memcpy(value, m_block + m_at, 4);
        m_at += 4;
        return true;
    }
    bool Int(const char* field, int32_t* value) {
        uint32_t word;
        if (!Word(field, &word)) return false;
        *value = static_cast<int32_t>(word);
        return true;
    }
    bool Float(const char* field, float* value) {
        uint32_t word;
        if (!Word(field, &word)) return false;
        std::memcpy(value, &word, 4);
        return true;
    }
    // A count of records of at least `minBytes` each: refused when they cannot all fit.
    bool Count(const char* field, uint64_t minBytes, uint32_t* count) {
        if (!Word(field, count)) return false;
        // The product is taken in 64 bits and cannot wrap. Callers size a vector by the count
        // straight afterwards, so a damaged count must stop here: with 100 bytes left, at most 8
        // style groups of 12 bytes are accepted.
        if (static_cast<uint64_t>(*count) * minBytes > Left()) return Fail(field);
        return true;
    }
    // `length` bytes, then padding to a whole word of the block (a file may end without it).
    bool Bytes(uint64_t length, const char* field, const uint8_t** bytes) {
        if (!Need(length, field)) return false;
        *bytes = m_block + m_at;
        m_at += static_cast<size_t>(length);
        // Rounds the position up to a multiple of 4 from the block's start: 5 bytes read at 8 end
        // at 13, and the next field starts at 16. The cap at m_size keeps Left from wrapping below
        // zero when the final padding is absent.
        m_at = std::min(m_size, (m_at + 3) & ~size_t{3});
        return true;
    }
    bool Points(uint32_t count, const char* field, std::vector<VectorPoint>* points) {
        // Checked before the resize, so a count larger than the block fails without allocating.
        // Each point takes 8 bytes.
        if (!Need(8ull * count, field)) return false;
        points->resize(count);
        if (count > 0) std::memcpy(points->data(), m_block + m_at, 8ull * count);
        m_at += 8ull * count;
        return true;
    }
    // Index words: only their low 16 bits count.
    bool Indexes(uint64_t count, const char* field, std::vector<uint16_t>* indexes) {
        if (!Need(4 * count, field)) return false;
        indexes->resize(static_cast<size_t>(count));
        for (uint64_t i = 0; i < count; ++i) {
            uint32_t word;
            // Copied bytewise, so the block itself needs no alignment. A word of 0x00010002 gives
            // index 2.
            std::memcpy(&word, m_block + m_at + 4 * i, 4);
            (*indexes)[static_cast<size_t>(i)] = static_cast<uint16_t>(word & 0xFFFF);
        }
        m_at += static_cast<size_t>(4 * count);
        return true;
    }
    bool Matrix(const char* field, Matrix44* matrix) {
        if (!Need(4ull * kMatrixWords, field)) return false;
        float w[kMatrixWords];
        std::memcpy(w, m_block + m_at, sizeof(w));
        m_at += sizeof(w);
        // a, c, tx, b, d, ty; the third row is not used.
        *matrix = kMatrixIdentity;
        // The layout is for row vectors: x' = x * m[0] + y * m[4] + m[12], and y' = x * m[1] + y *
        // m[5] + m[13], just as VectorHitTest applies it.
        matrix->m[0] = w[0];
        matrix->m[4] = w[1];
        matrix->m[12] = w[2];
        matrix->m[1] = w[3];
        matrix->m[5] = w[4];
        matrix->m[13] = w[5];
        return true;
    }
    bool Bounds(const char* field, VectorBounds* bounds) {
        // All four values are read before `bounds` is written, so a failed read leaves it as it
        // was. Scaling by kVectorUnitScale happens here, while shape points stay unscaled until
        // they are drawn or tested.
        float v[4];
        for (float& f : v)
            if (!Float(field, &f)) return false;
        *bounds = VectorBounds{v[0] * kVectorUnitScale, v[1] * kVectorUnitScale, v[2] * kVectorUnitScale,
                               v[3] * kVectorUnitScale};
        return true;
    }

    // Records the failure and returns false in every case, so that callers can return its result
    // directly. The places run from the innermost outwards, as in "the fill style type of style
    // group 2 of character 5".
    bool Fail(const char* field) {
        // A later failure must not hide the first, which names the field where the damage was met.
        if (!m_error.empty()) return false;
        m_error = field;
        const struct {
            const char* name;
            int64_t index;
        } places[] = {{"item", item}, {"subshape", subshape}, {"style group", group}, {"character", character},
                      {"frame", frame}, {"mask", mask}};
        for (const auto& place : places) {
            if (place.index < 0) continue;
            char text[48];
            std::snprintf(text, sizeof(text), " of %s %lld", place.name, static_cast<long long>(place.index));
            m_error += text;
        }
        return false;
    }
    const std::string& Error() const { return m_error; }
    uint64_t Left() const { return m_size - m_at; }

    // Where the reader is, for the error's text; -1 where it is not inside such a record.
    int64_t character = -1, group = -1, subshape = -1, frame = -1, item = -1, mask = -1;

private:
    // Compares with the bytes left instead of adding to the position, so that a huge length cannot
    // wrap. The position never passes m_size, which keeps Left valid.
    bool Need(uint64_t length, const char* field) { return length <= Left() ? true : Fail(field); }

    const uint8_t* m_block;
    size_t m_size;
    size_t m_at = 0;
    std::string m_error;
};

bool ReadFillStyle(VectorBlockReader& in, uint32_t version, const std::vector<VectorCharacter>& earlier,
                   VectorFillStyle* style) {
    int32_t type;
    if (!in.Int("the fill style type", &type)) return false;
    switch (type) {
    case VECTOR_FILL_SOLID:
        style->type = type;
        return in.Word("the solid fill colour", &style->colour);
    case VECTOR_FILL_GRADIENT: {
        style->type = type;
        if (!in.Int("the gradient kind", &style->gradientKind)) return false;
        // Older blocks have no such word; reading one would shift every field after it.
        if (version >= 8 && !in.Int("the gradient page entry", &style->pageEntry)) return false;
        if (!in.Matrix("the gradient matrix", &style->matrix)) return false;
        uint32_t stops;
        if (!in.Count("the gradient stop count", kStopBytes, &stops)) return false;
        // The count was held against 8 bytes a stop, so the resize is bounded by the block's size.
        style->stops.resize(stops);
        for (VectorGradientStop& stop : style->stops)
            if (!in.Int("a gradient stop", &stop.ratio) || !in.Word("a gradient stop", &stop.colour)) return false;
        return true;
    }
    case VECTOR_FILL_BITMAP: {
        style->type = type;
        if (!in.Int("the bitmap fill mode", &style->bitmapMode) || !in.Int("the bitmap fill id", &style->bitmapId) ||
            !in.Matrix("the bitmap fill matrix", &style->matrix))
            return false;
        // The first bitmap of that id among the characters before this one.
        for (size_t i = 0; i < earlier.size(); ++i) {
            // The search sees only characters already finished, because ReadVectorData appends a
            // character after reading it. Without a match bitmapIndex keeps its initial value.
            if (earlier[i].type == VECTOR_CHARACTER_BITMAP && earlier[i].id == style->bitmapId) {
                style->bitmapIndex = static_cast<int32_t>(i);
                break;
            }
        }
        return true;
    }
    default:
        // An empty slot: only the type word.
        return true;
    }
}

// The groups of `size` indexes (a triangle's three, an edge's two) whose every index names one of
// `points` points, in their order; `dropped` tells whether any did not.
std::vector<uint16_t> KeepWithin(const std::vector<uint16_t>& indexes, size_t size, size_t points, bool* dropped) {
    std::vector<uint16_t> kept;
    // Rounded down to whole groups: 7 indexes in threes give 6, and the odd one is left out
    // without setting `dropped`.
    const size_t whole = indexes.size() / size * size;
    kept.reserve(whole);
    for (size_t at = 0; at < whole; at += size) {
        bool inside = true;
        // With 4 points, the triangle 0, 1, 3 stays and 1, 2, 4 goes. The whole group goes, since
        // a partial one would shift the grouping of all that follow.
        for (size_t k = 0; k < size; ++k) inside = inside && indexes[at + k] < points;
        if (inside) kept.insert(kept.end(), indexes.begin() + static_cast<std::ptrdiff_t>(at),
                                indexes.begin() + static_cast<std::ptrdiff_t>(at + size));
        else *dropped = true;
    }
    return kept;
}

// A triangle or edge naming a point its mesh lacks is never drawn: the lists without them are made
// here, once, and only for a subshape that has such (an edge needs its point and the point's outward
// offset), so that the draw indexes the points without a check.
void CheckIndexes(VectorSubshape* s) {
    bool dropped = false;
    auto inside = std::make_shared<VectorSubshapeIndexes>();
    inside->fillTriangles = KeepWithin(s->fillTriangles, 3, s->fillVertices.size(), &dropped);
    inside->lineTriangles = KeepWithin(s->lineTriangles, 3, s->lineVertices.size(), &dropped);
    // An edge index looks up both a vertex and an offset, so the shorter list sets the limit: 10
    // vertices with 6 offsets allow indexes 0 to 5.
    inside->fillEdges = KeepWithin(s->fillEdges, 2, std::min(s->fillVertices.size(), s->fillEdgeOffsets.size()), &dropped);
    inside->lineEdges = KeepWithin(s->lineEdges, 2, std::min(s->lineVertices.size(), s->lineEdgeOffsets.size()), &dropped);
    // The filtered lists are attached only if something was dropped; otherwise they are discarded
    // here and the subshape's own lists serve.
    if (dropped) s->inside = std::move(inside);
}

bool ReadSubshape(VectorBlockReader& in, uint32_t version, VectorSubshape* s) {
    // Counts that the version lacks stay 0, so the reads below take no bytes for them and leave
    // those lists empty.
    uint32_t n[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (!in.Word("the subshape's first word", &s->kept) || !in.Int("the fill style index", &s->fillStyle) ||
        !in.Int("the line style index", &s->lineStyle) || !in.Word("the fill vertex count", &n[0]) ||
        !in.Word("the pair count", &n[1]) || !in.Word("the fill triangle count", &n[2]) ||
        !in.Word("the line vertex count", &n[3]) || !in.Word("the line triangle count", &n[4]))
        return false;
    if (version >= 5 && (!in.Word("the fill edge count", &n[5]) || !in.Word("the fill edge offset count", &n[6])))
        return false;
    if (version >= 6 && (!in.Word("the line edge count", &n[7]) || !in.Word("the line edge offset count", &n[8])))
        return false;
    // The counts were read unchecked; each list is held against the bytes left just before it is
    // sized. The lists follow one another in the order of their counts, so this chain must keep
    // that order.
    if (!in.Points(n[0], "the fill vertices", &s->fillVertices) || !in.Indexes(2ull * n[1], "the pairs", &s->pairs) ||
        !in.Indexes(3ull * n[2], "the fill triangles", &s->fillTriangles) ||
        !in.Points(n[3], "the line vertices", &s->lineVertices) ||
        !in.Indexes(3ull * n[4], "the line triangles", &s->lineTriangles) ||
        !in.Indexes(2ull * n[5], "the fill edges", &s->fillEdges) ||
        !in.Points(n[6], "the fill edge offsets", &s->fillEdgeOffsets) ||
        !in.Indexes(2ull * n[7], "the line edges", &s->lineEdges) ||
        !in.Points(n[8], "the line edge offsets", &s->lineEdgeOffsets))
        return false;
    // Must follow the reading of every list, since it compares the indexes with the final sizes of
    // the vertex and offset lists.
    CheckIndexes(s);
    return true;
}

bool ReadShape(VectorBlockReader& in, uint32_t version, const std::vector<VectorCharacter>& earlier,
               VectorCharacter* shape) {
    for (float& f : shape->shapeBounds)
        if (!in.Float("the shape bounds", &f)) return false;
    uint32_t groups;
    if (!in.Count("the style group count", kStyleGroupMinBytes, &groups)) return false;
    shape->groups.resize(groups);
    for (uint32_t g = 0; g < groups; ++g) {
        // Set for the error text only. Each such index goes back to -1 after its loop, or a later
        // failure would name a record the reader has already left.
        in.group = g;
        VectorStyleGroup& group = shape->groups[g];
        uint32_t fills, lines, subshapes;
        // All three counts stand before the first record, so they are read together; the fills,
        // line colours and subshapes then follow in that order.
        if (!in.Count("the fill style count", kFillStyleMinBytes, &fills)) return false;
        if (!in.Count("the line style count", 4, &lines)) return false;
        if (!in.Count("the subshape count", kSubshapeMinBytes, &subshapes)) return false;
        group.fills.resize(fills);
        for (VectorFillStyle& style : group.fills)
            if (!ReadFillStyle(in, version, earlier, &style)) return false;
        group.lineColours.resize(lines);
        for (uint32_t& colour : group.lineColours)
            if (!in.Word("a line colour", &colour)) return false;
        group.subshapes.resize(subshapes);
        for (uint32_t s = 0; s < subshapes; ++s) {
            in.subshape = s;
            if (!ReadSubshape(in, version, &group.subshapes[s])) return false;
        }
        in.subshape = -1;
    }
    in.group = -1;
    return true;
}

bool ReadBitmap(VectorBlockReader& in, uint32_t version, VectorCharacter* bitmap) {
    if (!in.Int("the bitmap kind", &bitmap->bitmapKind) || !in.Int("the bitmap width", &bitmap->width) ||
        !in.Int("the bitmap height", &bitmap->height))
        return false;
    // From version 8 the record ends with a page entry and holds no pixel data; earlier ones carry
    // the bytes themselves.
    if (version >= 8) return in.Int("the bitmap page entry", &bitmap->pageEntry);
    uint32_t sizes[3];
    if (!in.Word("the bitmap data size", &sizes[0]) || !in.Word("the bitmap alpha size", &sizes[1]) ||
        !in.Word("the bitmap palette size", &sizes[2]))
        return false;
    const uint8_t* bytes;
    // The sum is made in 64 bits so that three large sizes cannot wrap to a small one. The three
    // parts lie back to back, and padding follows only the last, so they are read as one run and
    // split below.
    if (!in.Bytes(uint64_t{sizes[0]} + sizes[1] + sizes[2], "the bitmap data", &bytes)) return false;
    bitmap->data.assign(bytes, bytes + sizes[0]);
    bitmap->alpha.assign(bytes + sizes[0], bytes + sizes[0] + sizes[1]);
    bitmap->palette.assign(bytes + sizes[0] + sizes[1], bytes + sizes[0] + sizes[1] + sizes[2]);
    return true;
}

bool ReadItem(VectorBlockReader& in, VectorItem* item) {
    // Word 0 is the drawn flag, 1 the character, 2 and 3 the depths, 4 to 7 the multiply colour
    // and 8 to 11 the add colour.
    int32_t w[12];
    for (int32_t& word : w)
        if (!in.Int("the item", &word)) return false;
    item->drawn = w[0] != 0;
    item->character = w[1];
    item->depth = w[2];
    item->clipDepth = w[3];
    // The block stores blue, green, red, alpha; the records keep red, green, blue, alpha.
    const int order[4] = {2, 1, 0, 3};
    for (int k = 0; k < 4; ++k) {
        // Stored words 10, 20, 30, 40 become 30, 20, 10, 40: red is taken from the third word and
        // blue from the first.
        item->multiply[k] = w[4 + order[k]];
        item->add[k] = w[8 + order[k]];
        // The same as `add`, but with red held at 0.
        item->edgeAdd[k] = k == 0 ? 0 : item->add[k];
    }
    return in.Bounds("the item bounds", &item->bounds) && in.Matrix("the item matrix", &item->matrix);
}

// The mask records as found in the block, still packed. The run pointers lead into the block and
// own nothing, so the block must stay in memory until UnpackRuns has used them.
struct ReadMasks {
    uint32_t count = 0;
    int32_t width = 0, height = 0;
    std::vector<const uint8_t*> runs;
    std::vector<uint32_t> runBytes;
};

bool ReadTimeline(VectorBlockReader& in, VectorTimeline* timeline, ReadMasks* masks) {
    uint32_t frames;
    if (!in.Word("the timeline's first word", &timeline->kept) ||
        !in.Count("the frame count", kFrameMinBytes, &frames) || !in.Bounds("the timeline bounds", &timeline->bounds) ||
        !in.Word("the mask count", &masks->count) || !in.Int("the mask width", &masks->width) ||
        !in.Int("the mask height", &masks->height))
        return false;
    // The mask count comes before the width and height, but its records come after all frames.
    // This early check bounds it by the bytes left, at one length word a mask.
    if (static_cast<uint64_t>(masks->count) * kMaskMinBytes > in.Left()) return in.Fail("the mask count");
    timeline->frames.resize(frames);
    for (uint32_t f = 0; f < frames; ++f) {
        in.frame = f;
        VectorFrame& frame = timeline->frames[f];
        uint32_t items;
        if (!in.Word("the item count", &items)) return false;
        if (!in.Bounds("the frame bounds", &frame.bounds)) return false;
        // Checked after the frame's bounds, which stand between the count and the items, so only
        // bytes that could hold items are counted.
        if (static_cast<uint64_t>(items) * kItemBytes > in.Left()) return in.Fail("the item count");
        frame.items.resize(items);
        for (uint32_t i = 0; i < items; ++i) {
            in.item = i;
            if (!ReadItem(in, &frame.items[i])) return false;
        }
        in.item = -1;
    }
    in.frame = -1;
    // Only the position and length of each run list are kept here; nothing is unpacked until
    // CheckMasks has accepted the sizes.
    for (uint32_t m = 0; m < masks->count; ++m) {
        in.mask = m;
        uint32_t length;
        const uint8_t* bytes;
        if (!in.Word("the mask's byte count", &length) || !in.Bytes(length, "the mask's runs", &bytes)) return false;
        masks->runs.push_back(bytes);
        masks->runBytes.push_back(length);
    }
    in.mask = -1;
    return true;
}

// The pixels a run list describes.
uint64_t RunPixels(const uint8_t* runs, uint32_t length) {
    uint64_t pixels = 0;
    // A byte describes 1 to 128 pixels, so even an all-zero byte counts for one. The 64-bit sum
    // holds the largest possible list.
    for (uint32_t i = 0; i < length; ++i) pixels += (runs[i] & 0x7Fu) + 1u;
    return pixels;
}

// The masks' sizes, checked before anything is made for them: each mask's runs must cover it (a
// mask the data cannot describe is damage, and would cost memory for nothing), and all of them
// together must stay within the limit. Empty when they may be made, else what is wrong.
std::string CheckMasks(const ReadMasks& masks) {
    if (masks.count == 0) return {};
    // Negative sizes are refused first, because the unsigned product below would turn them into
    // huge numbers. The product here is taken in 64 bits for the same comparison to hold with
    // large sizes.
    if (masks.width < 0 || masks.height < 0 || static_cast<int64_t>(masks.width) * masks.height > kImageMaxPixels)
        return "the mask size";
    const uint64_t pixels = static_cast<uint64_t>(masks.width) * static_cast<uint64_t>(masks.height);
    for (uint32_t m = 0; m < masks.count; ++m) {
        // A 10 x 3 mask needs 30 pixels, which the single byte 0x1D covers (29 + 1). Runs that
        // describe more than the mask are accepted, and UnpackRuns cuts them off.
        if (RunPixels(masks.runs[m], masks.runBytes[m]) < pixels)
            return "the mask's runs of mask " + std::to_string(m) + ", which do not cover the mask";
    }
    if (pixels * masks.count > static_cast<uint64_t>(kMaskBytesLimit)) {
        char text[160];
        std::snprintf(text, sizeof text, "the masks: %u of %d x %d pixels are more than the %lld a sprite may hold",
                      masks.count, masks.width, masks.height, static_cast<long long>(kMaskBytesLimit));
        return text;
    }
    return {};
}

// Each run byte r is (r & 0x7F) + 1 pixels of r >> 7, row after row; runs stop at the mask's end.
void UnpackRuns(const uint8_t* runs, uint32_t length, uint8_t* mask, size_t size) {
    size_t at = 0;
    for (uint32_t i = 0; i < length && at < size; ++i) {
        // Byte 0x83 writes four ones and 0x02 writes three zeros. The count is cut to the room
        // left, so the last run cannot write past the mask.
        const size_t count = std::min<size_t>((runs[i] & 0x7F) + 1u, size - at);
        std::memset(mask + at, runs[i] >> 7, count);
        at += count;
    }
}

} // namespace

// Finds the two stops around the ratio and mixes each colour byte by a weight in 256ths. The
// search goes forward from the front, so it relies on stops in rising order of ratio. Before the
// first stop and after the last, the end colour holds.
uint32_t Vector_GradientColourAt(const std::vector<VectorGradientStop>& stops, int32_t ratio) {
    if (stops.empty()) return 0;
    const int32_t b = std::clamp(ratio, 0, 255);
    if (b < stops.front().ratio) return stops.front().colour;
    size_t next = 1;
    while (next < stops.size() && stops[next].ratio < b) ++next;
    // Also the way out for a single stop, where `next` starts at the list's size.
    if (next >= stops.size()) return stops.back().colour;
    const VectorGradientStop& s0 = stops[next - 1];
    const VectorGradientStop& s1 = stops[next];
    // In 64 bits: a damaged stop's ratio may be anything.
    const int64_t span = static_cast<int64_t>(s1.ratio) - s0.ratio;
    const int64_t w = span == 0 ? 0 : (static_cast<int64_t>(b - s0.ratio) * 256) / span;
    uint32_t colour = 0;
    // With stops at 0 and 255 whose bytes are 0 and 255, ratio 128 gives w = 32768 / 255 = 128 and
    // a byte of 127. Each product is truncated on its own, so two bytes of 255 at that weight give
    // 127 + 127 = 254.
    for (int k = 0; k < 4; ++k) {
        const int64_t c0 = (s0.colour >> (8 * k)) & 0xFF, c1 = (s1.colour >> (8 * k)) & 0xFF;
        const int64_t byte = (w * c1) / 256 + ((256 - w) * c0) / 256;
        colour |= static_cast<uint32_t>(byte & 0xFF) << (8 * k);
    }
    return colour;
}

uint32_t CSprite::GradientColourAt(const std::vector<VectorGradientStop>& stops, int32_t ratio) {
    return Vector_GradientColourAt(stops, ratio);
}

// Replaces the sprite's vector data with what the block holds. On failure the sprite is unchanged
// and `error` says what was wrong; a null block fails with an empty text. The block is needed only
// during the call, since everything kept is copied or unpacked out of it.
bool CSprite::ReadVectorData(const uint8_t* block, size_t size, int32_t originX, int32_t originY, std::string* error) {
    error->clear();
    if (block == nullptr) return false;
    VectorBlockReader in(block, size);
    auto data = std::make_unique<VectorData>();
    ReadMasks masks;
    // A lambda, so that the first failed read can leave the whole sequence while the error is
    // still handled in one place below.
    const bool read = [&] {
        uint32_t header;
        if (!in.Word("the header", &header)) return false;
        uint32_t tablesLength = header;
        // The top bit says that a version word follows, and the other 31 bits are the table
        // length: 0x80000010 means a version and then 16 bytes. Without that bit the whole word is
        // the length and the version keeps its initial value.
        if ((header & 0x80000000u) != 0) {
            tablesLength = header & 0x7FFFFFFFu;
            if (!in.Word("the version", &data->version)) return false;
            if (data->version < kVectorFirstVersion || data->version > kVectorLastVersion) return in.Fail("the version");
        }
        const uint8_t* tables;
        if (!in.Bytes(tablesLength, "the JPEG tables", &tables)) return false;
        data->jpegTables.assign(tables, tables + tablesLength);

        uint32_t characters;
        if (!in.Count("the character count", kCharacterMinBytes, &characters)) return false;
        data->characters.reserve(characters);
        for (uint32_t c = 0; c < characters; ++c) {
            in.character = c;
            VectorCharacter character;
            // A character of another type than shape or bitmap consists of these two words alone
            // and is still kept, so that indexes into the list match the stored order.
            if (!in.Int("the character type", &character.type) || !in.Int("the character id", &character.id))
                return false;
            if (character.type == VECTOR_CHARACTER_SHAPE) {
                if (!ReadShape(in, data->version, data->characters, &character)) return false;
            } else if (character.type == VECTOR_CHARACTER_BITMAP) {
                if (!ReadBitmap(in, data->version, &character)) return false;
            }
            data->characters.push_back(std::move(character));
        }
        in.character = -1;
        return ReadTimeline(in, &data->timeline, &masks);
    }();
    if (!read) {
        *error = in.Error();
        return false;
    }
    if (std::string wrong = CheckMasks(masks); !wrong.empty()) {
        *error = std::move(wrong);
        return false;
    }

    // From here on nothing is refused, so the old data and its textures can go.
    FreeVectorData();
    m_vectorData = data.release();
    const VectorBounds& bounds = m_vectorData->timeline.bounds;
    if (masks.count > 0) {
        // With masks, the sprite takes their size; without them it comes from the timeline's
        // bounds.
        m_width = masks.width;
        m_height = masks.height;
        FreeUnpackedMasks();
        // Where m_vector is not yet set, the presence of masks decides m_precise. Where it is set,
        // the sprite's own m_precise stays and decides whether the masks are unpacked.
        if (!m_vector) m_precise = true;
        if (m_precise) {
            // CheckMasks has already limited this product and ruled out negative sizes.
            const size_t bytes = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
            m_masks = new SpriteMask[masks.count];
            for (uint32_t m = 0; m < masks.count; ++m) {
                m_masks[m].size = static_cast<int32_t>(bytes);
                // At least one byte is allocated, so a mask of zero pixels still has an array of
                // its own.
                m_masks[m].bytes = new uint8_t[bytes > 0 ? bytes : 1]();
                UnpackRuns(masks.runs[m], masks.runBytes[m], m_masks[m].bytes, bytes);
            }
            m_maskCount = static_cast<int32_t>(masks.count);
            m_masksReady = true;
        }
    } else {
        // The right and bottom edges themselves are the size, not their distance from left and
        // top: -10 to 90 gives a width of 90. The upper limit 2147483520 is the largest float
        // below 2 to the 31st, so a huge bound still fits an int32_t.
        m_width = static_cast<int32_t>(std::clamp(bounds.right, -2147483648.0f, 2147483520.0f));
        m_height = static_cast<int32_t>(std::clamp(bounds.bottom, -2147483648.0f, 2147483520.0f));
        if (!m_vector) m_precise = false;
    }
    // A sprite with m_vector set and m_precise clear keeps its own preload flag, box and origin;
    // the arguments are then not used.
    if (!m_vector || m_precise) {
        m_preload = true;
        m_bboxMode = 0;
        m_bbox = SpriteBox{std::trunc(bounds.left), std::trunc(bounds.top), std::trunc(bounds.right),
                           std::trunc(bounds.bottom)};
        m_originX = originX;
        m_originY = originY;
    }
    m_frameCount = static_cast<int32_t>(m_vectorData->timeline.frames.size());
    m_transparent = true;
    // The farthest corner of the box, truncated.
    const double ox = m_originX, oy = m_originY;
    double radius = 0.0;
    // Tries all four corners, after the box and origin have been settled above. A box from 0, 0 to
    // 30, 40 with its origin at 0, 0 gives 50.
    for (double cx : {static_cast<double>(m_bbox.left), static_cast<double>(m_bbox.right)})
        for (double cy : {static_cast<double>(m_bbox.top), static_cast<double>(m_bbox.bottom)})
            radius = std::max(radius, std::sqrt((cx - ox) * (cx - ox) + (cy - oy) * (cy - oy)));
    // The limit is tested before the cast, since a double outside the range of int32_t cannot be
    // converted to it.
    m_boundingRadius = radius >= 2147483647.0 || !std::isfinite(radius) ? INT32_MAX : static_cast<int32_t>(radius);
    return true;
}

bool CSprite::LoadVectorFile(const char* name, int32_t originX, int32_t originY, std::string* error) {
    error->clear();
    if (name == nullptr) return false;
    int32_t size = 0;
    // The save area is tried first, so a file there takes the place of a bundled one of the same
    // name. If it is absent or cannot be loaded, the bundle is tried.
    uint8_t* bytes = SaveFileExists(name) ? LoadSaveAreaFile(name, &size) : nullptr;
    if (bytes == nullptr) bytes = LoadBundleFile(name, &size);
    if (bytes == nullptr) {
        *error = "the file cannot be read";
        return false;
    }
    // A negative size counts as 0; cast directly, it would become an enormous length.
    const bool read = ReadVectorData(bytes, static_cast<size_t>(std::max(size, 0)), originX, originY, error);
    // Freed whether or not the read succeeded. The masks have been unpacked by now, so no run
    // pointer into these bytes is still in use.
    MemoryManager_Free(bytes);
    // Set on success only, so a failed load leaves the sprite's kind as it was.
    if (read) m_kind = SPRITE_KIND_VECTOR;
    return read;
}

void CSprite::FreeVectorData() {
    if (m_vectorData == nullptr) return;
    for (VectorCharacter& character : m_vectorData->characters) {
        // The texture ids are stored in the records deleted below, so the textures must go first.
        // A negative id means that no texture was made.
        if (character.textureId >= 0) Texture_Free(character.textureId);
        for (VectorStyleGroup& group : character.groups)
            for (VectorFillStyle& style : group.fills)
                if (style.textureId >= 0) Texture_Free(style.textureId);
    }
    delete m_vectorData;
    m_vectorData = nullptr;
}

// Takes the bounds from the first source the sprite has: vector data, then page entries, then
// bitmaps. A frame out of range, or one without an entry or bitmap, gives an all-zero box.
SpriteBox CSprite::GetFrameBounds(int32_t frame) const {
    if (frame < 0 || frame >= m_frameCount) return SpriteBox{};
    if (m_vectorData != nullptr) {
        const auto& frames = m_vectorData->timeline.frames;
        if (static_cast<size_t>(frame) >= frames.size()) return SpriteBox{};
        const VectorBounds& b = frames[static_cast<size_t>(frame)].bounds;
        return SpriteBox{b.left, b.top, b.right, b.bottom};
    }
    if (m_frames != nullptr) {
        const TPageEntry* e = m_frames[frame];
        if (e == nullptr) return SpriteBox{};
        return SpriteBox{static_cast<float>(e->targetX), static_cast<float>(e->targetY),
                         static_cast<float>(e->targetX + e->sourceWidth), static_cast<float>(e->targetY + e->sourceHeight)};
    }
    if (static_cast<size_t>(frame) < m_bitmaps.size() && m_bitmaps[static_cast<size_t>(frame)] != nullptr) {
        const BitmapBounds b = m_bitmaps[static_cast<size_t>(frame)]->GetOpaqueBounds();
        return SpriteBox{b.left, b.top, b.right, b.bottom};
    }
    return SpriteBox{};
}

// Tells whether the point lies in a filled triangle of the first character with this id, placed by
// the given scale, angle and position. The timeline plays no part, and line triangles are not
// tested. A bitmap character or an unknown id gives false.
bool CSprite::VectorHitTest(int32_t id, float x, float y, float angle, float xscale, float yscale, float px,
                            float py) const {
    if (m_vectorData == nullptr) return false;
    const auto& characters = m_vectorData->characters;
    const auto found = std::find_if(characters.begin(), characters.end(),
                                    [id](const VectorCharacter& c) { return c.id == id; });
    if (found == characters.end() || found->type != VECTOR_CHARACTER_SHAPE) return false;
    Matrix44 scale = kMatrixIdentity, rotation, placed, world;
    // The mesh points are in stored units, so the unit scale is folded into the matrix here
    // instead of being applied point by point.
    scale.m[0] = xscale * kVectorUnitScale;
    scale.m[5] = yscale * kVectorUnitScale;
    Matrix_RotationZ(&rotation, angle);
    // With row vectors the left matrix acts first: scale, then rotation, then the move to x, y. In
    // another order the position would be scaled or turned too.
    Matrix_Multiply(&placed, &scale, &rotation);
    Matrix44 translation = kMatrixIdentity;
    translation.m[12] = x;
    translation.m[13] = y;
    Matrix_Multiply(&world, &placed, &translation);
    std::vector<VectorPoint> points;
    for (const VectorStyleGroup& group : found->groups) {
        for (const VectorSubshape& s : group.subshapes) {
            if (s.fillTriangles.empty()) continue;
            // The cap loses no triangle: a 16-bit index reaches 65535 at most, and that is the
            // last of 65536 points.
            const size_t count = std::min<size_t>(s.fillVertices.size(), kHitTestMaxPoints);
            points.resize(count);
            for (size_t i = 0; i < count; ++i) {
                const VectorPoint& p = s.fillVertices[i];
                points[i] = VectorPoint{p.x * world.m[0] + p.y * world.m[4] + world.m[12],
                                        p.x * world.m[1] + p.y * world.m[5] + world.m[13]};
            }
            // Goes through the full list, not the filtered one from CheckIndexes, and so has to
            // test each index itself.
            for (size_t t = 0; t + 2 < s.fillTriangles.size(); t += 3) {
                const uint16_t a = s.fillTriangles[t], b = s.fillTriangles[t + 1], c = s.fillTriangles[t + 2];
                // A triangle naming a point outside the mesh is skipped, not read past.
                if (a >= count || b >= count || c >= count) continue;
                // The first hit settles the answer, so overlapping triangles and later subshapes
                // need no further work.
                if (PointInTriangle(px, py, points[a].x, points[a].y, points[b].x, points[b].y, points[c].x,
                                    points[c].y))
                    return true;
            }
        }
    }
    return false;
}
