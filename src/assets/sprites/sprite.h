#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/sprites/sprite_pose.h"

class CBitmap32;
struct TPageEntry;
class CNineSliceData;
class CSequence;
class CSkeletonSprite;
class Sprite_GCProxy;
struct VectorData;

// What a sprite's frames are: bitmaps on texture pages, vector shapes, or a skeleton.
enum SpriteKind : int32_t { SPRITE_KIND_BITMAP = 0, SPRITE_KIND_VECTOR = 1, SPRITE_KIND_SKELETON = 2 };

// The frame count of a skeleton sprite, whose frames come from its animations.
constexpr int32_t kSkeletonFrameCount = 0x7FFFFFFF;

// One byte-per-pixel collision mask: width x height bytes, row-major, 1 = solid.
struct SpriteMask {
    int32_t size;
    uint8_t* bytes;
};

// The engine's animated image resource. A package sprite's frames and packed masks point into the
// package image, which outlives it (the sprites go before the image does).
class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Reads one SPRT entry at `offset` in the package image, of the chunk whose body is `body`
    // (`length` bytes). Every word, text, frame, mask and nine-slice block it follows must lie in
    // the package, and its sequence block in the chunk: false (reported, naming the chunk, the entry
    // and the field) when one does not.
    bool LoadFromChunk(const uint8_t* body, uint32_t length, uint32_t offset, int32_t index);
    // Back to the empty sprite (playback speed, packed masks, bounding radius and the rotated
    // rectangle flag stay).
    void Clear();

    // Reads a vector data block of `size` bytes into the sprite, with the origin a vector file
    // gives (a package sprite keeps its entry's unless it is precise). The block is checked, not
    // trusted: a count, array or mask that runs past its end, or a version outside 4 .. 8, makes
    // it false with `error` naming the field, and the sprite keeps no vector data. A null block
    // is false with an empty `error` and changes nothing.
    bool ReadVectorData(const uint8_t* block, size_t size, int32_t originX, int32_t originY, std::string* error);
    // A vector file of the game's (the save area's copy first, then the bundle's): its whole
    // content is a vector data block, read as above with the origin given. On success the sprite
    // is of kind 1; false when the file is missing, unreadable or damaged (`error` says which).
    bool LoadVectorFile(const char* name, int32_t originX, int32_t originY, std::string* error);
    // Drops the vector records; their gradient and bitmap textures go with them.
    void FreeVectorData();
    // A frame's bounds in pixels (zero outside the frames): the vector frame's for a vector
    // sprite, else the page entry's trimmed region or the opaque pixels of the frame's image.
    SpriteBox GetFrameBounds(int32_t frame) const;
    // The colour of one of a gradient fill's stops mixed at `ratio` (see Vector_GradientColourAt).
    static uint32_t GradientColourAt(const std::vector<struct VectorGradientStop>& stops, int32_t ratio);
    // Decodes a bitmap character's image (see VectorFill_DecodeBitmap) into a new texture, and
    // keeps its id and size in the record; an image that does not decode keeps texture id -1.
    static void DecodeVectorBitmapFill(struct VectorCharacter* bitmap, int32_t kind, int32_t width, int32_t height,
                                       const struct VectorBitmapBytes& bytes);
    // Makes a gradient fill's image (see VectorFill_GradientImage) into a new texture whose id the
    // fill keeps; -1 for a kind that has no image.
    static void BuildGradientTexture(struct VectorFillStyle* gradient);
    // Whether a point falls in a fill triangle of the shape character with `id`, placed at (x, y)
    // at that angle (degrees) and scale. Tested directly; nothing in the engine calls it.
    bool VectorHitTest(int32_t id, float x, float y, float angle, float xscale, float yscale, float px, float py) const;

    // Attaches nine-slice settings (made at the first attachment: the proxy that keeps them
    // alive), or with null detaches them.
    void SetNineSlice(CNineSliceData* nineSlice);

    // The box of the sprite drawn at that scale, relative to the instance's position and before any
    // rotation: with enabled nine-slice settings the insets keep their size and the centre
    // stretches. With the legacy collision option the right and bottom edges are inclusive.
    SpriteBox GetNineSliceBBox(float xscale, float yscale, bool legacy) const;

    // The bounding radius again and, unless the box is set by hand (mode 2), the box: the whole
    // frame for an opaque sprite or in mode 1, nothing without frames, the vector bounds for a
    // vector sprite. In mode 0 the box stays as the frames' opaque pixels last gave it.
    void UpdateBounds();
    // Mode 0 (the frames' opaque pixels), 1 (the whole frame) or 2 (set by hand); another value,
    // or the mode the sprite has, changes nothing.
    void SetBBoxMode(int32_t mode);
    // Takes the box only in mode 2.
    void SetBBox(const SpriteBox& box);

    // The frames' images kept by a sprite made at run time (none for a package sprite), and what is
    // made from them: a texture each and the page entries over those textures, which the sprite
    // owns. Dropping them frees all three.
    bool OwnsPageEntries() const { return m_ownedEntries != nullptr; }
    // Page entries the sprite does not own: a package sprite's, or shared with one by a copy.
    bool SharesPageEntries() const { return m_frames != nullptr && m_ownedEntries == nullptr; }
    void FreeBitmaps();
    void FreeTextures();
    void FreeOwnedEntries();
    // One entry over each frame's texture (the whole image), owned; nothing for shared entries.
    void CreatePageEntries();
    // The image of a frame, or null (an index outside the frames, no images, not a bitmap sprite).
    const CBitmap32* FrameBitmap(int32_t frame) const;
    // Byte masks of every frame's alpha, when the sprite is precise, transparent, has frames and
    // its page entries are its own.
    void BuildMasksFromAlpha();

    // Masks of a sprite with its own images in a chosen form: one per frame, each also holding the
    // first frame's unless `separate`; the box by `mode` (0 the pixels whose alpha passes the
    // tolerance, which also trims the frames' own page entries to their pixels, 1 the whole frame,
    // 2 the rectangle held inside the frame); the shape by `shape` (0 the pixels, 1 the box, 2 the
    // ellipse in it, 3 the diamond in it, another value nothing). `tolerance` is compared with the
    // alpha in the top byte. Nothing but freed masks for a sprite whose page entries are shared.
    void BuildCollisionMask(bool separate, int32_t mode, const SpriteBox& rectangle, int32_t shape, uint32_t tolerance);

    // Masks: the packed masks of the package become byte masks on first use.
    void UnpackMasks();
    void FreeUnpackedMasks();
    // The byte mask a frame uses (frame mod mask count), or null while no masks are ready.
    const uint8_t* MaskForFrame(int32_t frame) const;

    // Every pixel test below finds nothing for a pose out of its range: a position, scale or angle
    // that is no finite number, a place beyond 2^22 pixels, or an overlap of more than 2^24 pixels.
    // The two-mask tests: with the legacy collision option, and with pixel centres. This sprite is A.
    bool PreciseCollision(const SpritePose& a, CSprite* b, const SpritePose& pb);
    bool PreciseCollisionPixelCentres(const SpritePose& a, CSprite* b, const SpritePose& pb);
    // The test the game's rules ask for: the legacy one with the legacy collision option.
    bool MasksMeet(const SpritePose& a, CSprite* b, const SpritePose& pb, bool legacy) {
        return legacy ? PreciseCollision(a, b, pb) : PreciseCollisionPixelCentres(a, b, pb);
    }
    // Tests against shapes; the pose's x and y are whole numbers (the caller rounds them), and so
    // are the point and the line's ends.
    bool CollisionPoint(const SpritePose& pose, int32_t px, int32_t py);
    bool CollisionRectangle(const SpritePose& pose, const SpriteBox& rect);
    bool CollisionEllipse(const SpritePose& pose, const SpriteBox& rect);
    bool CollisionLine(const SpritePose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    int32_t m_maskCount = 0;
    SpriteMask* m_masks = nullptr;
    TPageEntry** m_frames = nullptr; // m_frameCount pointers into the package; a null entry is a missing frame
    const uint8_t* m_packedMasks = nullptr;
    const char* m_name = nullptr; // the sprite table owns the text
    // The sequence that animates the sprite (newer package format), or none. The sequences keep it
    // alive while the package is loaded; this floor never looks inside it.
    CSequence* m_sequence = nullptr;
    CNineSliceData* m_nineSlice = nullptr;
    // A kind-2 sprite's skeleton, owned; none when its payload gave no complete one.
    CSkeletonSprite* m_skeleton = nullptr;
    Sprite_GCProxy* m_proxy = nullptr;
    std::vector<CBitmap32*> m_bitmaps;
    std::vector<int32_t> m_textures;       // the texture id of each frame, -1 for none
    TPageEntry* m_ownedEntries = nullptr;  // the owned entries m_frames points into
    int32_t m_ownedEntryCount = 0;
    int32_t m_bboxMode = 0;
    SpriteBox m_bbox{};
    int32_t m_frameCount = 0;
    int32_t m_width = 1;
    int32_t m_height = 1;
    int32_t m_originX = 0;
    int32_t m_originY = 0;
    int32_t m_boundingRadius = 0;
    int32_t m_index = 0;
    int32_t m_packedMaskCount = 0;
    float m_playbackSpeed = 30.0f;
    int32_t m_playbackSpeedType = 0;
    int32_t m_kind = SPRITE_KIND_BITMAP;
    bool m_vector = false;
    VectorData* m_vectorData = nullptr;           // kind 1 only
    std::vector<TPageEntry*> m_vectorPages;       // the bitmap and gradient images' page entries
    bool m_precise = true;
    bool m_rotatedRectangle = false;
    bool m_masksReady = false;
    bool m_transparent = true;
    bool m_smooth = false;
    bool m_preload = true;
    bool m_masksPerFrame = true;
};

// The largest distance from the origin to a frame corner, each rounded up.
int32_t Sprite_BoundingRadius(int32_t width, int32_t height, int32_t originX, int32_t originY);
