/*
 * Fills a sprite from its SPRT entry and derives its box, radius, collision masks and page
 * entries. LoadFromChunk clears the old state, reads the fixed words, then the optional versioned
 * block, then the payload of the sprite's kind, checking ranges through EntryReader as it goes.
 * Package frames point into the package image, while CreatePageEntries makes entries the sprite
 * owns, and Clear releases the two differently. The bitmap, texture, size and frame-count members
 * must be set before UpdateBounds, CreatePageEntries and BuildMasksFromAlpha, which derive their
 * results from them.
 */
#include "assets/sprites/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/assets_hooks.h"
#include "assets/bitmap32.h"
#include "assets/skeleton/skeleton_sprite.h"
#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite_gc_proxy.h"
#include "assets/sprites/sprite_table.h"
#include "assets/sprites/vector_sprite.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "assets/skeleton/skeleton_errors.h"
#include "foundation/text/console.h"
#include "script/gc/collector.h"
#include "script/gc/script_pointers.h"
#include "script/package/game_header.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"

namespace {

// The fixed part of every SPRT entry, up to and including the frame-count word at 56.
constexpr uint32_t kEntryHeaderBytes = 60;
// In the frame-count word -1 is a marker, not a count: a version word at 60 and a kind word at 64
// follow it.
constexpr int32_t kVersionedForm = -1;
// Ten 32-bit words: four insets, the enabled flag and five tile modes, 10 * 4 = 40.
constexpr uint32_t kNineSliceBytes = 40;
// A vector payload of this version on lists the page entries of its bitmap fills.
constexpr uint32_t kVectorVersionWithFrames = 8;

// Reads the words of one entry, each checked to lie in the package first; the first damage is
// reported with the entry's index and the field's name.
class EntryReader {
public:
    EntryReader(uint32_t offset, int32_t index) : m_offset(offset), m_index(index) {}

    bool Word(uint32_t at, const char* field, uint32_t* value) {
        // The sum is taken in 64 bits, so a large entry offset cannot wrap round to a small one
        // that would pass the check. On failure the value is left unset.
        if (!Check(m_offset + static_cast<uint64_t>(at), 4, field)) return false;
        *value = Package_ReadU32(g_PackageImage.base + m_offset + at);
        return true;
    }
    bool Int(uint32_t at, const char* field, int32_t* value) {
        uint32_t word;
        if (!Word(at, field, &word)) return false;
        *value = static_cast<int32_t>(word);
        return true;
    }
    // `length` bytes at an image offset, named by `field`.
    bool Check(uint64_t offset, uint64_t length, const char* field) {
        char what[160];
        std::snprintf(what, sizeof(what), "%s of SPRT entry %d", field, m_index);
        return Package_CheckRange(offset, length, what);
    }
    // Does no check of its own: the caller must have passed the range through Check or Word first.
    const uint8_t* At(uint32_t at) const { return g_PackageImage.base + m_offset + at; }
    uint32_t Offset() const { return m_offset; }
    int32_t Index() const { return m_index; }

private:
    uint32_t m_offset;
    int32_t m_index;
};

// The block the error console gets for a skeleton sprite that could not be built; its middle line
// also becomes the runtime's last error.
void ReportSkeletonError(const char* spriteName) {
    // 77 marks and the terminating zero make the 78 bytes.
    char line[78];
    std::memset(line, '!', 77);
    line[77] = 0;
    char message[1200];
    std::snprintf(message, sizeof message, "Spine Error Detected: %s - %s\n", spriteName != nullptr ? spriteName : "",
                  SkeletonRuntime_LastError());
    ErrorConsole->Output("%s\n%s\n", line, line);
    ErrorConsole->Output("%s", message);
    ErrorConsole->Output("%s\n%s\n", line, line);
    // The message already holds a copy of the previous last error, so it can now replace that
    // error.
    SkeletonRuntime_SetLastError(message);
}

// `count` page-entry offsets at `at`: each a null frame (0) or a whole entry in the package.
bool ReadFrames(EntryReader& entry, uint32_t at, int32_t count, TPageEntry*** frames) {
    // Refused before the cast to unsigned below, which would turn -1 into 4294967295 entries.
    if (count < 0) {
        Game_ReportLoadError("Damaged game package: SPRT entry %d counts %d frames\n", entry.Index(), count);
        return false;
    }
    // Checking the list before allocating keeps the array's size bounded by the bytes the package
    // really has.
    if (!entry.Check(entry.Offset() + static_cast<uint64_t>(at), 4ull * static_cast<uint32_t>(count),
                     "the frame list"))
        return false;
    *frames = count > 0 ? new TPageEntry*[count]() : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = Package_ReadU32(entry.At(at + 4u * static_cast<uint32_t>(i)));
        if (offset == 0) continue;
        char field[64];
        std::snprintf(field, sizeof(field), "the page entry of frame %d", i);
        // A false return here leaves the array allocated and partly filled in the caller's
        // pointer, and the caller must release it.
        if (!entry.Check(offset, sizeof(TPageEntry), field)) return false;
        (*frames)[i] = reinterpret_cast<TPageEntry*>(g_PackageImage.base + offset);
    }
    return true;
}

} // namespace

// The distance from the origin to the farthest corner, rounded up. A 64 x 32 sprite with origin
// (0, 0) has corner squares 0, 4096, 1024 and 5120; the root of 5120 is about 71.55, so the radius
// is 72.
int32_t Sprite_BoundingRadius(int32_t width, int32_t height, int32_t originX, int32_t originY) {
    // A forged record's size or origin can put a corner 2^32 away: its square is taken in double
    // (no int64 holds it), and the radius stops at the largest int.
    const double ox = originX, oy = originY, w = width, h = height;
    const double squares[4] = {ox * ox + oy * oy, (w - ox) * (w - ox) + oy * oy, ox * ox + (h - oy) * (h - oy),
                                (w - ox) * (w - ox) + (h - oy) * (h - oy)};
    float radius = 0.0f;
    for (double d : squares) radius = std::max(radius, std::ceil(std::sqrt(static_cast<float>(d))));
    // INT32_MAX has no exact float, so the test is against 2^31, the first float that no longer
    // fits an int32.
    return radius >= 2147483648.0f ? INT32_MAX : static_cast<int32_t>(radius);
}

CSprite::CSprite() = default;

void CSprite::UpdateBounds() {
    m_boundingRadius = Sprite_BoundingRadius(m_width, m_height, m_originX, m_originY);
    // Mode 2 keeps the box as it was set; only the radius above follows a new size or origin.
    if (m_bboxMode == 2) return;
    // The whole frame, as inclusive edges: a width of 32 gives right = 31. In mode 0 a bitmap
    // sprite that has frames and bitmaps gets this replaced by the union of opaque bounds below.
    if (!m_transparent || m_bboxMode == 1)
        m_bbox = SpriteBox{0.0f, 0.0f, static_cast<float>(m_width - 1), static_cast<float>(m_height - 1)};
    if (m_frameCount == 0) m_bbox = SpriteBox{};
    // A vector sprite takes its timeline's bounds in modes 0 and 1 alike, which also overrides the
    // empty box given for a frame count of 0.
    if (m_kind == SPRITE_KIND_VECTOR) {
        if (m_vectorData != nullptr) {
            const VectorBounds& b = m_vectorData->timeline.bounds;
            m_bbox = SpriteBox{std::trunc(b.left), std::trunc(b.top), std::trunc(b.right), std::trunc(b.bottom)};
        }
        return;
    }
    // The vector bounds come with the vector sprites; a package sprite's box from opaque pixels
    // stays as it was read.
    if (m_kind != SPRITE_KIND_BITMAP || m_bboxMode != 0 || m_frameCount == 0 || m_bitmaps.empty()) return;
    // Starts inside out, so the first frame's bounds replace it. In a 32 x 32 sprite, frames
    // spanning 4 to 10 and 8 to 20 take left from 31 to 4 and right from 0 to 10 to 20.
    BitmapBounds box{static_cast<float>(m_width - 1), static_cast<float>(m_height - 1), 0.0f, 0.0f};
    for (const CBitmap32* bitmap : m_bitmaps) {
        if (bitmap == nullptr) continue;
        const BitmapBounds frame = bitmap->GetOpaqueBounds();
        box.left = std::min(box.left, frame.left);
        box.top = std::min(box.top, frame.top);
        box.right = std::max(box.right, frame.right);
        box.bottom = std::max(box.bottom, frame.bottom);
    }
    m_bbox = SpriteBox{box.left, box.top, box.right, box.bottom};
}

void CSprite::FreeBitmaps() {
    for (CBitmap32* bitmap : m_bitmaps) delete bitmap;
    m_bitmaps.clear();
}

// A negative id stands for a frame without a texture, as in CreatePageEntries, and is skipped.
void CSprite::FreeTextures() {
    for (int32_t id : m_textures)
        if (id >= 0) Texture_Free(id);
    m_textures.clear();
}

void CSprite::FreeOwnedEntries() {
    if (m_ownedEntries == nullptr) return;
    // Handles scripts were given to these entries no longer name anything.
    for (int32_t i = 0; i < m_ownedEntryCount; ++i) ScriptRecords_Remove(&m_ownedEntries[i]);
    // The frame pointers lead into the owned entries, so both arrays go together. A sprite without
    // owned entries returned above, and its frame array is left for Clear.
    delete[] m_frames;
    m_frames = nullptr;
    delete[] m_ownedEntries;
    m_ownedEntries = nullptr;
    m_ownedEntryCount = 0;
}

void CSprite::CreatePageEntries() {
    if (SharesPageEntries()) return;
    FreeOwnedEntries();
    const size_t count = m_bitmaps.size();
    if (count == 0) return;
    // The parentheses zero each entry, so the fields not set below, such as positions on the page,
    // start at 0.
    m_ownedEntries = new TPageEntry[count]();
    m_ownedEntryCount = static_cast<int32_t>(count);
    m_frames = new TPageEntry*[count]();
    for (size_t i = 0; i < count; ++i) {
        TPageEntry& entry = m_ownedEntries[i];
        const CBitmap32* bitmap = m_bitmaps[i];
        const auto width = static_cast<int16_t>(bitmap != nullptr ? bitmap->GetWidth() : 0);
        const auto height = static_cast<int16_t>(bitmap != nullptr ? bitmap->GetHeight() : 0);
        // Each bitmap is a texture page of its own, so the source, target and frame sizes are all
        // the full bitmap size. A null bitmap still gets an entry, of size 0, which keeps frame
        // numbers in step with m_bitmaps.
        entry.sourceWidth = entry.targetWidth = entry.frameWidth = width;
        entry.sourceHeight = entry.targetHeight = entry.frameHeight = height;
        entry.texture = static_cast<int16_t>(i < m_textures.size() ? m_textures[i] : -1);
        m_frames[i] = &entry;
    }
}

// The frame count and the bitmap list are tested separately because a sprite read from the package
// has frames but no bitmaps. The bitmap returned still belongs to the sprite.
const CBitmap32* CSprite::FrameBitmap(int32_t frame) const {
    if (m_kind != SPRITE_KIND_BITMAP || frame < 0 || frame >= m_frameCount ||
        static_cast<size_t>(frame) >= m_bitmaps.size() || m_bitmaps[frame] == nullptr || !m_bitmaps[frame]->IsValid())
        return nullptr;
    return m_bitmaps[frame];
}

void CSprite::BuildMasksFromAlpha() {
    // Old masks go before the tests, so a sprite that no longer qualifies is not left with stale
    // ones.
    FreeUnpackedMasks();
    if (!m_precise || !m_transparent || m_frameCount == 0 || m_kind != SPRITE_KIND_BITMAP || SharesPageEntries())
        return;
    const int64_t size = static_cast<int64_t>(m_width) * m_height;
    if (size <= 0 || m_bitmaps.empty()) return;
    const int32_t count = static_cast<int32_t>(m_bitmaps.size());
    m_masks = new SpriteMask[count];
    for (int32_t i = 0; i < count; ++i) {
        SpriteMask& mask = m_masks[i];
        mask.size = static_cast<int32_t>(size);
        mask.bytes = new uint8_t[size]();
        const CBitmap32* bitmap = m_bitmaps[i];
        if (bitmap == nullptr) continue;
        // Only the part shared by the sprite and the bitmap is scanned. Mask rows are m_width
        // bytes long whatever the bitmap's width, and pixels outside the bitmap stay 0.
        const int32_t w = std::min(m_width, bitmap->GetWidth()), h = std::min(m_height, bitmap->GetHeight());
        // One byte per pixel, 1 where the top (alpha) byte is not zero: 0x01000000 counts as
        // solid, 0x00FFFFFF does not.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) mask.bytes[static_cast<int64_t>(y) * m_width + x] = bitmap->Pixel(x, y) > 0x00FFFFFFu;
    }
    m_maskCount = count;
    m_masksPerFrame = true;
    m_masksReady = true;
}

void CSprite::SetBBoxMode(int32_t mode) {
    // An unknown or unchanged mode does nothing. Switching to mode 2 keeps the current box as the
    // starting point, since UpdateBounds leaves it alone there.
    if (mode < 0 || mode > 2 || mode == m_bboxMode) return;
    m_bboxMode = mode;
    UpdateBounds();
}

void CSprite::SetBBox(const SpriteBox& box) {
    // In the other modes the box is derived, so one given from outside is ignored.
    if (m_bboxMode == 2) m_bbox = box;
}

CSprite::~CSprite() { Clear(); }

void CSprite::Clear() {
    FreeVectorData();
    delete m_skeleton;
    m_skeleton = nullptr;
    // Drops only the pointers; the entries themselves lie in the package image.
    m_vectorPages.clear();
    if (m_proxy != nullptr) {
        m_proxy->Detach();
        m_proxy = nullptr;
    }
    m_nineSlice = nullptr;
    m_sequence = nullptr;
    Sprite_NoteChanged();
    FreeBitmaps();
    FreeTextures();
    FreeOwnedEntries();
    // Frees the pointer array of a sprite whose frames lie in the package. For owned entries
    // FreeOwnedEntries has already set it to null, and deleting null does nothing.
    delete[] m_frames;
    m_frames = nullptr;
    m_frameCount = 0;
    m_bbox = SpriteBox{};
    m_width = 1;
    m_height = 1;
    m_originX = 0;
    m_originY = 0;
    m_transparent = true;
    m_smooth = false;
    m_preload = true;
    m_bboxMode = 0;
    m_precise = true;
    FreeUnpackedMasks();
    // Forgotten, not freed: after LoadFromChunk the name points into the package.
    m_name = nullptr;
    m_index = 0;
    m_kind = SPRITE_KIND_BITMAP;
    m_vector = false;
}

void CSprite::SetNineSlice(CNineSliceData* nineSlice) {
    if (nineSlice != nullptr) {
        // The proxy stands for the sprite towards the collector and is made only when there are
        // settings to hold.
        if (m_proxy == nullptr) m_proxy = new Sprite_GCProxy(this);
        m_nineSlice = nineSlice;
        // Tells the collector that the proxy now refers to the settings; a bare pointer in the
        // sprite would not keep them alive.
        GC_WriteBarrier(m_proxy, nineSlice);
        return;
    }
    // Detaching ends the sprite's hold on the settings, but a script that still refers to them
    // keeps them.
    if (m_proxy != nullptr) {
        m_proxy->Detach();
        m_proxy = nullptr;
    }
    m_nineSlice = nullptr;
}

bool CSprite::LoadFromChunk(const uint8_t* body, uint32_t length, uint32_t offset, int32_t index) {
    // Also releases what an earlier load left, including one that returned false halfway and kept
    // its partial state.
    Clear();
    EntryReader entry(offset, index);
    if (!entry.Check(offset, kEntryHeaderBytes, "the record")) return false;
    // Reads without a check, so it is only for offsets inside the 60 header bytes checked above.
    auto word = [&](uint32_t at) { return static_cast<int32_t>(Package_ReadU32(entry.At(at))); };
    // The name stays in the package until the table copies it.
    char what[64];
    std::snprintf(what, sizeof(what), "the name of SPRT entry %d", index);
    if (!Package_CheckText(Package_ReadU32(entry.At(0)), what, &m_name)) return false;
    m_width = word(4);
    m_height = word(8);
    // The entry stores the box as left, right, bottom, top.
    m_bbox.left = static_cast<float>(word(12));
    m_bbox.right = static_cast<float>(word(16));
    m_bbox.bottom = static_cast<float>(word(20));
    m_bbox.top = static_cast<float>(word(24));
    m_transparent = word(28) != 0;
    m_smooth = word(32) != 0;
    m_preload = word(36) != 0;
    m_bboxMode = word(40);
    const int32_t collisionKind = word(44);
    // Kind 1 tests single pixels, kind 2 a rotated rectangle; any other value sets neither flag.
    m_precise = collisionKind == 1;
    m_rotatedRectangle = collisionKind == 2;
    m_originX = word(48);
    m_originY = word(52);
    m_frameCount = word(56);

    const bool newer = g_GameHeader.newerFormat;
    uint32_t at = kEntryHeaderBytes;
    bool countWordFollows = false;
    // From here `at` follows the layout. After the version and kind the payload starts at 68; the
    // newer format adds two speed words (76), version 2 a sequence offset (80) and version 3 a
    // nine-slice offset (84).
    if (m_frameCount == kVersionedForm) {
        int32_t version;
        if (!entry.Int(60, "the version", &version) || !entry.Int(64, "the kind", &m_kind)) return false;
        at = 68;
        if (newer) {
            uint32_t speed;
            if (!entry.Word(68, "the playback speed", &speed) ||
                !entry.Int(72, "the playback speed type", &m_playbackSpeedType))
                return false;
            // The word read above only proves the range; the same four bytes are taken here as a
            // float.
            m_playbackSpeed = Package_ReadF32(entry.At(68));
            at = 76;
            if (version >= 2) {
                uint32_t sequenceOffset;
                if (!entry.Word(76, "the sequence offset", &sequenceOffset)) return false;
                at = 80;
                // The sequences read the block: this floor stands below them.
                const SpriteSequenceReader readSequence = AssetsHooks_Get().readSpriteSequence;
                if (sequenceOffset != 0 && readSequence != nullptr &&
                    !readSequence(this, body, length, sequenceOffset, index))
                    return false;
            }
            if (version >= 3) {
                uint32_t nineSliceOffset;
                if (!entry.Word(80, "the nine-slice offset", &nineSliceOffset)) return false;
                at = 84;
                if (nineSliceOffset != 0) {
                    if (!entry.Check(nineSliceOffset, kNineSliceBytes, "the nine-slice block")) return false;
                    const uint8_t* block = g_PackageImage.base + nineSliceOffset;
                    auto* nineSlice = new CNineSliceData();
                    nineSlice->m_left = static_cast<int32_t>(Package_ReadU32(block));
                    nineSlice->m_top = static_cast<int32_t>(Package_ReadU32(block + 4));
                    nineSlice->m_right = static_cast<int32_t>(Package_ReadU32(block + 8));
                    nineSlice->m_bottom = static_cast<int32_t>(Package_ReadU32(block + 12));
                    nineSlice->m_enabled = Package_ReadU32(block + 16) != 0;
                    for (int i = 0; i < 5; ++i)
                        nineSlice->m_tileModes[i] = static_cast<int32_t>(Package_ReadU32(block + 20 + 4 * i));
                    nineSlice->m_meshDirty = true;
                    // Goes through SetNineSlice so that the proxy and the write barrier are in
                    // place; assigning the member directly would leave the collector unaware of
                    // the sprite's hold.
                    SetNineSlice(nineSlice);
                }
            }
            countWordFollows = true;
        } else {
            m_frameCount = 0;
        }
    } else {
        m_kind = SPRITE_KIND_BITMAP;
        // In the newer format a count of 0 here means that the real count is in the next word.
        countWordFollows = newer && m_frameCount == 0;
    }

    switch (m_kind) {
    case SPRITE_KIND_BITMAP: {
        if (countWordFollows) {
            if (!entry.Int(at, "the frame count", &m_frameCount)) return false;
            at += 4;
        }
        if (!ReadFrames(entry, at, m_frameCount, &m_frames)) return false;
        // ReadFrames has refused a negative count, so the cast cannot wrap.
        at += 4u * static_cast<uint32_t>(m_frameCount);
        int32_t maskCount;
        if (!entry.Int(at, "the mask count", &maskCount)) return false;
        at += 4;
        if (maskCount > 0) {
            // A negative size would become a huge unsigned number in the byte count below.
            if (m_width < 0 || m_height < 0) {
                Game_ReportLoadError("Damaged game package: SPRT entry %d has masks for frames of %d x %d pixels\n",
                                     index, m_width, m_height);
                return false;
            }
            // One bit per pixel, each row padded to whole bytes: 10 x 4 pixels take (10 + 7) / 8 =
            // 2 bytes a row and 8 a mask, so three masks take 24.
            const uint64_t maskBytes = static_cast<uint64_t>(m_height) * ((static_cast<uint64_t>(m_width) + 7) / 8);
            if (!entry.Check(offset + static_cast<uint64_t>(at), maskBytes * static_cast<uint32_t>(maskCount),
                             "the packed masks"))
                return false;
            m_masksPerFrame = maskCount == m_frameCount;
            // The masks are used where they lie, so the package image must outlive the sprite's
            // use of them.
            m_packedMasks = entry.At(at);
            m_packedMaskCount = maskCount;
        } else {
            m_packedMasks = nullptr;
            m_packedMaskCount = 0;
        }
        // Only the radius is computed; UpdateBounds could replace the box just read from the
        // entry.
        m_boundingRadius = Sprite_BoundingRadius(m_width, m_height, m_originX, m_originY);
        break;
    }
    case SPRITE_KIND_VECTOR: {
        // From version 8 the bitmap and gradient images lie on texture pages: their entries come
        // first. They are not the sprite's frames, which the timeline gives.
        m_vector = true;
        m_frameCount = 0;
        uint32_t version;
        if (!entry.Word(at, "the vector data version", &version)) return false;
        at += 4;
        if (version >= kVectorVersionWithFrames) {
            int32_t count;
            TPageEntry** pages = nullptr;
            if (!entry.Int(at, "the vector page entry count", &count)) return false;
            const bool pagesRead = ReadFrames(entry, at + 4, count, &pages);
            // The entry pointers are copied, so the temporary array is deleted whether or not the
            // read succeeded.
            if (pagesRead) m_vectorPages.assign(pages, pages + count);
            delete[] pages;
            if (!pagesRead) return false;
            at += 4 + 4u * static_cast<uint32_t>(count);
        }
        // The block runs at most to the end of the chunk the entry lies in.
        const uint8_t* block = entry.At(at);
        const uint8_t* end = body + length;
        if (block < body || block > end) {
            Game_ReportLoadError("Damaged game package: SPRT entry %d: its vector data lies outside the chunk\n", index);
            return false;
        }
        std::string error;
        if (!ReadVectorData(block, static_cast<size_t>(end - block), m_originX, m_originY, &error)) {
            Game_ReportLoadError("Damaged game package: SPRT entry %d: the vector data: %s\n", index, error.c_str());
            return false;
        }
        break;
    }
    case SPRITE_KIND_SKELETON: {
        // A damaged or failing payload is the game's fault, not the package's: the sprite stays,
        // without a skeleton, and the reason is reported.
        m_frameCount = kSkeletonFrameCount;
        const uint64_t start = static_cast<uint64_t>(offset) + at;
        // A start at or past the end of the image gives 0, and LoadPayload then gets a null
        // payload with no bytes.
        const size_t available = start < g_PackageImage.size ? static_cast<size_t>(g_PackageImage.size - start) : 0;
        m_skeleton = new CSkeletonSprite();
        if (!m_skeleton->LoadPayload(available > 0 ? entry.At(at) : nullptr, available)) {
            // An incomplete record is dropped, so after loading a non-null m_skeleton means a
            // complete one.
            delete m_skeleton;
            m_skeleton = nullptr;
            ReportSkeletonError(m_name);
        }
        break;
    }
    default:
        // A kind this engine does not know has no payload it could read, and no frames.
        m_frameCount = 0;
        break;
    }
    return true;
}
