/*
 * Builds and edits sprites while the program runs, from encoded images, raw pixels, files, bitmaps
 * or other sprites. Image data is turned into a loader, and Sprite_LoadStrip cuts the loader's
 * image into frames. The frames in m_bitmaps are the source for the rest: textures are made from
 * them first, then page entries, bounds and masks. Functions that replace the content clear the
 * sprite first and write its settings afterwards, holding name and index aside meanwhile.
 * Sprite_LoadStrip and Sprite_ReadBackFrames stop at the images, so their caller has to run the
 * refresh.
 */
#include "draw/sprites/runtime_sprite.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "assets/bitmap32.h"
#include "assets/bitmap_loader.h"
#include "assets/png_reader.h"
#include "assets/skeleton/skeleton_sprite.h"
#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "assets/tbitmap.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "graphics/device/device_textures.h"
#include "graphics/images/image_readers.h"
#include "graphics/textures/texture_create.h"
#include "script/errors/runtime_error.h"

namespace {

// The widest or tallest image a file may give; its pixels are refused before they are made.
constexpr int32_t kLargestImageSide = 16384;

// The name and index live in the table: a load that clears the sprite must not lose them.
class KeepNameAndIndex {
public:
    // Has to be constructed before Clear. Only the pointer to the name is saved, so the text
    // itself must outlive the guard.
    explicit KeepNameAndIndex(CSprite* sprite) : m_sprite(sprite), m_name(sprite->m_name), m_index(sprite->m_index) {}
    // Restoring here covers every way out of the function, the early returns of a failed load
    // included.
    ~KeepNameAndIndex() {
        m_sprite->m_name = m_name;
        m_sprite->m_index = m_index;
    }
    // A copy would write the saved values back a second time, at a moment nobody chose.
    KeepNameAndIndex(const KeepNameAndIndex&) = delete;
    KeepNameAndIndex& operator=(const KeepNameAndIndex&) = delete;

private:
    CSprite* m_sprite;
    const char* m_name;
    int32_t m_index;
};

// Lets unique_ptr own blocks of the memory manager, which plain delete must not free.
struct FreeBlock {
    void operator()(void* block) const { MemoryManager_Free(block); }
};

// The caller owns the result and has to test IsValid before using it.
CBitmap32* Convert(IBitmap* image, bool removeBack, bool smooth, bool masked) {
    return CBitmap32::FromTBitmapEx(image, removeBack, smooth, masked);
}

// The size is compared first, so data shorter than the signature is a mismatch and memcmp never
// reads past its end.
bool StartsWith(const uint8_t* data, uint32_t size, const char* bytes, uint32_t count) {
    return size >= count && std::memcmp(data, bytes, count) == 0;
}

} // namespace

// The old textures go first, even for a sprite that shares its page entries; such a sprite then
// gets none of its own.
void Sprite_CreateTextures(CSprite* sprite) {
    sprite->FreeTextures();
    if (sprite->SharesPageEntries()) return;
    // Kept index for index with m_bitmaps; -1 marks a frame whose texture could not be made.
    sprite->m_textures.assign(sprite->m_bitmaps.size(), -1);
    for (size_t i = 0; i < sprite->m_bitmaps.size(); ++i) {
        const int32_t id = Texture_CreateFromBitmap32(sprite->m_bitmaps[i]);
        sprite->m_textures[i] = id;
        if (id >= 0 && sprite->m_preload) Texture_Preload(id);
    }
}

void Sprite_Refresh(CSprite* sprite) {
    Sprite_CreateTextures(sprite);
    sprite->CreatePageEntries();
    sprite->UpdateBounds();
    sprite->BuildMasksFromAlpha();
}

bool Sprite_LoadStrip(CSprite* sprite, IBitmapLoader* loader, bool removeBack, bool smooth, int32_t frames,
                      bool masked) {
    // The image is taken over from the loader and freed on return. A null loader gives no image
    // and ends in the same failure as an empty one.
    std::unique_ptr<TBitmap> image(loader != nullptr ? loader->TakeBitmap(0) : nullptr);
    KeepNameAndIndex keep(sprite);
    // The clear comes before the image is checked, so a failed load still loses the earlier
    // frames.
    sprite->Clear();
    sprite->m_transparent = removeBack;
    sprite->m_smooth = smooth;
    if (image == nullptr || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
        OutputConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    // A count above the columns would make frames 0 pixels wide, and a script could ask for
    // millions of them: the count stops at the width.
    const int32_t count = std::clamp(frames, 1, image->GetWidth());
    // Whole division: an image 100 wide in 3 frames gives frames of 33, and the last column is
    // dropped.
    const int32_t width = image->GetWidth() / count, height = image->GetHeight();
    // With `masked` the background switches play no part in the conversion, though the sprite
    // still records them.
    std::unique_ptr<CBitmap32> converted(masked ? CBitmap32::FromTBitmapMasked(image.get(), false, false)
                                                : CBitmap32::FromTBitmap(image.get(), removeBack, smooth));
    if (!converted->IsValid()) {
        OutputConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    sprite->m_width = width;
    sprite->m_height = height;
    sprite->m_frameCount = count;
    // One frame is the whole image: it is kept as it is, not copied again.
    if (count == 1) {
        // Ownership passes to the sprite; without the release the image would be freed on return.
        sprite->m_bitmaps.push_back(converted.release());
        return true;
    }
    // Frame i starts at column i * width: 96 columns in 4 frames puts frame 2 at column 48. The
    // converted strip itself is freed on return.
    sprite->m_bitmaps.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        sprite->m_bitmaps.push_back(CBitmap32::FromSubRect(converted.get(), i * width, 0, width, height));
    return true;
}

namespace {

bool LoadFromLoader(CSprite* sprite, BitmapLoader* loader, const SpriteImageOptions& options) {
    const bool loaded =
        Sprite_LoadStrip(sprite, loader, options.removeBack, options.smooth, options.frames, options.masked);
    // These follow the load because Sprite_LoadStrip clears the sprite. m_preload must also be set
    // before the refresh, which reads it when making textures.
    sprite->m_bboxMode = 0;
    sprite->m_preload = true;
    sprite->m_precise = options.precise;
    sprite->m_originX = options.originX;
    sprite->m_originY = options.originY;
    // Runs after a failed load too, so that the derived data matches a sprite without frames.
    Sprite_Refresh(sprite);
    return loaded;
}

// A PNG decoded straight into the block the sprite's bitmap then takes over, without a copy
// between them.
bool LoadPNG(CSprite* sprite, const uint8_t* data, uint32_t size, const SpriteImageOptions& options) {
    PNGReadState png;
    png.data = data;
    png.size = size;
    png.largestSide = kLargestImageSide;
    size_t bytes = 0;
    // The first pass reads just the header, to learn the size the block needs.
    uint8_t* block = ReadPNGHeader(&png) ? Dib_CreateBlock(png.width, png.height, 32, &bytes) : nullptr;
    PNGReadState_Free(&png);
    // The second pass has to start from a fresh state at the first byte, as the header has already
    // been consumed.
    png = PNGReadState{};
    png.data = data;
    png.size = size;
    png.largestSide = kLargestImageSide;
    // The pixels begin after the header that stands at the front of the block.
    if (block != nullptr) png.pixels = reinterpret_cast<uint32_t*>(block + kDibHeaderBytes);
    // Without a block the read fails again and says so.
    const bool decoded = ReadPNG(&png) && block != nullptr;
    PNGReadState_Free(&png);
    // Until AdoptBlock the block belongs to this function, so it is freed here. The sprite has not
    // been touched yet.
    if (!decoded) {
        MemoryManager_Free(block);
        return false;
    }
    BitmapLoader loader;
    loader.AdoptBlock(block, bytes);
    return LoadFromLoader(sprite, &loader, options);
}

} // namespace

bool Sprite_LoadFromPixels(CSprite* sprite, const uint32_t* pixels, int32_t width, int32_t height,
                           const SpriteImageOptions& options) {
    // The loader has to live until the frames are cut, so it is held here and only lent to the
    // call.
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_CreateFromPixels(pixels, width, height));
    return LoadFromLoader(sprite, loader.get(), options);
}

bool Sprite_LoadFromImageData(CSprite* sprite, const uint8_t* data, uint32_t size, const SpriteImageOptions& options) {
    if (data == nullptr) return false;
    int32_t width = 0, height = 0;
    if (StartsWith(data, size, "\xFF\xD8\xFF", 3) || StartsWith(data, size, "GIF8", 4)) {
        // One of the two signatures has matched, so the first byte is enough to tell them apart.
        const bool jpeg = data[0] == 0xFF;
        std::unique_ptr<uint32_t, FreeBlock> pixels(jpeg ? ReadJPEG(data, size, &width, &height)
                                                         : ReadGIF(data, size, &width, &height));
        // Pixels that did not decode stop here, before the sprite is cleared, so it keeps its old
        // content.
        return pixels != nullptr && Sprite_LoadFromPixels(sprite, pixels.get(), width, height, options);
    }
    if (StartsWith(data, size, "\x89PNG", 4)) return LoadPNG(sprite, data, size, options);
    return false;
}

namespace {

// A ".json" file (any case) with its ".atlas" beside it: the sprite becomes a skeleton sprite.
bool LoadSkeletonFile(CSprite* sprite, const char* name) {
    const size_t length = std::strlen(name);
    // The length test keeps name + length - 5 from pointing before the start of a short name.
    if (length < 5 || strcasecmp(name + length - 5, ".json") != 0) return false;
    // Loaded in full before the sprite is cleared: on failure the sprite is unchanged and the
    // caller goes on to try the file as an image.
    auto skeleton = std::make_unique<CSkeletonSprite>();
    if (!skeleton->LoadFromPath(name) || !skeleton->IsComplete()) return false;
    KeepNameAndIndex keep(sprite);
    sprite->Clear();
    sprite->m_skeleton = skeleton.release();
    sprite->m_kind = SPRITE_KIND_SKELETON;
    // Not a number of stored images, so code that walks m_frameCount has to check the kind first,
    // as Sprite_ReadBackFrames does.
    sprite->m_frameCount = 0x7FFFFFFF;
    return true;
}

} // namespace

bool Sprite_LoadFromFile(CSprite* sprite, const char* name, const SpriteImageOptions& options) {
    if (LoadSkeletonFile(sprite, name)) return true;
    int32_t size = 0;
    // A save file that exists but cannot be read also falls through to the bundle.
    uint8_t* bytes = SaveFileExists(name) ? LoadSaveAreaFile(name, &size) : nullptr;
    if (bytes == nullptr) bytes = LoadBundleFile(name, &size);
    if (bytes == nullptr) return false;
    std::unique_ptr<uint8_t, FreeBlock> file(bytes);
    // A negative size would turn into a huge unsigned one (-1 into 4294967295), so it is raised to
    // 0, which matches no signature.
    return Sprite_LoadFromImageData(sprite, bytes, static_cast<uint32_t>(std::max(size, 0)), options);
}

void Sprite_CreateFromBitmap(CSprite* sprite, IBitmap* image, bool precise, bool transparent, bool smooth,
                             bool preload, int32_t originX, int32_t originY, bool masked) {
    KeepNameAndIndex keep(sprite);
    sprite->Clear();
    CBitmap32* frame = Convert(image, transparent, smooth, masked);
    if (frame->IsValid()) {
        sprite->m_width = frame->GetWidth();
        sprite->m_height = frame->GetHeight();
        sprite->m_bitmaps.push_back(frame);
        sprite->m_frameCount = 1;
    } else {
        // An invalid image never reaches the sprite, so it is freed here; the sprite goes on
        // without frames but with its new settings.
        delete frame;
    }
    sprite->m_precise = precise;
    sprite->m_transparent = transparent;
    sprite->m_smooth = smooth;
    sprite->m_preload = preload;
    sprite->m_bboxMode = 0;
    sprite->m_originX = originX;
    sprite->m_originY = originY;
    Sprite_Refresh(sprite);
}

void Sprite_AddFrameFromBitmap(CSprite* sprite, IBitmap* image, bool removeBack, bool smooth, bool masked) {
    std::unique_ptr<CBitmap32> frame(Convert(image, removeBack, smooth, masked));
    // Checked before anything is written, so an unusable image leaves the sprite as it was.
    if (!frame->IsValid()) return;
    if (sprite->m_frameCount == 0) {
        sprite->m_width = frame->GetWidth();
        sprite->m_height = frame->GetHeight();
    }
    // Frames share one size: a 32 x 32 image added to a 64 x 64 sprite is scaled up to 64 x 64.
    frame->Resize(sprite->m_width, sprite->m_height);
    sprite->m_bitmaps.push_back(frame.release());
    sprite->m_frameCount = static_cast<int32_t>(sprite->m_bitmaps.size());
    sprite->FreeOwnedEntries();
    Sprite_Refresh(sprite);
}

void Sprite_CopyFrom(CSprite* sprite, const CSprite* source) {
    // Copying a sprite onto itself would clear the source before it is read.
    if (source->m_kind != SPRITE_KIND_BITMAP || sprite == source) return;
    KeepNameAndIndex keep(sprite);
    sprite->Clear();
    sprite->m_width = source->m_width;
    sprite->m_height = source->m_height;
    sprite->m_bbox = source->m_bbox;
    sprite->m_transparent = source->m_transparent;
    sprite->m_smooth = source->m_smooth;
    sprite->m_preload = source->m_preload;
    sprite->m_bboxMode = source->m_bboxMode;
    sprite->m_precise = source->m_precise;
    sprite->m_originX = source->m_originX;
    sprite->m_originY = source->m_originY;
    sprite->m_frameCount = source->m_frameCount;
    sprite->m_boundingRadius = source->m_boundingRadius;
    if (source->SharesPageEntries() && source->m_frameCount > 0) {
        // The array is new but its pointers are the source's, so both sprites refer to the same
        // entries.
        sprite->m_frames = new TPageEntry*[source->m_frameCount];
        std::copy(source->m_frames, source->m_frames + source->m_frameCount, sprite->m_frames);
    }
    for (const CBitmap32* bitmap : source->m_bitmaps) sprite->m_bitmaps.push_back(CBitmap32::FromCopy(bitmap));
    // The refresh is done in parts here, without UpdateBounds, because the box and radius were
    // copied from the source.
    Sprite_CreateTextures(sprite);
    sprite->CreatePageEntries();
    sprite->BuildMasksFromAlpha();
    if (source->m_nineSlice != nullptr) {
        // Only the settings are carried over, into an object of the sprite's own, so later changes
        // to one do not reach the other.
        auto* nineSlice = new CNineSliceData();
        const CNineSliceData& from = *source->m_nineSlice;
        nineSlice->m_left = from.m_left;
        nineSlice->m_top = from.m_top;
        nineSlice->m_right = from.m_right;
        nineSlice->m_bottom = from.m_bottom;
        nineSlice->m_enabled = from.m_enabled;
        std::copy(std::begin(from.m_tileModes), std::end(from.m_tileModes), nineSlice->m_tileModes);
        sprite->SetNineSlice(nineSlice);
    }
}

bool Sprite_ReadBackFrames(CSprite* sprite) {
    if (sprite->m_kind != SPRITE_KIND_BITMAP || sprite->m_frames == nullptr || sprite->m_frameCount <= 0) return false;
    // Frames gather here and the sprite is changed only once all are read, so a failure halfway
    // leaves it intact.
    std::vector<CBitmap32*> frames;
    // Passes the result through, and on failure frees the frames gathered so far.
    auto give = [&frames](bool ok) {
        if (!ok)
            for (CBitmap32* frame : frames) delete frame;
        return ok;
    };
    for (int32_t i = 0; i < sprite->m_frameCount; ++i) {
        const TPageEntry* entry = sprite->m_frames[i];
        if (entry == nullptr || entry->sourceWidth <= 0 || entry->sourceHeight <= 0) return give(false);
        std::unique_ptr<uint32_t, FreeBlock> read(GR_Texture_ReadPixels(
            Texture_GetDevice(entry->texture), entry->sourceX, entry->sourceY, entry->sourceWidth, entry->sourceHeight));
        if (read == nullptr) return give(false);
        // A page made at a smaller scale holds the frame shrunk by a whole factor.
        const int32_t scale = std::max(1, entry->targetWidth / entry->sourceWidth);
        // With targetWidth 64 and sourceWidth 32 the scale is 2: a frame 100 wide becomes 50, and
        // a targetX of 10 becomes 5.
        const int32_t width = std::max(1, entry->frameWidth / scale), height = std::max(1, entry->frameHeight / scale);
        // Starts fully transparent, because the page rectangle may cover only part of the frame.
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0u);
        const int32_t left = entry->targetX / scale, top = entry->targetY / scale;
        for (int32_t y = 0; y < entry->sourceHeight; ++y)
            for (int32_t x = 0; x < entry->sourceWidth; ++x) {
                const int32_t px = left + x, py = top + y;
                // Pixels that fall outside the frame are dropped, as they would be written outside
                // the buffer.
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                pixels[static_cast<size_t>(py) * width + px] = read.get()[static_cast<size_t>(y) * entry->sourceWidth + x];
            }
        std::unique_ptr<BitmapLoader> loader(BitmapLoader_CreateFromPixels(pixels.data(), width, height));
        std::unique_ptr<TBitmap> image(loader->CreateBitmap(0));
        frames.push_back(CBitmap32::FromTBitmapMasked(image.get(), false, false));
    }
    // Replaces the images alone; textures and page entries stay as they are. The vector's pointers
    // now belong to the sprite, and give(true) frees none of them.
    sprite->FreeBitmaps();
    sprite->m_bitmaps = frames;
    return give(true);
}

void Sprite_Merge(CSprite* sprite, const CSprite* source) {
    if (sprite->m_frameCount == 0) {
        sprite->m_width = source->m_width;
        sprite->m_height = source->m_height;
    }
    if (sprite->m_bitmaps.empty()) {
        ReportRuntimeError("sprite_merge() requires the destination sprite to have been duplicated");
        return;
    }
    if (source->m_bitmaps.empty()) {
        ReportRuntimeError("sprite_merge() requires the source sprite to have been duplicated");
        return;
    }
    // The source may be the sprite itself: its images are copied before any is added.
    std::vector<CBitmap32*> added;
    for (const CBitmap32* bitmap : source->m_bitmaps) {
        CBitmap32* copy = CBitmap32::FromCopy(bitmap);
        // The copy is scaled, not the source's image, which keeps its size.
        copy->Resize(sprite->m_width, sprite->m_height);
        added.push_back(copy);
    }
    // The new frames follow the old ones: 3 frames merged with 2 make 5, the source's at 3 and 4.
    sprite->m_bitmaps.insert(sprite->m_bitmaps.end(), added.begin(), added.end());
    sprite->m_frameCount = static_cast<int32_t>(sprite->m_bitmaps.size());
    Sprite_Refresh(sprite);
}

void Sprite_SetAlphaFromSprite(CSprite* sprite, const CSprite* source) {
    if (source->m_frameCount <= 0) return;
    if (!sprite->OwnsPageEntries()) {
        ReportRuntimeError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    // The test for images also keeps the modulo below from dividing by zero.
    if (!source->OwnsPageEntries() || source->m_bitmaps.empty()) {
        ReportRuntimeError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    const size_t count = source->m_bitmaps.size();
    // A shorter source repeats: with 2 source frames, frames 0, 1 and 2 take their alpha from 0, 1
    // and 0.
    for (size_t i = 0; i < sprite->m_bitmaps.size(); ++i)
        if (sprite->m_bitmaps[i] != nullptr) sprite->m_bitmaps[i]->SetAlphaFromLuminance(source->m_bitmaps[i % count]);
    // The textures still hold the old alpha, so they are made again, and the page entries after
    // them.
    Sprite_CreateTextures(sprite);
    sprite->CreatePageEntries();
}
