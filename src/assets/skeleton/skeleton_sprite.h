#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CDS_List;
struct SkAtlas;
struct SkClipper;
struct SkSkeletonData;
struct SkSkeletonJson;

// One encoded page image a payload carries (its bytes stay where they are) with the size the
// payload gives it.
struct SkeletonPageImage {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The skeleton of a kind-2 sprite: its atlas (each page an engine texture), the JSON reader and
// the skeleton data read through it. Built once, from the SPRT payload or from files, and freed
// with its sprite. Page textures are made with Texture_CreateFromPage and decoded on the device's
// first use: a package page's bytes stay in the package, a page file's stay with this record.
class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    ~CSkeletonSprite() { Free(); }
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // A SPRT payload of `available` bytes (what is left of the package after its start). Every
    // length, count and image record is checked against that; damage, a version above the newest,
    // a failed atlas or a failed JSON read is reported as a runtime error (the last error says
    // why) and leaves the record incomplete. True when it is complete.
    bool LoadPayload(const uint8_t* payload, size_t available);
    // The two texts (scrambled, as stored; copied, the package stays as it is) and the page
    // images, the last image serving any page beyond them.
    bool LoadSinglePage(const uint8_t* json, int32_t jsonLength, const uint8_t* atlas, int32_t atlasLength,
                        const SkeletonPageImage& image);
    bool LoadPages(const uint8_t* json, int32_t jsonLength, const uint8_t* atlas, int32_t atlasLength,
                   const std::vector<SkeletonPageImage>& images);
    // A skeleton file added at run time: "DIR/NAME.json" loads DIR/NAME.atlas and DIR/NAME.json
    // (LoadFiles); a path without a folder separator before its last '.' loads nothing.
    bool LoadFromPath(const char* path);
    // The atlas "DIRECTORYNAME.atlas" and the JSON "DIRECTORYNAME.json", each from the save area
    // when it has the file, else from the bundle; page images are files beside the atlas. The
    // first region and page, then the default skin or the reader's error, go to the output console.
    bool LoadFiles(const char* name, const char* directory);

    bool IsComplete() const { return m_json != nullptr && m_data != nullptr && m_atlas != nullptr; }
    bool IsPremultiplied() const { return m_premultiplied; }
    // Drops the data, the reader, the clipper and the atlas with its page textures.
    void Free();

    int32_t GetAtlasPageCount() const;
    // Page n's texture id; the first page's for n <= 0 or past the last; -1 without pages.
    int32_t GetAtlasTexture(int32_t n) const;

    // Append the names of the data's animations, skins, bones and slots, in data order, as
    // strings; the slot data as one map per slot ("name", "bone", and the set-up "attachment",
    // "(none)" without one). Nothing without data.
    void ListAnimations(CDS_List* list) const;
    void ListSkins(CDS_List* list) const;
    void ListBones(CDS_List* list) const;
    void ListSlots(CDS_List* list) const;
    void ListSlotData(CDS_List* list) const;

    SkAtlas* Atlas() const { return m_atlas; }
    SkSkeletonData* Data() const { return m_data; }
    // The clipper the sprite's draws clip through, made on first need and kept with the sprite;
    // HasClipper says whether one was made.
    SkClipper* Clipper();
    bool HasClipper() const { return m_clipper != nullptr; }

private:
    bool Build(const uint8_t* json, int32_t jsonLength, const uint8_t* atlas, int32_t atlasLength,
               const std::vector<SkeletonPageImage>& images);

    SkSkeletonJson* m_json = nullptr;
    SkSkeletonData* m_data = nullptr;
    SkAtlas* m_atlas = nullptr;
    SkClipper* m_clipper = nullptr;
    bool m_premultiplied = false;
    // Page files read for the atlas (memory-manager blocks); their textures decode from them.
    std::vector<uint8_t*> m_pageFiles;
};

// Installs the runtime's page-texture, page-disposal and file-reading hooks (the floor hooks do
// this as each pass starts). Page textures are made and freed only while a skeleton sprite loads
// or is freed; atlases made otherwise keep texture id 0 and free nothing.
void SkeletonSprite_InstallHooks();
