/*
 * Turns a skeleton sprite's data, either a packed payload or an atlas and JSON pair among the
 * game's files, into an atlas, a JSON reader and skeleton data, and answers queries about the
 * result. Loading starts with Free, then makes the atlas, then reads the JSON against it. Page
 * textures are made and freed by hooks that the runtime calls back, and these find their images
 * through a page source placed in the runtime's shared hookContext for the length of one call.
 * SkeletonSprite_InstallHooks therefore has to run before the first load.
 */
#include "assets/skeleton/skeleton_sprite.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "assets/assets_hooks.h"
#include "assets/skeleton/animation.h"
#include "assets/skeleton/atlas.h"
#include "assets/skeleton/clipper.h"
#include "assets/skeleton/sk_runtime.h"
#include "assets/skeleton/skeleton_data.h"
#include "assets/skeleton/skeleton_json.h"
#include "assets/skeleton/skeleton_payload.h"
#include "assets/textures/texture_table.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/text/async_maps.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "assets/skeleton/skeleton_errors.h"
#include "foundation/text/console.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"

namespace {

// Where the page hooks take their images from while one sprite's atlas is made or disposed: the
// payload's images in order (none: page files beside the atlas, kept in `pageFiles`).
struct SkeletonPageSource {
    // Borrowed: Build points it at its caller's vector, which outlives the atlas call.
    const std::vector<SkeletonPageImage>* images = nullptr;
    // Index of the image the next page takes; it stops at the last one instead of running past it.
    size_t position = 0;
    // Receives each file buffer that was read for a page. It points at the sprite's own list, so
    // the buffers outlive this source and are released in CSkeletonSprite::Free.
    std::vector<uint8_t*>* pageFiles = nullptr;
};

// Puts a page source in the runtime's record for the length of one call into it.
class PageSourceScope {
public:
    // Remembers the record it replaces, so that a scope opened inside another one hands the outer
    // source back when it ends.
    explicit PageSourceScope(SkeletonPageSource* source) : m_previous(SkeletonRuntime().hookContext) {
        SkeletonRuntime().hookContext = source;
    }
    // Runs on every way out of the block, so the record doesn't keep pointing at a source on a
    // stack frame that has ended.
    ~PageSourceScope() { SkeletonRuntime().hookContext = m_previous; }
    // A copy would restore the record a second time, possibly over a newer source.
    PageSourceScope(const PageSourceScope&) = delete;
    PageSourceScope& operator=(const PageSourceScope&) = delete;

private:
    void* m_previous;
};

// A file of the game's: the save area's copy first, then the bundle's; null when neither has it.
uint8_t* ReadGameFile(const char* path, int32_t* size) {
    *size = 0;
    // A save area copy that exists but fails to load leaves null here, and the bundle is then
    // tried as well.
    uint8_t* bytes = SaveFileExists(path) ? LoadSaveAreaFile(path, size) : nullptr;
    if (bytes == nullptr && BundleFileExists(path)) bytes = LoadBundleFile(path, size);
    // A loader that failed may have written a size; a null result goes out with 0 regardless.
    if (bytes == nullptr) *size = 0;
    return bytes;
}

// Pages get -1 when no image can be had for them, so that texture slot 0 stays a real texture.
void CreatePageTexture(SkAtlasPage* page, const char* path) {
    // The page hook has no parameter for the sprite, so the source comes from the record that
    // PageSourceScope filled in.
    auto* source = static_cast<SkeletonPageSource*>(SkeletonRuntime().hookContext);
    // Outside a scope the page is left exactly as it was, textureId included.
    if (source == nullptr) return;
    page->textureId = -1;
    // An empty image list falls through to the page files, so a payload with an image count of 0
    // looks for its pages by path.
    if (source->images != nullptr && !source->images->empty()) {
        // Pages beyond the images reuse the last one.
        const SkeletonPageImage& image = (*source->images)[source->position];
        // With 2 images and 3 pages, the pages take images 0, 1 and 1.
        if (source->position + 1 < source->images->size()) ++source->position;
        // The payload's dimensions replace whatever the page held before.
        page->width = image.width;
        page->height = image.height;
        page->textureId = Texture_CreateFromPage(image.bytes, image.size, false);
        return;
    }
    if (source->pageFiles == nullptr || path == nullptr) return;
    int32_t size = 0;
    uint8_t* bytes = ReadGameFile(path, &size);
    if (bytes == nullptr) return;
    // Recorded before the texture is made, so the buffer is released by the sprite's Free even
    // when no texture comes of it.
    source->pageFiles->push_back(bytes);
    page->textureId = Texture_CreateFromPage(bytes, static_cast<uint32_t>(size), false);
    int32_t width = 0;
    int32_t height = 0;
    // The size is taken from the texture itself; if it can't be had, the page keeps the dimensions
    // it came with.
    if (Texture_GetSize(page->textureId, &width, &height)) {
        page->width = width;
        page->height = height;
    }
}

// Works only while a page source is in place, which is why Free sets up an empty one around
// SkAtlas_Dispose. Resetting the id to -1 makes a second call for the same page do nothing.
void DisposePageTexture(SkAtlasPage* page) {
    if (SkeletonRuntime().hookContext == nullptr || page->textureId < 0) return;
    Texture_Free(page->textureId);
    page->textureId = -1;
}

// Gives the runtime's own file reads the same lookup order as the page images: save area first,
// then bundle.
char* ReadRuntimeFile(const char* path, int32_t* length) {
    return reinterpret_cast<char*>(ReadGameFile(path, length));
}

// Puts a common prefix before the reason and reports it as a runtime error; text beyond the 256
// byte buffer is cut off.
void ReportPayloadDamage(const char* what) {
    char text[256];
    std::snprintf(text, sizeof text, "damaged skeleton payload: %s", what);
    SkeletonRuntime_Error(text);
}

// The runtime's readers take a text and its length; an empty one is still a text.
const char* AsText(const std::vector<uint8_t>& bytes) {
    // data() of an empty vector may be null, hence the literal.
    return bytes.empty() ? "" : reinterpret_cast<const char*>(bytes.data());
}

// Copies the bytes instead of casting the pointer, because records that follow texts of arbitrary
// length can start at an unaligned address. The value is taken in the machine's byte order.
uint32_t ReadU32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

} // namespace

// Checks each length against `available` before using it, then hands pointers into the payload to
// LoadSinglePage or LoadPages. Offsets are kept in 64 bits so that sums of 32-bit lengths can't
// wrap. Since Free comes first, a refused payload leaves the sprite empty, not holding its former
// skeleton.
bool CSkeletonSprite::LoadPayload(const uint8_t* payload, size_t available) {
    Free();
    // The page list header is the shorter of the two, and its 20 bytes cover the words read before
    // the version is known. The longer header is checked once the version has been read.
    if (payload == nullptr || available < kSkeletonPayloadPageListHeader) {
        ReportPayloadDamage("its header is cut short");
        return false;
    }
    const int32_t version = static_cast<int32_t>(ReadU32(payload));
    // Read as signed, so a stored length above 2147483647 turns negative and is refused below.
    const int32_t jsonLength = static_cast<int32_t>(ReadU32(payload + 8));
    const int32_t atlasLength = static_cast<int32_t>(ReadU32(payload + 12));
    if (version < 0 || version > kSkeletonPayloadNewestVersion) {
        char text[96];
        std::snprintf(text, sizeof text, "version %d is not one this engine reads", version);
        ReportPayloadDamage(text);
        return false;
    }
    const bool singlePage = version <= 1;
    const uint64_t header = singlePage ? kSkeletonPayloadSinglePageHeader : kSkeletonPayloadPageListHeader;
    if (available < header) {
        ReportPayloadDamage("its header is cut short");
        return false;
    }
    if (jsonLength < 0 || atlasLength < 0 ||
        header + static_cast<uint64_t>(jsonLength) + static_cast<uint64_t>(atlasLength) > available) {
        ReportPayloadDamage("its texts run past the package");
        return false;
    }
    const uint8_t* json = payload + header;
    const uint8_t* atlas = json + jsonLength;
    // First byte after both texts. In a page list payload with 100 bytes of JSON and 50 of atlas,
    // the JSON starts at 20, the atlas at 120 and the first record at 170, with its image bytes at
    // 182.
    uint64_t at = header + static_cast<uint64_t>(jsonLength) + static_cast<uint64_t>(atlasLength);
    std::vector<SkeletonPageImage> images;
    if (singlePage) {
        SkeletonPageImage image;
        image.size = ReadU32(payload + 16);
        image.width = static_cast<int32_t>(ReadU32(payload + 20));
        image.height = static_cast<int32_t>(ReadU32(payload + 24));
        // `at` is 64 bits wide, so adding a size close to 4 GB still compares correctly.
        if (at + image.size > available) {
            ReportPayloadDamage("its page image runs past the package");
            return false;
        }
        image.bytes = payload + at;
        return LoadSinglePage(json, jsonLength, atlas, atlasLength, image);
    }
    const int32_t count = static_cast<int32_t>(ReadU32(payload + 16));
    // Each record takes at least its own header, which bounds the count before anything is made.
    if (count < 0 || static_cast<uint64_t>(count) * kSkeletonPayloadPageRecordHeader > available - at) {
        ReportPayloadDamage("its page image count is out of range");
        return false;
    }
    // Safe to reserve only after the check above: a count from a damaged header could otherwise
    // ask for a huge allocation.
    images.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // Needed for each record although the count was checked, since the image bytes of earlier
        // records use up the same space.
        if (at + kSkeletonPayloadPageRecordHeader > available) {
            ReportPayloadDamage("a page image record runs past the package");
            return false;
        }
        SkeletonPageImage image;
        image.width = static_cast<int32_t>(ReadU32(payload + at));
        image.height = static_cast<int32_t>(ReadU32(payload + at + 4));
        image.size = ReadU32(payload + at + 8);
        at += kSkeletonPayloadPageRecordHeader;
        if (at + image.size > available) {
            ReportPayloadDamage("a page image runs past the package");
            return false;
        }
        // Points into the payload, which must stay readable until the atlas has been made.
        image.bytes = payload + at;
        at += image.size;
        images.push_back(image);
    }
    return LoadPages(json, jsonLength, atlas, atlasLength, images);
}

bool CSkeletonSprite::LoadSinglePage(const uint8_t* json, int32_t jsonLength, const uint8_t* atlas,
                                     int32_t atlasLength, const SkeletonPageImage& image) {
    return Build(json, jsonLength, atlas, atlasLength, std::vector<SkeletonPageImage>{image});
}

bool CSkeletonSprite::LoadPages(const uint8_t* json, int32_t jsonLength, const uint8_t* atlas, int32_t atlasLength,
                                const std::vector<SkeletonPageImage>& images) {
    return Build(json, jsonLength, atlas, atlasLength, images);
}

// Shared end of both payload forms. The atlas has to exist before the JSON is read, because
// attachments look up their images in it.
bool CSkeletonSprite::Build(const uint8_t* json, int32_t jsonLength, const uint8_t* atlas, int32_t atlasLength,
                            const std::vector<SkeletonPageImage>& images) {
    Free();
    // The texts are read from copies: the package is read again when a game restarts.
    std::vector<uint8_t> jsonText(json, json + jsonLength);
    std::vector<uint8_t> atlasText(atlas, atlas + atlasLength);
    // The key starts afresh for each text, so the two are descrambled separately; running them as
    // one block would garble the atlas.
    SkeletonText_Descramble(jsonText.data(), jsonText.size());
    SkeletonText_Descramble(atlasText.data(), atlasText.size());

    SkeletonPageSource source;
    source.images = &images;
    source.pageFiles = &m_pageFiles;
    char error[512];
    {
        // Limits the source to this one call, the time in which the page hooks run.
        PageSourceScope scope(&source);
        m_atlas = SkAtlas_Create(AsText(atlasText), atlasLength, "", error, sizeof error);
    }
    if (m_atlas == nullptr) return false;
    // The reader only borrows the atlas, so m_atlas has to outlive m_json.
    m_json = SkSkeletonJson_Create(m_atlas);
    m_data = SkSkeletonJson_ReadData(m_json, AsText(jsonText), jsonText.size());
    return IsComplete();
}

// Splits a path into the directory, with its separator, and the name without its extension:
// "units/hero.json" gives "units/" and "hero". The extension itself isn't looked at, since
// LoadFiles adds ".atlas" and ".json". A path with no dot, or with no separator before its last
// dot, is refused.
bool CSkeletonSprite::LoadFromPath(const char* path) {
    if (path == nullptr) return false;
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) return false;
    const char* separator = nullptr;
    // Walks back from the dot by hand so that both slash styles count as separators.
    for (const char* c = dot; c > path; --c) {
        if (c[-1] == '/' || c[-1] == '\\') {
            separator = c - 1;
            break;
        }
    }
    if (separator == nullptr) return false;
    const std::string directory(path, separator + 1);
    const std::string name(separator + 1, dot);
    return LoadFiles(name.c_str(), directory.c_str());
}

// Loads from plain, unscrambled files. `directory` must end in its separator, as it is joined
// directly to the name. When the JSON fails, the atlas and reader stay in place until the next
// Free, and the result is false.
bool CSkeletonSprite::LoadFiles(const char* name, const char* directory) {
    Free();
    const std::string base = std::string(directory) + name;
    int32_t atlasLength = 0;
    int32_t jsonLength = 0;
    uint8_t* atlasText = ReadGameFile((base + ".atlas").c_str(), &atlasLength);
    uint8_t* jsonText = ReadGameFile((base + ".json").c_str(), &jsonLength);
    bool loaded = false;
    if (atlasText != nullptr && jsonText != nullptr) {
        SkeletonPageSource source;
        // `images` stays null, which sends CreatePageTexture to the files named by the atlas.
        source.pageFiles = &m_pageFiles;
        char error[512] = {};
        {
            PageSourceScope scope(&source);
            m_atlas = SkAtlas_Create(reinterpret_cast<const char*>(atlasText), atlasLength, directory, error, sizeof error);
        }
        if (m_atlas == nullptr) {
            OutputConsole->Output("Error: %s\n", error);
        } else {
            if (!m_atlas->regions.empty()) {
                const SkAtlasRegion* region = m_atlas->regions[0];
                OutputConsole->Output("First region name: %s, x: %d, y: %d\n", region->name.c_str(), region->x,
                                      region->y);
            }
            if (!m_atlas->pages.empty()) {
                const SkAtlasPage* page = m_atlas->pages[0];
                OutputConsole->Output("First page name: %s, size: %d, %d\n", page->name.c_str(), page->width,
                                      page->height);
            }
            m_json = SkSkeletonJson_Create(m_atlas);
            m_data = SkSkeletonJson_ReadData(m_json, reinterpret_cast<const char*>(jsonText),
                                             static_cast<size_t>(jsonLength));
            if (m_data != nullptr) {
                OutputConsole->Output("Default skin name: %s\n",
                                      m_data->defaultSkin != nullptr ? m_data->defaultSkin->name.c_str() : "");
                loaded = true;
            } else {
                OutputConsole->Output("Error: %s\n", m_json->error);
            }
        }
    }
    // Reached on every path after the reads, so a text whose partner is missing is released too.
    MemoryManager_Free(atlasText);
    MemoryManager_Free(jsonText);
    return loaded;
}

// Releases everything in reverse order of dependence and nulls each pointer, so it can be called
// repeatedly, as happens when LoadPayload goes on to Build.
void CSkeletonSprite::Free() {
    // The hook is told while the data is still whole, so that whoever uses it can let go first.
    if (m_data != nullptr && AssetsHooks_Get().skeletonDataGoing != nullptr)
        AssetsHooks_Get().skeletonDataGoing(m_data);
    if (m_data != nullptr) SkSkeletonData_Dispose(m_data);
    m_data = nullptr;
    if (m_json != nullptr) SkSkeletonJson_Dispose(m_json);
    m_json = nullptr;
    if (m_clipper != nullptr) SkClipper_Dispose(m_clipper);
    m_clipper = nullptr;
    if (m_atlas != nullptr) {
        // An empty source is enough here: DisposePageTexture only tests that one is present. It is
        // declared before the scope so that it outlives it.
        SkeletonPageSource source;
        PageSourceScope scope(&source);
        SkAtlas_Dispose(m_atlas);
    }
    m_atlas = nullptr;
    // The textures decoded from these are gone with the atlas.
    for (uint8_t* bytes : m_pageFiles) MemoryManager_Free(bytes);
    m_pageFiles.clear();
}

// Made on first use, so a sprite that never asks for one has none. The pointer is good until the
// next Free, which every load begins with.
SkClipper* CSkeletonSprite::Clipper() {
    if (m_clipper == nullptr) m_clipper = SkClipper_Create();
    return m_clipper;
}

int32_t CSkeletonSprite::GetAtlasPageCount() const {
    return m_atlas != nullptr ? static_cast<int32_t>(m_atlas->pages.size()) : 0;
}

// Gives page 0 for an index out of range: with 2 pages, 1 gives the second, while -1 and 2 give
// the first. The result is -1 without pages, and also when the chosen page got no image.
int32_t CSkeletonSprite::GetAtlasTexture(int32_t n) const {
    const int32_t count = GetAtlasPageCount();
    if (count == 0) return -1;
    if (n <= 0 || n >= count) n = 0;
    return m_atlas->pages[static_cast<size_t>(n)]->textureId;
}

void SkeletonSprite_InstallHooks() {
    SkeletonRuntimeHooks& hooks = SkeletonRuntime().hooks;
    hooks.createPageTexture = CreatePageTexture;
    hooks.disposePageTexture = DisposePageTexture;
    hooks.readFile = ReadRuntimeFile;
}

namespace {

// Takes any container of pointers whose items have a `name` string, which lets animations, skins,
// bones and slots share it. Names are added in the container's order after whatever the list
// already holds.
template <typename Items>
void AppendNames(CDS_List* list, const Items& items) {
    if (list == nullptr) return;
    for (const auto* item : items) {
        RValue name;
        RValue_InitUndefined(&name);
        RValue_SetString(&name, item->name.c_str());
        list->Add(&name);
        RValue_Free(&name);
    }
}

} // namespace

void CSkeletonSprite::ListAnimations(CDS_List* list) const {
    if (m_data != nullptr) AppendNames(list, m_data->animations);
}

void CSkeletonSprite::ListSkins(CDS_List* list) const {
    if (m_data != nullptr) AppendNames(list, m_data->skins);
}

void CSkeletonSprite::ListBones(CDS_List* list) const {
    if (m_data != nullptr) AppendNames(list, m_data->bones);
}

void CSkeletonSprite::ListSlots(CDS_List* list) const {
    if (m_data != nullptr) AppendNames(list, m_data->slots);
}

// Adds one map per slot, in slot order, with the keys "name", "bone" and "attachment". A slot
// without a bone gets an empty string, and one without an attachment gets "(none)".
void CSkeletonSprite::ListSlotData(CDS_List* list) const {
    if (list == nullptr || m_data == nullptr) return;
    for (const SkSlotData* slot : m_data->slots) {
        const char* bone = slot->boneData != nullptr ? slot->boneData->name.c_str() : "";
        const char* attachment = !slot->attachmentName.empty() ? slot->attachmentName.c_str() : "(none)";
        // Each entry is a key, a number and a string; the values here are all strings, so the
        // numbers are just 0.0.
        const int32_t map = CreateDsMap(3, "name", 0.0, slot->name.c_str(), "bone", 0.0, bone, "attachment", 0.0, attachment);
        // The list receives the map's id as a plain number. The maps aren't destroyed here and
        // remain after this call.
        const RValue value = RValue_Number(map);
        list->Add(&value);
    }
}
