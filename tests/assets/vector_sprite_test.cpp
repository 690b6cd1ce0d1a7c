/*
 * Checks how the vector data of a sprite is read, checked against damage, and used for bounds,
 * drawn lists, gradient colours, masks and hit tests. Most cases put lines into a small package
 * source, build and load it through VectorPackage, and then walk from the sprite's vector data to
 * its characters, style groups, subshapes and timeline. Others write a bare block with
 * WriteVectorBlock and give it to ReadVectorData, with no package around it. Several cases share
 * kEverything and find its records by position, so adding, removing or moving a line there changes
 * what they look at. Lengths in the block are in twentieths of a pixel; bounds of timelines,
 * frames and items come out in pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/sprites/vector_sprite.h"
#include "packbuilder/vector_sprite_writer.h"
#include "support/build_or_fail.h"
#include "support/package_fixture.h"

namespace {

// Entries a and b become page entries 0 and 1, the two that the sources below can list for their
// images.
const char kVectorPages[] = "textures {\n page raw 16 16\n}\n"
                      "tpag {\n entry a page 0 source 0 0 4 4\n entry b page 0 source 4 0 4 4\n}\n";

// Puts the caller's lines inside the sprite, before its closing brace. The size 4 by 4, the origin
// (2, 3) and the box up to 3 are what the cases expect to see where loading keeps the entry's own
// values, so a change here changes their numbers.
std::string VectorSource(const std::string& lines) {
    return std::string("gen8 {\n version 16\n}\n") + kVectorPages + "sprite vec {\n size 4 4\n origin 2 3\n bbox 0 0 3 3\n" +
           " version 3\n kind 1\n" + lines + "}\n";
}

// One of everything the block holds, at version 8.
const char kEverything[] = " collision 0\n"
                           " vector 8\n"
                           " vector_pages a b\n"
                           " bitmap 7 6 2 2 page 1\n"
                           " bitmap 7 3 4 4 page 0\n"
                           " shape 1 0 0 200 200\n"
                           " group\n"
                           " fill solid 0xFF0000FF\n"
                           " fill linear page 0 matrix 2 0 10 0 2 20 stops 0 0xFF0000FF 255 0xFFFF0000\n"
                           " fill bitmap 2 7 matrix 1 0 0 0 1 0\n"
                           " fill bitmap 1 9 matrix 1 0 0 0 1 0\n"
                           " fill type 9\n"
                           " line_colour 0xFF00FF00 0xFF000000\n"
                           " subshape 0 1\n"
                           " fill_vertices 0 0 100 0 0 100\n"
                           " pairs 0 1\n"
                           " fill_triangles 0 1 2\n"
                           " line_vertices 0 0 1 1 2 2\n"
                           " line_triangles 0 1 0x10002\n"
                           " fill_edges 0 1\n"
                           " fill_edge_offsets 0 -1\n"
                           " line_edges 1 2\n"
                           " line_edge_offsets 1 0\n"
                           " polygon 0 -1 0 0 200 0 200 200 0 200\n"
                           " character 9 5\n"
                           " bitmap 9 6 1 1 page 0\n"
                           " shape 2 0 0 10 10\n"
                           " group\n"
                           " subshape 0 -1\n"
                           " fill_vertices 0 0 200 0 0 200\n"
                           " fill_triangles 0 1 9\n"
                           " timeline 0 2000 0 1000 word 3\n"
                           " frame 0 200 0 100\n"
                           " item 2 depth 1 clip 2 multiply 10 20 30 40 add 1 2 3 4 bounds 20 40 60 80 matrix 1 2 3 4 5 6\n"
                           " item 4 hidden\n"
                           " frame 20 40 60 80\n";

// Loads the one sprite of a source; null (with the test failed) when the package does not load.
class VectorPackage {
public:
    // Only builds the package. Loading waits for a call, so that a case which expects a refusal
    // can load through Fixture() and look at the error itself.
    explicit VectorPackage(const std::string& lines) : m_fixture(BuildOrFail(VectorSource(lines)).bytes) {}
    // ASSERT macros return without a value and cannot stand in a function that returns a pointer.
    // The failure is therefore added by hand and null returned, which callers must check before
    // going on.
    CSprite* Load() {
        if (!m_fixture.Load()) {
            ADD_FAILURE() << m_fixture.Consoles().Error();
            return nullptr;
        }
        return Sprite_Data(0);
    }
    PackageFixture& Fixture() { return m_fixture; }

private:
    PackageFixture m_fixture;
};

// Reads back kEverything record by record. Its characters stand in the order of the source: two
// bitmaps of id 7 at 0 and 1, shape 1 at 2, the unknown type at 3, the bitmap of id 9 at 4 and
// shape 2 at 5. An index and an id are thus different numbers here: shape 1 is character 2.
TEST(VectorSpriteData, EveryRecordOfAVersion8Block) {
    VectorPackage package(kEverything);
    CSprite* sprite = package.Load();
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->m_vectorData, nullptr);
    const VectorData& data = *sprite->m_vectorData;
    EXPECT_EQ(data.version, 8u);
    EXPECT_EQ(sprite->m_vectorPages.size(), 2u);
    EXPECT_EQ(sprite->m_frames, nullptr) << "the images' page entries are not the sprite's frames";

    // Six includes the record of unknown type; it keeps its place so that the positions of the
    // records behind it do not shift.
    ASSERT_EQ(data.characters.size(), 6u);
    EXPECT_EQ(data.characters[0].type, VECTOR_CHARACTER_BITMAP);
    EXPECT_EQ(data.characters[0].bitmapKind, 6);
    EXPECT_EQ(data.characters[0].width, 2);
    EXPECT_EQ(data.characters[0].pageEntry, 1);
    EXPECT_EQ(data.characters[3].type, 5) << "an unknown type is an empty record";
    EXPECT_EQ(data.characters[3].id, 9);
    EXPECT_TRUE(data.characters[3].groups.empty());

    const VectorCharacter& shape = data.characters[2];
    EXPECT_EQ(shape.type, VECTOR_CHARACTER_SHAPE);
    // A shape's bounds stay in the block's units: 200 here is 10 pixels, unlike the timeline's
    // bounds below, which are already divided.
    EXPECT_FLOAT_EQ(shape.shapeBounds[2], 200.0f);
    ASSERT_EQ(shape.groups.size(), 1u);
    const VectorStyleGroup& group = shape.groups[0];
    ASSERT_EQ(group.fills.size(), 5u);
    EXPECT_EQ(group.fills[0].type, VECTOR_FILL_SOLID);
    EXPECT_EQ(group.fills[0].colour, 0xFF0000FFu);
    const VectorFillStyle& gradient = group.fills[1];
    EXPECT_EQ(gradient.type, VECTOR_FILL_GRADIENT);
    EXPECT_EQ(gradient.gradientKind, VECTOR_GRADIENT_LINEAR);
    EXPECT_EQ(gradient.pageEntry, 0);
    // a c tx b d ty into a row-vector matrix.
    EXPECT_FLOAT_EQ(gradient.matrix.m[0], 2.0f);
    EXPECT_FLOAT_EQ(gradient.matrix.m[12], 10.0f);
    EXPECT_FLOAT_EQ(gradient.matrix.m[5], 2.0f);
    EXPECT_FLOAT_EQ(gradient.matrix.m[13], 20.0f);
    EXPECT_FLOAT_EQ(gradient.matrix.m[15], 1.0f);
    // Asserted rather than expected, because the second stop is read next.
    ASSERT_EQ(gradient.stops.size(), 2u);
    EXPECT_EQ(gradient.stops[1].ratio, 255);
    EXPECT_EQ(gradient.stops[1].colour, 0xFFFF0000u);
    // Two bitmaps of id 7: the fill takes the first. Id 9 comes after the shape: none.
    EXPECT_EQ(group.fills[2].bitmapIndex, 0);
    EXPECT_TRUE(group.fills[2].Repeats());
    EXPECT_EQ(group.fills[3].bitmapIndex, -1);
    EXPECT_FALSE(group.fills[3].Repeats());
    // The unknown fill type 9 still takes its place as no fill, which is why the group counts
    // five; dropping it would shift the number of any fill after it.
    EXPECT_EQ(group.fills[4].type, VECTOR_FILL_NONE);
    EXPECT_EQ(group.lineColours, (std::vector<uint32_t>{0xFF00FF00u, 0xFF000000u}));

    // The lines from fill_vertices to line_edge_offsets make up the first subshape, and the
    // polygon line adds the second.
    ASSERT_EQ(group.subshapes.size(), 2u);
    const VectorSubshape& s = group.subshapes[0];
    EXPECT_EQ(s.fillStyle, 0);
    EXPECT_EQ(s.lineStyle, 1);
    ASSERT_EQ(s.fillVertices.size(), 3u);
    EXPECT_FLOAT_EQ(s.fillVertices[1].x, 100.0f);
    EXPECT_EQ(s.pairs, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(s.fillTriangles, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(s.lineVertices.size(), 3u);
    // 0x10002 is 65536 + 2, so it reads as point 2, which the three line vertices do have.
    EXPECT_EQ(s.lineTriangles, (std::vector<uint16_t>{0, 1, 2})) << "only an index word's low 16 bits count";
    EXPECT_EQ(s.fillEdges, (std::vector<uint16_t>{0, 1}));
    // The two numbers 0 and -1 are the x and y of one offset, so only point 0 of the three has
    // one.
    ASSERT_EQ(s.fillEdgeOffsets.size(), 1u);
    EXPECT_FLOAT_EQ(s.fillEdgeOffsets[0].y, -1.0f);
    EXPECT_EQ(s.lineEdges, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(s.lineEdgeOffsets.size(), 1u);

    // The polygon shorthand: a fan, its outline and the outward offsets of its corners.
    const VectorSubshape& square = group.subshapes[1];
    // -1 stands for no line style, so the square is filled without an outline of its own.
    EXPECT_EQ(square.lineStyle, -1);
    // The fan starts each triangle at corner 0: four corners give 0 1 2 and 0 2 3. The outline has
    // one index pair a side, the last one leading from corner 3 back to 0.
    EXPECT_EQ(square.fillTriangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(square.fillEdges, (std::vector<uint16_t>{0, 1, 1, 2, 2, 3, 3, 0}));
    ASSERT_EQ(square.fillEdgeOffsets.size(), 4u);
    // Corner 0 lies between the top side, facing (0, -1), and the left side, facing (-1, 0). Their
    // sum scaled to length 1 is -sqrt(0.5) on both axes, and the opposite corner 2 has the same
    // with the signs turned.
    EXPECT_NEAR(square.fillEdgeOffsets[0].x, -std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(square.fillEdgeOffsets[0].y, -std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(square.fillEdgeOffsets[2].x, std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(square.fillEdgeOffsets[2].y, std::sqrt(0.5f), 1e-6);

    // The timeline and its bounds in pixels.
    EXPECT_EQ(data.timeline.kept, 3u);
    // The block holds left, right, top, bottom, in that order: 0 2000 0 1000 divided by 20 gives a
    // right edge of 100 and a bottom of 50.
    EXPECT_FLOAT_EQ(data.timeline.bounds.right, 100.0f);
    EXPECT_FLOAT_EQ(data.timeline.bounds.bottom, 50.0f);
    ASSERT_EQ(data.timeline.frames.size(), 2u);
    EXPECT_FLOAT_EQ(data.timeline.frames[0].bounds.right, 10.0f);
    ASSERT_EQ(data.timeline.frames[0].items.size(), 2u);
    EXPECT_TRUE(data.timeline.frames[1].items.empty());
    const VectorItem& item = data.timeline.frames[0].items[0];
    EXPECT_TRUE(item.drawn);
    EXPECT_EQ(item.character, 2);
    EXPECT_EQ(item.depth, 1);
    EXPECT_EQ(item.clipDepth, 2);
    // Red, green, blue, alpha in memory; the edge set has no red offset.
    EXPECT_EQ(std::vector<int32_t>(item.multiply, item.multiply + 4), (std::vector<int32_t>{10, 20, 30, 40}));
    EXPECT_EQ(std::vector<int32_t>(item.add, item.add + 4), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<int32_t>(item.edgeAdd, item.edgeAdd + 4), (std::vector<int32_t>{0, 2, 3, 4}));
    EXPECT_FLOAT_EQ(item.bounds.left, 1.0f);
    EXPECT_FLOAT_EQ(item.bounds.bottom, 4.0f);
    // The six numbers 1 to 6 go in as a c tx b d ty, so the second lands in m[4], the fourth in
    // m[1] and the sixth in m[13]. Six different numbers show a swap that the gradient's matrix,
    // with its two equal scales and zeros, would hide.
    EXPECT_FLOAT_EQ(item.matrix.m[4], 2.0f);
    EXPECT_FLOAT_EQ(item.matrix.m[1], 4.0f);
    EXPECT_FLOAT_EQ(item.matrix.m[13], 6.0f);
    EXPECT_FALSE(data.timeline.frames[0].items[1].drawn);

    // Not precise and without masks: the size from the bounds; the entry's box and origin stay.
    EXPECT_FALSE(sprite->m_precise);
    // 2000 and 1000 twentieths make 100 by 50 pixels, which replace the 4 by 4 of the sprite's
    // entry.
    EXPECT_EQ(sprite->m_width, 100);
    EXPECT_EQ(sprite->m_height, 50);
    // The frame count follows the timeline, so an empty second frame counts too.
    EXPECT_EQ(sprite->m_frameCount, 2);
    EXPECT_FLOAT_EQ(sprite->m_bbox.right, 3.0f);
    EXPECT_EQ(sprite->m_originX, 2);
    // The box corner farthest from the origin (2, 3) is (0, 0), at the root of 4 + 9, about 3.6.
    EXPECT_EQ(sprite->m_boundingRadius, 3) << "sqrt(13) truncated, not rounded up";
    EXPECT_EQ(sprite->m_maskCount, 0);
}

// The lists drawn leave out, once as the block is read, a triangle naming a point its mesh lacks
// and an edge naming a point without its outward offset; the lists read stay as they were, and a
// subshape with nothing to leave out draws its own lists.
TEST(VectorSpriteData, TheDrawnListsLeaveOutIndexesPastTheirPoints) {
    VectorPackage package(kEverything);
    CSprite* sprite = package.Load();
    ASSERT_NE(sprite, nullptr);
    const VectorData& data = *sprite->m_vectorData;
    // Shape 1's first subshape: three points, one fill and one line edge offset.
    const VectorSubshape& s = data.characters[2].groups.at(0).subshapes.at(0);
    EXPECT_EQ(s.DrawnFillTriangles(), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(s.DrawnLineTriangles(), (std::vector<uint16_t>{0, 1, 2}));
    // The edge from 0 to 1 needs an offset at both ends, so one missing offset drops the whole
    // edge and not just one of its points.
    EXPECT_TRUE(s.DrawnFillEdges().empty()) << "point 1 has no offset";
    EXPECT_TRUE(s.DrawnLineEdges().empty()) << "points 1 and 2 have no offsets";
    EXPECT_EQ(s.fillEdges, (std::vector<uint16_t>{0, 1}));
    // Its polygon: every index inside, so nothing was made apart.
    const VectorSubshape& square = data.characters[2].groups.at(0).subshapes.at(1);
    // A null pointer here means that no separate lists were made. Comparing addresses then proves
    // that the drawn lists are the lists as read and not equal copies.
    EXPECT_EQ(square.inside, nullptr);
    EXPECT_EQ(&square.DrawnFillTriangles(), &square.fillTriangles);
    EXPECT_EQ(&square.DrawnFillEdges(), &square.fillEdges);
    // Shape 2's one triangle names point 9 of 3.
    const VectorSubshape& past = data.characters[5].groups.at(0).subshapes.at(0);
    // The index 9 stays in the list as read, so code that walks fillTriangles itself still has to
    // check it against the three points.
    EXPECT_EQ(past.fillTriangles, (std::vector<uint16_t>{0, 1, 9}));
    EXPECT_TRUE(past.DrawnFillTriangles().empty());
}

TEST(VectorSpriteData, FrameBoundsAndUpdateBounds) {
    VectorPackage package(kEverything);
    CSprite* sprite = package.Load();
    ASSERT_NE(sprite, nullptr);
    // Frame 1 is written as 20 40 60 80, that is left, right, top, bottom: divided by 20 this
    // gives left 1, right 2, top 3 and bottom 4.
    const SpriteBox second = sprite->GetFrameBounds(1);
    EXPECT_FLOAT_EQ(second.left, 1.0f);
    EXPECT_FLOAT_EQ(second.top, 3.0f);
    EXPECT_FLOAT_EQ(second.right, 2.0f);
    EXPECT_FLOAT_EQ(second.bottom, 4.0f);
    // These are the indexes just outside the two frames; both give an empty box and neither is
    // clamped to a real frame.
    for (int32_t outside : {-1, 2}) {
        const SpriteBox none = sprite->GetFrameBounds(outside);
        EXPECT_EQ(none.right, 0.0f);
        EXPECT_EQ(none.bottom, 0.0f);
    }
    // A vector sprite's box follows the timeline's bounds.
    sprite->UpdateBounds();
    EXPECT_FLOAT_EQ(sprite->m_bbox.right, 100.0f);
    EXPECT_FLOAT_EQ(sprite->m_bbox.bottom, 50.0f);
    // Once the vector data is freed, a frame that existed a moment ago has an empty box, so the
    // lookup must not go through the old pointer.
    sprite->FreeVectorData();
    EXPECT_EQ(sprite->m_vectorData, nullptr);
    EXPECT_EQ(sprite->GetFrameBounds(0).right, 0.0f);
}

// What one version must give for the same source lines: numbers of edge indexes, not edges, a
// gradient page of -1 where the block has no word for it, and no bitmap bytes where the image lies
// on a page.
struct VersionCase {
    uint32_t version;
    size_t fillEdges, lineEdges;
    int32_t gradientPage;
    size_t bitmapBytes;
};

// What each version's block holds: edges from 5 (line edges from 6), page words and images on
// texture pages from 8; before 8 the bitmaps carry their bytes.
TEST(VectorSpriteData, EachVersionReadsItsOwnFields) {
    // The square's four sides are 8 fill edge indexes, and the one line edge is 2. Versions 6 and
    // 7 give the same counts, and version 8 trades the 5 bitmap bytes for page entries.
    const VersionCase cases[] = {
        {4, 0, 0, -1, 5}, {5, 8, 0, -1, 5}, {6, 8, 2, -1, 5}, {7, 8, 2, -1, 5}, {8, 8, 2, 1, 0},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.version);
        VectorPackage package(" vector " + std::to_string(c.version) +
                              "\n vector_pages a b\n"
                              " jpeg_tables bytes 1 2 3\n"
                              " bitmap 4 5 3 1 page 1\n bitmap_data bytes 0 1 2 9 9\n bitmap_alpha bytes 7\n"
                              " bitmap_palette bytes 1 2 3 4 5 6 7 8\n"
                              " shape 1 0 0 10 10\n group\n fill linear page 1 stops 0 0 255 -1\n"
                              " fill bitmap 0 4\n"
                              " polygon 0 -1 0 0 20 0 20 20 0 20\n line_edges 0 1\n line_edge_offsets 0 1\n"
                              " timeline 0 200 0 200\n frame 0 200 0 200\n item 1\n");
        CSprite* sprite = package.Load();
        ASSERT_NE(sprite, nullptr);
        const VectorData& data = *sprite->m_vectorData;
        EXPECT_EQ(data.version, c.version);
        EXPECT_EQ(data.jpegTables, (std::vector<uint8_t>{1, 2, 3}));
        ASSERT_EQ(data.characters.size(), 2u);
        const VectorCharacter& bitmap = data.characters[0];
        EXPECT_EQ(bitmap.data.size(), c.bitmapBytes);
        // The alpha and palette bytes come and go with the image bytes: 1 and 8 of them before
        // version 8, none from then on.
        EXPECT_EQ(bitmap.alpha.size(), c.bitmapBytes == 0 ? 0u : 1u);
        EXPECT_EQ(bitmap.palette.size(), c.bitmapBytes == 0 ? 0u : 8u);
        if (c.bitmapBytes > 0) {
            // The last of the eight bytes is compared, so a palette read from a wrong position
            // would show.
            EXPECT_EQ(bitmap.palette[7], 8);
        }
        EXPECT_EQ(bitmap.pageEntry, c.version >= 8 ? 1 : -1);
        const VectorStyleGroup& group = data.characters[1].groups.at(0);
        EXPECT_EQ(group.fills.at(0).pageEntry, c.gradientPage);
        EXPECT_EQ(group.fills.at(1).bitmapIndex, 0);
        const VectorSubshape& s = group.subshapes.at(0);
        EXPECT_EQ(s.fillTriangles.size(), 6u);
        EXPECT_EQ(s.fillEdges.size(), c.fillEdges);
        // In this source the offsets are half as many as the edge indexes: 4 for the square's 8, 1
        // for the line's 2, and none where the edges themselves are missing.
        EXPECT_EQ(s.fillEdgeOffsets.size(), c.fillEdges / 2);
        EXPECT_EQ(s.lineEdges.size(), c.lineEdges);
        EXPECT_EQ(s.lineEdgeOffsets.size(), c.lineEdges / 2);
        EXPECT_EQ(sprite->m_frameCount, 1);
        EXPECT_EQ(data.timeline.frames.at(0).items.at(0).character, 1);
    }
}

// Mask runs: 0x85 is six solid pixels, 0x00 one clear one, row after row.
TEST(VectorSpriteData, MasksAreMadeFromRunsForPreciseSprites) {
    struct MaskCase {
        const char* name;
        const char* collision;
        int32_t maskCount;
    };
    const MaskCase cases[] = {{"precise", " collision 1\n", 1}, {"not precise", " collision 0\n", 0}};
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        VectorPackage package(std::string(c.collision) +
                              " vector 6\n timeline 10 2000 30 1000\n frame 0 0 0 0\n"
                              " vector_mask \"######.\" \"#######\"\n");
        CSprite* sprite = package.Load();
        ASSERT_NE(sprite, nullptr);
        // The size is the mask's 7 by 2 and not the 100 by 50 that the bounds would give, even
        // where no mask is kept.
        EXPECT_EQ(sprite->m_width, 7);
        EXPECT_EQ(sprite->m_height, 2);
        ASSERT_EQ(sprite->m_maskCount, c.maskCount);
        if (c.maskCount == 0) {
            // The entry's box and origin stay.
            EXPECT_FLOAT_EQ(sprite->m_bbox.right, 3.0f);
            // Without masks there are no bytes to compare, and the box below belongs to precise
            // sprites only.
            continue;
        }
        ASSERT_TRUE(sprite->m_masksReady);
        // One byte a pixel, seven to a row: the only 0 is the seventh, at the end of the first
        // row.
        const uint8_t expected[14] = {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1};
        EXPECT_EQ(std::vector<uint8_t>(sprite->m_masks[0].bytes, sprite->m_masks[0].bytes + 14),
                  std::vector<uint8_t>(expected, expected + 14));
        // A precise vector sprite takes its box from the bounds, truncated, and keeps its origin.
        EXPECT_FLOAT_EQ(sprite->m_bbox.left, 0.0f);
        EXPECT_FLOAT_EQ(sprite->m_bbox.top, 1.0f);
        EXPECT_FLOAT_EQ(sprite->m_bbox.right, 100.0f);
        EXPECT_FLOAT_EQ(sprite->m_bbox.bottom, 50.0f);
        EXPECT_EQ(sprite->m_boundingRadius, 108) << "from (2, 3) to (100, 50): 108.69 truncated";
    }
}

// The block read straight, as a vector file is: the sprite's flag clear makes it precise when it
// has masks, and runs stop at the mask's end.
TEST(VectorSpriteData, AFileBlockWithMasksIsPreciseAndItsRunsStopAtTheMasksEnd) {
    packbuilder::VectorSpriteSource source;
    source.version = 6;
    // Elements 1 and 3 are the right and bottom edges in twentieths, so the bounds come to 10 by 5
    // pixels.
    source.bounds[1] = 200.0f;
    source.bounds[3] = 100.0f;
    source.frames.emplace_back();
    source.masks.push_back({{"########", "########"}, {}});
    // The runs describe 16 pixels but the header now claims 3 by 1, so reading must stop after the
    // third pixel, in the middle of the runs, without writing past the 3 bytes of the mask.
    source.damage["mask_width"] = 3;
    source.damage["mask_height"] = 1;
    packbuilder::ByteBuffer block;
    std::string error;
    ASSERT_TRUE(packbuilder::WriteVectorBlock(source, &block, &error)) << error;

    CSprite sprite;
    // Set to false first, so that the true expected below can only come from reading the block.
    sprite.m_precise = false;
    ASSERT_TRUE(sprite.ReadVectorData(block.Data().data(), block.Size(), 4, 5, &error)) << error;
    EXPECT_TRUE(sprite.m_precise);
    EXPECT_EQ(sprite.m_width, 3);
    EXPECT_EQ(sprite.m_height, 1);
    ASSERT_EQ(sprite.m_maskCount, 1);
    EXPECT_EQ(sprite.m_masks[0].size, 3);
    EXPECT_EQ(sprite.m_originX, 4);
    EXPECT_EQ(sprite.m_originY, 5);

    // Without masks a file's sprite is not precise and takes its size from the bounds.
    source.masks.clear();
    // The changed mask sizes must go with the masks, or the second block would still be written
    // with them.
    source.damage.clear();
    packbuilder::ByteBuffer plain;
    ASSERT_TRUE(packbuilder::WriteVectorBlock(source, &plain, &error)) << error;
    CSprite bare;
    ASSERT_TRUE(bare.ReadVectorData(plain.Data().data(), plain.Size(), 0, 0, &error)) << error;
    EXPECT_FALSE(bare.m_precise);
    EXPECT_EQ(bare.m_width, 10);
    EXPECT_EQ(bare.m_height, 5);

    // A null block changes nothing.
    CSprite untouched;
    // False with an empty error marks a null block, as opposed to damaged data, which leaves a
    // message.
    EXPECT_FALSE(untouched.ReadVectorData(nullptr, 0, 0, 0, &error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(untouched.m_vectorData, nullptr);
}

struct DamageCase {
    const char* after;  // the line the damage follows
    const char* damage; // the damage lines
    const char* field;  // what the load error names
};

// Every count is held against the bytes of the block; the load fails naming the field.
TEST(VectorSpriteData, DamagedBlocksAreRefusedNamingTheField) {
    const std::string base = " vector 6\n"
                             " shape 1 0 0 10 10\n"
                             " group\n"
                             " fill linear stops 0 0xFF0000FF 255 0xFFFF0000\n"
                             " polygon 0 -1 0 0 20 0 20 20\n"
                             " timeline 0 200 0 200\n"
                             " frame 0 200 0 200\n"
                             " item 0\n"
                             " vector_mask \"##\" \"#.\"\n";
    // Two of these are chosen to wrap around in 32 bits: 0x10000 by 0x10000 pixels, and 0x40000000
    // index words of 4 bytes, both come to 0 there and would look small. The mask height of 9 asks
    // for 18 pixels of a 2-wide mask whose runs cover only 4. The negative width must not pass for
    // a small size either.
    const DamageCase cases[] = {
        {" vector 6\n", " damage characters 1000\n", "the character count"},
        {" vector 6\n", " damage version 9\n", "the version"},
        {" vector 6\n", " damage tables 100000\n", "the JPEG tables"},
        {" shape 1 0 0 10 10\n", " damage groups 1000\n", "the style group count of character 0"},
        {" group\n", " damage fills 500\n", "the fill style count of style group 0 of character 0"},
        {" group\n", " damage subshapes 100\n", "the subshape count of style group 0 of character 0"},
        {" stops 0 0xFF0000FF 255 0xFFFF0000\n", " damage stops 1000\n", "the gradient stop count"},
        {" 20 20\n", " damage fill_vertices 100000\n",
         "the fill vertices of subshape 0 of style group 0 of character 0"},
        {" 20 20\n", " damage fill_triangles 0x40000000\n", "the fill triangles of subshape 0"},
        {" 20 20\n", " damage line_edge_offsets 5000\n", "the line edge offsets of subshape 0"},
        {" timeline 0 200 0 200\n", " damage frames 1000\n", "the frame count"},
        {" timeline 0 200 0 200\n", " damage masks 1000\n", "the mask count"},
        {" timeline 0 200 0 200\n", " damage mask_width 0x10000\n damage mask_height 0x10000\n", "the mask size"},
        {" timeline 0 200 0 200\n", " damage mask_width -1\n", "the mask size"},
        {" frame 0 200 0 200\n", " damage items 1000\n", "the item count of frame 0"},
        {"\"#.\"\n", " damage bytes 1000\n", "the mask's runs of mask 0"},
        {" timeline 0 200 0 200\n", " damage mask_height 9\n", "the mask's runs of mask 0, which do not cover the mask"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.damage);
        std::string lines = base;
        const size_t at = lines.find(c.after);
        // Without a match the insert position would be meaningless, so a base line edited without
        // its case ends the test here.
        ASSERT_NE(at, std::string::npos);
        lines.insert(at + std::strlen(c.after), c.damage);
        VectorPackage package(lines);
        // Loads through the fixture because package.Load() would count the expected refusal as a
        // failure.
        EXPECT_FALSE(package.Fixture().Load());
        const std::string error = package.Fixture().Consoles().Error();
        // Searches for the start of the message only, so a field may be given without the rest of
        // its location, as with the fill triangles of subshape 0.
        EXPECT_NE(error.find("Damaged game package: SPRT entry 0: the vector data: " + std::string(c.field)),
                  std::string::npos)
            << error;
    }
    // The sound block loads.
    VectorPackage sound(base);
    // The same lines without damage must load, or the refusals above would prove nothing about the
    // damage. Its three-cornered polygon is one triangle, hence 3 indexes.
    CSprite* sprite = sound.Load();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->m_vectorData->characters.at(0).groups.at(0).subshapes.at(0).fillTriangles.size(), 3u);
}

// A block cut short anywhere is refused, never read past its end.
TEST(VectorSpriteData, EveryShortenedBlockIsRefused) {
    packbuilder::VectorSpriteSource source;
    source.version = 6;
    packbuilder::VectorCharacterSource shape;
    shape.groups.emplace_back();
    shape.groups[0].fills.push_back({});
    shape.groups[0].fills[0].type = 2;
    shape.groups[0].fills[0].stops = {{0, 1}, {255, 2}};
    shape.groups[0].subshapes.emplace_back();
    packbuilder::FanConvexPolygon({0, 0, 10, 0, 10, 10}, &shape.groups[0].subshapes[0]);
    source.characters.push_back(shape);
    source.frames.emplace_back();
    source.frames[0].items.emplace_back();
    // Four runs: a whole word, so the block ends without padding.
    source.masks.push_back({{"#.#."}, {}});
    packbuilder::ByteBuffer block;
    std::string error;
    ASSERT_TRUE(packbuilder::WriteVectorBlock(source, &block, &error)) << error;
    // Begins at 1, because an empty vector may hand over a null pointer, and a null block is
    // refused without an error message.
    for (size_t size = 1; size < block.Size(); ++size) {
        // Each shortened copy in a buffer of its own size, so that a sanitizer sees a read past it.
        std::vector<uint8_t> cut(block.Data().begin(), block.Data().begin() + static_cast<std::ptrdiff_t>(size));
        CSprite sprite;
        EXPECT_FALSE(sprite.ReadVectorData(cut.data(), cut.size(), 0, 0, &error)) << size;
        EXPECT_FALSE(error.empty()) << size;
        // A refusal halfway through must not leave a partly read block on the sprite.
        EXPECT_EQ(sprite.m_vectorData, nullptr);
    }
    CSprite whole;
    // The uncut block is accepted, so the refusals above come from the missing bytes alone.
    EXPECT_TRUE(whole.ReadVectorData(block.Data().data(), block.Size(), 0, 0, &error)) << error;
}

// Stops are listed by rising ratio from 0 to 255, and the colour is the exact word expected,
// rounding losses included.
struct GradientCase {
    const char* name;
    std::vector<VectorGradientStop> stops;
    int32_t ratio;
    uint32_t colour;
};

// A ratio is first brought into 0 to 255, and outside the stops the nearest one gives its colour
// unmixed. Two stops at ratio 10 are 0 apart, so no weight can be worked out between them and the
// first one's colour is taken. An empty list gives 0, which is fully clear.
TEST(VectorSpriteData, GradientColourAtMixesByIntegerWeights) {
    // Red is the lowest byte and alpha the highest. Because each half is truncated apart, mixing
    // two opaque stops can lose one step of alpha, 254 instead of 255.
    const uint32_t red = 0xFF0000FF, blue = 0xFFFF0000;
    const GradientCase cases[] = {
        // w = 128; each byte two halves truncated apart: 127 + 0 red, 0 + 127 blue, 127 + 127 alpha.
        {"halfway", {{0, red}, {255, blue}}, 128, 0xFE7F007F},
        {"at the first stop", {{0, red}, {255, blue}}, 0, red},
        {"at the last stop", {{0, red}, {255, blue}}, 255, blue},
        {"two stops at one ratio", {{10, 0x11223344}, {10, 0x55667788}}, 10, 0x11223344},
        {"before the first stop", {{50, red}, {200, blue}}, 10, red},
        {"after the last stop", {{50, red}, {200, blue}}, 250, blue},
        {"a ratio below 0 is 0", {{0, red}, {255, blue}}, -40, red},
        {"a ratio above 255 is 255", {{0, red}, {255, blue}}, 360, blue},
        {"no stops", {}, 100, 0},
    };
    for (const GradientCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSprite::GradientColourAt(c.stops, c.ratio), c.colour);
    }
}

// One point tried against one placement of a character: the id is the character's own and not its
// index, the angle is in degrees, and px and py are in the same space as the placement.
struct HitCase {
    const char* name;
    int32_t id;
    float angle, xscale;
    float px, py;
    bool hit;
};

// The vertical scale stays 1 and the placement stays at (100, 50) for all cases, so only the
// listed values make the difference.
TEST(VectorSpriteData, VectorHitTestFindsTheFillTriangles) {
    VectorPackage package(kEverything);
    CSprite* sprite = package.Load();
    ASSERT_NE(sprite, nullptr);
    // Shape 1's square covers 10 x 10 pixels from the placement at (100, 50).
    const HitCase cases[] = {
        {"inside", 1, 0.0f, 1.0f, 105.0f, 55.0f, true},
        {"outside", 1, 0.0f, 1.0f, 111.0f, 55.0f, false},
        {"scaled", 1, 0.0f, 2.0f, 115.0f, 55.0f, true},
        {"turned a quarter", 1, 90.0f, 1.0f, 105.0f, 45.0f, true},
        {"turned away", 1, 90.0f, 1.0f, 105.0f, 55.0f, false},
        {"a bitmap is no shape", 7, 0.0f, 1.0f, 100.0f, 50.0f, false},
        {"no such character", 42, 0.0f, 1.0f, 105.0f, 55.0f, false},
        // Shape 2's only triangle names a point it does not have: skipped, not read.
        {"a triangle outside its points", 2, 0.0f, 1.0f, 101.0f, 51.0f, false},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sprite->VectorHitTest(c.id, 100.0f, 50.0f, c.angle, c.xscale, 1.0f, c.px, c.py), c.hit);
    }
}

} // namespace
