#include "packbuilder/vector_sprite_writer.h"

#include <cmath>

namespace packbuilder {

namespace {

uint32_t CountOr(const VectorDamage& damage, const char* key, size_t count) {
    const auto found = damage.find(key);
    return found != damage.end() ? found->second : static_cast<uint32_t>(count);
}

void Matrix(ByteBuffer* out, const float (&m)[6]) {
    for (float v : m) out->F32(v);
    // The third row, which the reader skips.
    out->F32(0.0f);
    out->F32(0.0f);
    out->F32(1.0f);
}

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

void WriteSubshape(ByteBuffer* out, uint32_t version, const VectorSubshapeSource& s) {
    const VectorDamage& d = s.damage;
    out->U32(0);
    out->I32(s.fillStyle);
    out->I32(s.lineStyle);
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

void WriteCharacter(ByteBuffer* out, uint32_t version, const VectorCharacterSource& c) {
    out->I32(c.type);
    out->I32(c.id);
    if (c.type == 1) {
        for (float v : c.shapeBounds) out->F32(v);
        out->U32(CountOr(c.damage, "groups", c.groups.size()));
        for (const VectorGroupSource& g : c.groups) {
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
        if (version >= 8) {
            out->I32(c.pageEntry);
        } else {
            out->U32(CountOr(c.damage, "data_size", c.data.size()));
            out->U32(CountOr(c.damage, "alpha_size", c.alpha.size()));
            out->U32(CountOr(c.damage, "palette_size", c.palette.size()));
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
    for (const std::string& row : rows) pixels += row;
    for (size_t at = 0; at < pixels.size();) {
        const bool solid = pixels[at] == '#';
        size_t length = 1;
        while (length < 128 && at + length < pixels.size() && (pixels[at + length] == '#') == solid) ++length;
        runs.push_back(static_cast<uint8_t>((solid ? 0x80 : 0) | (length - 1)));
        at += length;
    }
    return runs;
}

} // namespace

bool WriteVectorBlock(const VectorSpriteSource& v, ByteBuffer* out, std::string* error) {
    const uint32_t tables = CountOr(v.damage, "tables", v.jpegTables.size());
    if (v.version == 4) {
        out->U32(tables);
    } else {
        out->U32(tables | 0x80000000u);
        out->U32(CountOr(v.damage, "version", v.version));
    }
    Padded(out, v.jpegTables);
    out->U32(CountOr(v.damage, "characters", v.characters.size()));
    for (const VectorCharacterSource& c : v.characters) WriteCharacter(out, v.version, c);

    size_t maskWidth = 0, maskHeight = 0;
    if (!v.masks.empty()) {
        maskHeight = v.masks[0].rows.size();
        maskWidth = maskHeight > 0 ? v.masks[0].rows[0].size() : 0;
        for (const VectorMaskSource& m : v.masks)
            for (const std::string& row : m.rows)
                if (m.rows.size() != maskHeight || row.size() != maskWidth) {
                    *error = "the masks of a vector sprite must all be of one size";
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
        out->U32(CountOr(m.damage, "bytes", runs.size()));
        Padded(out, runs);
    }
    return true;
}

void FanConvexPolygon(const std::vector<float>& points, VectorSubshapeSource* s) {
    const uint32_t n = static_cast<uint32_t>(points.size() / 2);
    s->fillVertices = points;
    for (uint32_t i = 1; i + 1 < n; ++i) s->fillTriangles.insert(s->fillTriangles.end(), {0, i, i + 1});
    // The signed area tells which side is outside.
    double area = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t j = (i + 1) % n;
        area += static_cast<double>(points[2 * i]) * points[2 * j + 1] - static_cast<double>(points[2 * j]) * points[2 * i + 1];
    }
    const double side = area >= 0.0 ? 1.0 : -1.0;
    auto normal = [&](uint32_t i, uint32_t j, double* nx, double* ny) {
        const double dx = points[2 * j] - points[2 * i], dy = points[2 * j + 1] - points[2 * i + 1];
        const double length = std::hypot(dx, dy);
        *nx = length > 0.0 ? side * dy / length : 0.0;
        *ny = length > 0.0 ? -side * dx / length : 0.0;
    };
    for (uint32_t i = 0; i < n; ++i) {
        s->fillEdges.insert(s->fillEdges.end(), {i, (i + 1) % n});
        double ax, ay, bx, by;
        normal((i + n - 1) % n, i, &ax, &ay);
        normal(i, (i + 1) % n, &bx, &by);
        const double length = std::hypot(ax + bx, ay + by);
        s->fillEdgeOffsets.push_back(length > 0.0 ? static_cast<float>((ax + bx) / length) : 0.0f);
        s->fillEdgeOffsets.push_back(length > 0.0 ? static_cast<float>((ay + by) / length) : 0.0f);
    }
}

} // namespace packbuilder
