/*
 * Serialises a vector sprite's parsed source into its binary block, and builds fill and stroke
 * meshes for convex polygons. WriteVectorBlock appends the block front to back: header and JPEG
 * tables, characters, the timeline with its frames, then run-length coded masks. Counts go out
 * ahead of the data they describe, and a record's damage map can replace the count without
 * changing that data. The two mesh functions fill a subshape's lists in the form WriteSubshape
 * later writes, so they have to run before the block is written. Both take their corner directions
 * from one helper that works out edge normals.
 */
#include "packbuilder/vector_sprite_writer.h"

#include <algorithm>
#include <cmath>

namespace packbuilder {

namespace {

// An override replaces just the number written. With three stops listed and "stops" set to 9, the
// block says 9 and still carries three stops.
uint32_t CountOr(const VectorDamage& damage, const char* key, size_t count) {
    const auto found = damage.find(key);
    return found != damage.end() ? found->second : static_cast<uint32_t>(count);
}

// Nine floats go out for the six stored, 36 bytes in all.
void Matrix(ByteBuffer* out, const float (&m)[6]) {
    for (float v : m) out->F32(v);
    // The third row, which the reader skips.
    out->F32(0.0f);
    out->F32(0.0f);
    out->F32(1.0f);
}

// The padding follows the bytes and is not part of any size written before them.
void Padded(ByteBuffer* out, const std::vector<uint8_t>& bytes) {
    out->Bytes(bytes.data(), bytes.size());
    out->AlignTo(4);
}

void Floats(ByteBuffer* out, const std::vector<float>& values) {
    for (float v : values) out->F32(v);
}

void Words(ByteBuffer* out, const std::vector<uint32_t>& values) {
    for (uint32_t v : values) out->U32(v);
}

// The type word comes first because it decides which fields follow. The version matters to
// gradients alone, which gain a page entry word from version 8, between the kind and the matrix.
void WriteFill(ByteBuffer* out, uint32_t version, const VectorFillSource& f) {
    out->I32(f.type);
    if (f.type == 1) {
        out->U32(f.colour);
    } else if (f.type == 2) {
        out->I32(f.gradientKind);
        if (version >= 8) out->I32(f.pageEntry);
        Matrix(out, f.matrix);
        out->U32(CountOr(f.damage, "stops", f.stops.size()));
        for (const auto& [ratio, colour] : f.stops) {
            out->I32(ratio);
            out->U32(colour);
        }
    } else if (f.type == 3) {
        out->I32(f.bitmapMode);
        out->I32(f.bitmapId);
        Matrix(out, f.matrix);
    }
}

// The counts come first as one run, then the arrays in the same order. A list added for a new
// version needs the same version test in both halves, or the counts no longer line up with the
// arrays.
void WriteSubshape(ByteBuffer* out, uint32_t version, const VectorSubshapeSource& s) {
    const VectorDamage& d = s.damage;
    out->U32(0);
    out->I32(s.fillStyle);
    out->I32(s.lineStyle);
    // Counts are in elements, not stored values: 8 floats are 4 vertices, and 6 triangle indices
    // are 2 triangles. The division drops a remainder while the arrays are written whole, so lists
    // must hold complete pairs and triples.
    out->U32(CountOr(d, "fill_vertices", s.fillVertices.size() / 2));
    out->U32(CountOr(d, "pairs", s.pairs.size() / 2));
    out->U32(CountOr(d, "fill_triangles", s.fillTriangles.size() / 3));
    out->U32(CountOr(d, "line_vertices", s.lineVertices.size() / 2));
    out->U32(CountOr(d, "line_triangles", s.lineTriangles.size() / 3));
    if (version >= 5) {
        out->U32(CountOr(d, "fill_edges", s.fillEdges.size() / 2));
        out->U32(CountOr(d, "fill_edge_offsets", s.fillEdgeOffsets.size() / 2));
    }
    if (version >= 6) {
        out->U32(CountOr(d, "line_edges", s.lineEdges.size() / 2));
        out->U32(CountOr(d, "line_edge_offsets", s.lineEdgeOffsets.size() / 2));
    }
    Floats(out, s.fillVertices);
    Words(out, s.pairs);
    Words(out, s.fillTriangles);
    Floats(out, s.lineVertices);
    Words(out, s.lineTriangles);
    if (version >= 5) {
        Words(out, s.fillEdges);
        Floats(out, s.fillEdgeOffsets);
    }
    if (version >= 6) {
        Words(out, s.lineEdges);
        Floats(out, s.lineEdgeOffsets);
    }
}

// Type and id are written for any character; a type other than 1 or 2 ends there.
void WriteCharacter(ByteBuffer* out, uint32_t version, const VectorCharacterSource& c) {
    out->I32(c.type);
    out->I32(c.id);
    if (c.type == 1) {
        for (float v : c.shapeBounds) out->F32(v);
        out->U32(CountOr(c.damage, "groups", c.groups.size()));
        for (const VectorGroupSource& g : c.groups) {
            // A group's three counts stand together ahead of its three lists, unlike the groups
            // themselves, whose count directly precedes them.
            out->U32(CountOr(g.damage, "fills", g.fills.size()));
            out->U32(CountOr(g.damage, "lines", g.lineColours.size()));
            out->U32(CountOr(g.damage, "subshapes", g.subshapes.size()));
            for (const VectorFillSource& f : g.fills) WriteFill(out, version, f);
            Words(out, g.lineColours);
            for (const VectorSubshapeSource& s : g.subshapes) WriteSubshape(out, version, s);
        }
    } else if (c.type == 2) {
        out->I32(c.bitmapKind);
        out->I32(c.width);
        out->I32(c.height);
        // From version 8 a bitmap is a reference to a page entry, and its data, alpha and palette
        // bytes are left out of the block.
        if (version >= 8) {
            out->I32(c.pageEntry);
        } else {
            out->U32(CountOr(c.damage, "data_size", c.data.size()));
            out->U32(CountOr(c.damage, "alpha_size", c.alpha.size()));
            out->U32(CountOr(c.damage, "palette_size", c.palette.size()));
            // The three byte runs follow one another without gaps, so a run's start is found from
            // the sizes before it; one alignment after the last serves them together.
            out->Bytes(c.data.data(), c.data.size());
            out->Bytes(c.alpha.data(), c.alpha.size());
            out->Bytes(c.palette.data(), c.palette.size());
            out->AlignTo(4);
        }
    }
}

// Runs of at most 128 pixels of one value, row after row.
std::vector<uint8_t> RunLengths(const std::vector<std::string>& rows) {
    std::vector<uint8_t> runs;
    std::string pixels;
    // Rows are joined first, so a run may carry on from the end of one row into the next.
    for (const std::string& row : rows) pixels += row;
    for (size_t at = 0; at < pixels.size();) {
        const bool solid = pixels[at] == '#';
        size_t length = 1;
        while (length < 128 && at + length < pixels.size() && (pixels[at + length] == '#') == solid) ++length;
        // The top bit marks a solid run and the low seven bits hold the length less one, which is
        // why a run stops at 128. A stretch of 130 solid pixels becomes 0xFF (128) and 0x81 (2).
        runs.push_back(static_cast<uint8_t>((solid ? 0x80 : 0) | (length - 1)));
        at += length;
    }
    return runs;
}

} // namespace

bool WriteVectorBlock(const VectorSpriteSource& v, ByteBuffer* out, std::string* error) {
    const uint32_t tables = CountOr(v.damage, "tables", v.jpegTables.size());
    // Version 4 has no version word. Other versions set the top bit of the table size to show that
    // one follows: 16 table bytes at version 8 give 0x80000010, then 8.
    if (v.version == 4) {
        out->U32(tables);
    } else {
        out->U32(tables | 0x80000000u);
        // An override here changes the written word only; v.version still chooses the layout of
        // everything after it.
        out->U32(CountOr(v.damage, "version", v.version));
    }
    Padded(out, v.jpegTables);
    out->U32(CountOr(v.damage, "characters", v.characters.size()));
    for (const VectorCharacterSource& c : v.characters) WriteCharacter(out, v.version, c);

    size_t maskWidth = 0, maskHeight = 0;
    // One width and height are written for the whole set, so the first mask sets the size the
    // others are compared with. Without masks both stay 0.
    if (!v.masks.empty()) {
        maskHeight = v.masks[0].rows.size();
        maskWidth = maskHeight > 0 ? v.masks[0].rows[0].size() : 0;
        for (const VectorMaskSource& m : v.masks)
            for (const std::string& row : m.rows)
                if (m.rows.size() != maskHeight || row.size() != maskWidth) {
                    *error = "the masks of a vector sprite must all be of one size";
                    // The header and characters are already in the buffer by now, so on false the
                    // caller holds a partial block.
                    return false;
                }
    }
    out->U32(v.timelineWord);
    out->U32(CountOr(v.damage, "frames", v.frames.size()));
    for (float b : v.bounds) out->F32(b);
    out->U32(CountOr(v.damage, "masks", v.masks.size()));
    out->U32(CountOr(v.damage, "mask_width", maskWidth));
    out->U32(CountOr(v.damage, "mask_height", maskHeight));
    for (const VectorFrameSource& f : v.frames) {
        out->U32(CountOr(f.damage, "items", f.items.size()));
        for (float b : f.bounds) out->F32(b);
        for (const VectorItemSource& item : f.items) {
            for (int32_t word : {item.drawn, item.character, item.depth, item.clipDepth})
                out->I32(word);
            // The block keeps blue, green, red, alpha.
            for (const int32_t* set : {item.multiply, item.add})
                for (int k : {2, 1, 0, 3}) out->I32(set[k]);
            for (float b : item.bounds) out->F32(b);
            Matrix(out, item.matrix);
        }
    }
    for (const VectorMaskSource& m : v.masks) {
        const std::vector<uint8_t> runs = RunLengths(m.rows);
        // The size counts the runs before padding.
        out->U32(CountOr(m.damage, "bytes", runs.size()));
        Padded(out, runs);
    }
    return true;
}

namespace {

// A convex polygon's corners with each edge's outward unit normal: edge i runs from corner i to
// corner i + 1 (the last back to the first), whichever way round the corners are listed.
struct PolygonOutline {
    // Holds a reference to the points, so the caller's vector must outlive the outline.
    explicit PolygonOutline(const std::vector<float>& points) : points(points), n(static_cast<uint32_t>(points.size() / 2)) {
        // The signed area tells which side is outside.
        double area = 0.0;
        // This sum is twice the signed area. The unit square (0,0), (1,0), (1,1), (0,1) gives 2,
        // so side is 1 and its first edge gets the normal (0,-1), away from the square. Listed the
        // other way round the sum is -2, and side flips the normals back outward.
        for (uint32_t i = 0; i < n; ++i) area += X(i) * Y(Next(i)) - X(Next(i)) * Y(i);
        const double side = area >= 0.0 ? 1.0 : -1.0;
        for (uint32_t i = 0; i < n; ++i) {
            const double dx = X(Next(i)) - X(i), dy = Y(Next(i)) - Y(i);
            const double length = std::hypot(dx, dy);
            // A repeated point makes an edge of no length, which gets a zero normal instead of a
            // division by zero.
            normals.push_back(length > 0.0 ? side * dy / length : 0.0);
            normals.push_back(length > 0.0 ? -side * dx / length : 0.0);
        }
    }
    double X(uint32_t i) const { return points[2 * i]; }
    double Y(uint32_t i) const { return points[2 * i + 1]; }
    uint32_t Next(uint32_t i) const { return (i + 1) % n; }
    // Adding n first keeps the unsigned index from wrapping below zero at corner 0.
    uint32_t Previous(uint32_t i) const { return (i + n - 1) % n; }
    // Corner i's outward unit direction between its two edges' normals, and how far along it a
    // line at one unit from both edges meets (the cosine of half the turn at the corner).
    void Bisector(uint32_t i, double* ux, double* uy, double* reach) const {
        // At a square corner with normals (-1,0) and (0,-1) the direction is about (-0.71,-0.71)
        // and reach is about 0.71. The sharper the corner, the closer reach gets to 0.
        const double ax = normals[2 * Previous(i)], ay = normals[2 * Previous(i) + 1];
        const double bx = normals[2 * i], by = normals[2 * i + 1];
        const double length = std::hypot(ax + bx, ay + by);
        *ux = length > 0.0 ? (ax + bx) / length : 0.0;
        *uy = length > 0.0 ? (ay + by) / length : 0.0;
        *reach = *ux * ax + *uy * ay;
    }

    const std::vector<float>& points;
    const uint32_t n;
    std::vector<double> normals; // x, y of each edge's
};

// A corner whose mitre would reach further than this many half widths is cut square (bevelled).
constexpr double kMitreLimit = 4.0;

} // namespace

void FanConvexPolygon(const std::vector<float>& points, VectorSubshapeSource* s) {
    const PolygonOutline outline(points);
    const uint32_t n = outline.n;
    // The vertices are replaced while the other lists are appended to, and the indices count from
    // 0, so the subshape's fill lists should be empty on entry.
    s->fillVertices = points;
    // Four points give (0,1,2) and (0,2,3). Fewer than three give no triangles.
    for (uint32_t i = 1; i + 1 < n; ++i) s->fillTriangles.insert(s->fillTriangles.end(), {0, i, i + 1});
    for (uint32_t i = 0; i < n; ++i) {
        s->fillEdges.insert(s->fillEdges.end(), {i, outline.Next(i)});
        double ux, uy, reach;
        outline.Bisector(i, &ux, &uy, &reach);
        // The offset is a unit direction, not lengthened by reach, and there is one for each
        // vertex in the same order.
        s->fillEdgeOffsets.push_back(static_cast<float>(ux));
        s->fillEdgeOffsets.push_back(static_cast<float>(uy));
    }
}

void StrokeConvexPolygon(const std::vector<float>& points, float width, VectorSubshapeSource* s) {
    const PolygonOutline outline(points);
    const uint32_t n = outline.n;
    const double half = width / 2.0;
    // Adds a vertex and its offset together so that the two lists stay in step, and returns the
    // vertex's index in the whole list. Several outlines can therefore be stroked into one
    // subshape.
    auto add = [s](double x, double y, double offsetX, double offsetY) {
        const auto index = static_cast<uint32_t>(s->lineVertices.size() / 2);
        s->lineVertices.insert(s->lineVertices.end(), {static_cast<float>(x), static_cast<float>(y)});
        s->lineEdgeOffsets.insert(s->lineEdgeOffsets.end(), {static_cast<float>(offsetX), static_cast<float>(offsetY)});
        return index;
    };
    // Each corner's point inside the outline, and its first and last points outside it (one mitre
    // point, or the two ends of a bevel).
    std::vector<uint32_t> inner(n), outerFirst(n), outerLast(n);
    for (uint32_t i = 0; i < n; ++i) {
        double ux, uy, reach;
        outline.Bisector(i, &ux, &uy, &reach);
        // A mitre reaches 1 / reach half widths from the corner. A square corner reaches about
        // 1.41 and is mitred; below a reach of 0.25, an inside angle of roughly 29 degrees, the
        // corner is bevelled.
        const bool mitred = reach * kMitreLimit >= 1.0;
        // The inner point stops at the limit too, so that a sharp corner's does not cross the
        // polygon; the ring is still closed there.
        const double along = half / std::max(reach, 1.0 / kMitreLimit);
        const double x = outline.X(i), y = outline.Y(i);
        // For width 2 and a square's corner at (0,0) with the square towards positive x and y,
        // along is about 1.41, so the inner point is (1,1) and the mitre point (-1,-1). The inner
        // offset is negated because away from the stroke means into the polygon here.
        inner[i] = add(x - ux * along, y - uy * along, -ux, -uy);
        if (mitred) {
            outerFirst[i] = outerLast[i] = add(x + ux * along, y + uy * along, ux, uy);
            continue;
        }
        const double* before = &outline.normals[2 * outline.Previous(i)];
        const double* after = &outline.normals[2 * i];
        // The bevel's ends sit half a width out along each edge's own normal, in line with the
        // straight sides they join.
        outerFirst[i] = add(x + before[0] * half, y + before[1] * half, before[0], before[1]);
        outerLast[i] = add(x + after[0] * half, y + after[1] * half, after[0], after[1]);
        // This triangle closes the wedge between the two ends and the inner point, and the short
        // edge between them becomes part of the outer outline.
        s->lineTriangles.insert(s->lineTriangles.end(), {outerFirst[i], outerLast[i], inner[i]});
        s->lineEdges.insert(s->lineEdges.end(), {outerFirst[i], outerLast[i]});
    }
    // A second pass, because a side needs the indices of the next corner and the last side returns
    // to corner 0. Each side is two triangles, leaving corner i by its last outer point and
    // arriving at corner j by its first. A mitred square ends with 8 vertices, 8 triangles and 8
    // edges.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t j = outline.Next(i);
        s->lineTriangles.insert(s->lineTriangles.end(), {outerLast[i], outerFirst[j], inner[i], inner[i], outerFirst[j], inner[j]});
        s->lineEdges.insert(s->lineEdges.end(), {outerLast[i], outerFirst[j], inner[i], inner[j]});
    }
}

} // namespace packbuilder
