/*
 * Turns atlas text into an SkAtlas of pages and regions, and builds, searches and frees such
 * atlases. AtlasReader goes through the text line by line, with the open region as shared state:
 * property lines fill the page or that region, and the next name line, blank line or end of text
 * closes it. Closing a region checks it and works out its UVs; closing a page runs the texture
 * hook and works them out again. A failure returns false up to SkAtlas_Create, which disposes of
 * the half-built atlas. The atlas owns its pages and regions, and regions point at its pages.
 */
#include "assets/skeleton/atlas.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "assets/skeleton/sk_runtime.h"

namespace {

// Carriage returns go only from the back, so CRLF text reads the same as LF text. The view
// returned points into the caller's text; nothing is copied.
std::string_view TrimAtlas(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool ParseAtlasInt(std::string_view text, int32_t* out) {
    text = TrimAtlas(text);
    // strtol needs a terminated string and a view has no terminator, so the text goes through a
    // 16-byte buffer. 15 characters leave room for the closing zero; longer input is refused, not
    // cut.
    if (text.empty() || text.size() > 15) return false;
    char buffer[16];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(buffer, &end, 10);
    // The whole text must be consumed, so "12px" fails. With a billion as the limit either way,
    // the sum of two parsed values stays within 2,000,000,000 and fits int32_t, which
    // SkAtlasRegion_UpdateUVs needs when it adds a size to a position.
    if (end != buffer + text.size() || errno != 0 || value < -1000000000L || value > 1000000000L) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// "a, b" or "a, b, c, d": exactly count comma-separated fields.
int SplitTuple(std::string_view value, std::string_view* fields, int most) {
    int count = 0;
    while (true) {
        size_t comma = value.find(',');
        // Stops before writing past the array: with most at 4, "1,2,3,4,5" gives 5, a count no
        // caller accepts. An empty value still counts as one empty field.
        if (count == most) return most + 1;
        fields[count++] = TrimAtlas(value.substr(0, comma));
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return count;
}

bool ParseIntTuple(std::string_view value, int32_t* out, int count) {
    std::string_view fields[4];
    if (SplitTuple(value, fields, 4) != count) return false;
    for (int i = 0; i < count; ++i) {
        if (!ParseAtlasInt(fields[i], &out[i])) return false;
    }
    return true;
}

bool ParseFilter(std::string_view name, SkTextureFilter* out) {
    static constexpr struct {
        const char* name;
        SkTextureFilter filter;
    } kFilters[] = {{"Nearest", SkTextureFilter::Nearest},
                    {"Linear", SkTextureFilter::Linear},
                    {"MipMap", SkTextureFilter::MipMap},
                    {"MipMapNearestNearest", SkTextureFilter::MipMapNearestNearest},
                    {"MipMapLinearNearest", SkTextureFilter::MipMapLinearNearest},
                    {"MipMapNearestLinear", SkTextureFilter::MipMapNearestLinear},
                    {"MipMapLinearLinear", SkTextureFilter::MipMapLinearLinear}};
    // The match is exact and case-sensitive. An unknown name leaves out untouched, and
    // PageProperty then fails the atlas.
    for (const auto& row : kFilters) {
        if (name == row.name) {
            *out = row.filter;
            return true;
        }
    }
    return false;
}

struct AtlasReader {
    SkAtlas* atlas;
    const char* directory;
    char* error;
    size_t errorSize;
    int lineNumber = 0;
    // Null between regions. The flags below describe this region and are reset with each new one,
    // so values found for one region can't satisfy the check on the next.
    SkAtlasRegion* region = nullptr;
    bool regionHasXY = false, regionHasSize = false, regionHasOrig = false;

    bool Fail(const char* what) {
        Sk_ReportError(error, errorSize, "Atlas line %d: %s", lineNumber, what);
        return false;
    }

    bool PageProperty(SkAtlasPage* page, std::string_view key, std::string_view value) {
        if (key == "size") {
            int32_t size[2];
            // Zero passes because it stands for a size not known yet, which the texture hook can
            // still fill in.
            if (!ParseIntTuple(value, size, 2) || size[0] < 0 || size[1] < 0) return Fail("bad page size");
            page->width = size[0];
            page->height = size[1];
        } else if (key == "format") {
            page->format.assign(value.data(), value.size());
        } else if (key == "filter") {
            std::string_view fields[4];
            if (SplitTuple(value, fields, 4) != 2 || !ParseFilter(fields[0], &page->minFilter) ||
                !ParseFilter(fields[1], &page->magFilter)) {
                return Fail("bad page filter");
            }
        } else if (key == "repeat") {
            // Once the value is one of these four, looking for a single letter is enough: "none"
            // holds neither x nor y, and "xy" sets both axes.
            if (value != "none" && value != "x" && value != "y" && value != "xy") return Fail("bad page repeat");
            page->uWrap = value.find('x') != std::string_view::npos ? SkTextureWrap::Repeat : SkTextureWrap::ClampToEdge;
            page->vWrap = value.find('y') != std::string_view::npos ? SkTextureWrap::Repeat : SkTextureWrap::ClampToEdge;
        }
        // Keys newer exports add ("pma", "scale") change nothing here.
        return true;
    }

    bool RegionProperty(std::string_view key, std::string_view value) {
        int32_t pair[2];
        if (key == "rotate") {
            // Only a quarter turn can be stored in the bool, so other angles such as 180 fail the
            // atlas.
            if (value == "true" || value == "90") {
                region->rotate = true;
            } else if (value == "false" || value == "0") {
                region->rotate = false;
            } else {
                return Fail("bad region rotate");
            }
        } else if (key == "xy") {
            if (!ParseIntTuple(value, pair, 2) || pair[0] < 0 || pair[1] < 0) return Fail("bad region xy");
            region->x = pair[0];
            region->y = pair[1];
            regionHasXY = true;
        } else if (key == "size") {
            if (!ParseIntTuple(value, pair, 2) || pair[0] < 0 || pair[1] < 0) return Fail("bad region size");
            region->width = pair[0];
            region->height = pair[1];
            regionHasSize = true;
        } else if (key == "orig") {
            if (!ParseIntTuple(value, pair, 2) || pair[0] < 0 || pair[1] < 0) return Fail("bad region orig");
            region->originalWidth = pair[0];
            region->originalHeight = pair[1];
            regionHasOrig = true;
        } else if (key == "offset") {
            // Unlike positions and sizes, offsets may be negative.
            if (!ParseIntTuple(value, pair, 2)) return Fail("bad region offset");
            region->offsetX = static_cast<float>(pair[0]);
            region->offsetY = static_cast<float>(pair[1]);
        } else if (key == "index") {
            if (!ParseAtlasInt(value, &region->index)) return Fail("bad region index");
        } else if (key == "split" || key == "pad") {
            // The numbers are parsed so that damaged text still fails, then dropped.
            int32_t four[4];
            if (!ParseIntTuple(value, four, 4)) return Fail("bad region split or pad");
        }
        return true;
    }

    bool FinishRegion() {
        if (region == nullptr) return true;
        // A region can only be judged once its lines have ended, so the line number reported here
        // is that of the line that closed it.
        if (!regionHasXY || !regionHasSize) return Fail("region without xy or size");
        // Without "orig" nothing was stripped, so the original size is the region's own.
        if (!regionHasOrig) {
            region->originalWidth = region->width;
            region->originalHeight = region->height;
        }
        const SkAtlasPage* page = region->page;
        // A turned region takes its height across the page and its width down it: size 30, 10 at
        // xy 100, 50 reaches x 110 and y 80. The sums are made in 64 bits.
        int64_t packedWidth = region->rotate ? region->height : region->width;
        int64_t packedHeight = region->rotate ? region->width : region->height;
        // With the page size still unknown there is nothing to check against.
        if (page->width > 0 && page->height > 0 &&
            (region->x + packedWidth > page->width || region->y + packedHeight > page->height)) {
            return Fail("region outside its page");
        }
        SkAtlasRegion_UpdateUVs(region);
        region = nullptr;
        return true;
    }

    void FinishPage(SkAtlasPage* page) {
        SkString path(directory != nullptr ? directory : "");
        path += page->name;
        // The hook must run before the loop below, since it may set the page's size. The path is a
        // local string, so a hook that needs it after returning has to copy it.
        if (SkeletonRuntime().hooks.createPageTexture != nullptr) {
            SkeletonRuntime().hooks.createPageTexture(page, path.c_str());
        }
        // Regions met before the hook knew the page's size get their UVs again.
        for (SkAtlasRegion* each : atlas->regions) {
            if (each->page == page) SkAtlasRegion_UpdateUVs(each);
        }
    }

    bool Read(const char* text, int32_t length) {
        std::string_view rest(text, static_cast<size_t>(length));
        SkAtlasPage* page = nullptr;
        bool pageProperties = false;
        while (!rest.empty()) {
            size_t newline = rest.find('\n');
            std::string_view raw = rest.substr(0, newline);
            // A last line without a newline takes all that is left; either way rest gets shorter,
            // so the loop ends.
            rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
            ++lineNumber;
            // Page names reach the hook as C strings, which a NUL would cut short.
            if (raw.find('\0') != std::string_view::npos) return Fail("NUL in the text");
            std::string_view line = TrimAtlas(raw);
            if (line.empty()) {
                // The region closes before its page, because FinishPage refreshes UVs from
                // finished sizes. Further blank lines find both pointers null and do nothing.
                if (!FinishRegion()) return false;
                if (page != nullptr) FinishPage(page);
                page = nullptr;
                continue;
            }
            size_t colon = line.find(':');
            if (page == nullptr) {
                // The first line of a block is the page name, so a page name can't contain a
                // colon.
                if (colon != std::string_view::npos) return Fail("property outside a page");
                page = SkNew<SkAtlasPage>();
                // Handed to the atlas at once, so that SkAtlas_Dispose frees it if a later line
                // fails. Regions are handled the same way.
                atlas->pages.push_back(page);
                page->name.assign(line.data(), line.size());
                pageProperties = true;
                continue;
            }
            // Indentation is not looked at: inside a page, the lack of a colon alone marks a
            // region name.
            if (colon == std::string_view::npos) {
                if (!FinishRegion()) return false;
                region = SkNew<SkAtlasRegion>();
                atlas->regions.push_back(region);
                region->name.assign(line.data(), line.size());
                region->page = page;
                regionHasXY = regionHasSize = regionHasOrig = false;
                // From here to the end of the page, "size" means the region's size, not the
                // page's.
                pageProperties = false;
                continue;
            }
            std::string_view key = TrimAtlas(line.substr(0, colon));
            std::string_view value = TrimAtlas(line.substr(colon + 1));
            if (pageProperties) {
                if (!PageProperty(page, key, value)) return false;
            } else if (!RegionProperty(key, value)) {
                return false;
            }
        }
        // The text may end without a blank line, so the last region and page are closed here in
        // the same order.
        if (!FinishRegion()) return false;
        if (page != nullptr) FinishPage(page);
        if (atlas->pages.empty()) return Fail("no pages");
        return true;
    }
};

} // namespace

void SkAtlasRegion_UpdateUVs(SkAtlasRegion* region) {
    const SkAtlasPage* page = region->page;
    // Avoids dividing by zero; the UVs keep their former values until the page has a size.
    if (page == nullptr || page->width <= 0 || page->height <= 0) return;
    const float pageWidth = static_cast<float>(page->width);
    const float pageHeight = static_cast<float>(page->height);
    // On a 200 by 100 page, a turned region of size 30, 10 at 100, 50 gets u 0.5, u2 110 / 200 =
    // 0.55, v 0.5 and v2 80 / 100 = 0.8.
    const int32_t packedWidth = region->rotate ? region->height : region->width;
    const int32_t packedHeight = region->rotate ? region->width : region->height;
    region->u = region->x / pageWidth;
    region->v = region->y / pageHeight;
    region->u2 = (region->x + packedWidth) / pageWidth;
    region->v2 = (region->y + packedHeight) / pageHeight;
}

SkAtlas* SkAtlas_Create(const char* text, int32_t length, const char* directory, char* error, size_t errorSize) {
    // Clears any older message, so a successful read leaves an empty string.
    if (error != nullptr && errorSize > 0) error[0] = 0;
    if (text == nullptr || length < 0) {
        Sk_ReportError(error, errorSize, "Atlas: no text");
        return nullptr;
    }
    SkAtlas* atlas = SkNew<SkAtlas>();
    // The braces fill the first four members in the order they are declared; reordering those
    // members would break this.
    AtlasReader reader{atlas, directory, error, errorSize};
    if (!reader.Read(text, length)) {
        // A failed atlas made no textures the caller will hear of: the pages already given one
        // are handed back through the dispose hook.
        SkAtlas_Dispose(atlas);
        return nullptr;
    }
    return atlas;
}

SkAtlas* SkAtlas_CreateSingle(const char* pageName, int32_t pageWidth, int32_t pageHeight, int32_t textureId,
                              const char* regionName, int32_t x, int32_t y, int32_t width, int32_t height) {
    SkAtlas* atlas = SkNew<SkAtlas>();
    // Keeps SkAtlas_Dispose from handing the caller's texture to the dispose hook; the page and
    // region themselves are still freed.
    atlas->ownsTextures = false;
    SkAtlasPage* page = SkNew<SkAtlasPage>();
    page->name = pageName != nullptr ? pageName : "";
    page->width = pageWidth;
    page->height = pageHeight;
    page->textureId = textureId;
    page->minFilter = page->magFilter = SkTextureFilter::Linear;
    atlas->pages.push_back(page);
    SkAtlasRegion* region = SkNew<SkAtlasRegion>();
    region->name = regionName != nullptr ? regionName : "";
    region->page = page;
    region->x = x;
    region->y = y;
    region->width = region->originalWidth = width;
    region->height = region->originalHeight = height;
    // Needs the page, position and size set above; there is no later pass to correct the UVs.
    SkAtlasRegion_UpdateUVs(region);
    atlas->regions.push_back(region);
    return atlas;
}

void SkAtlas_Dispose(SkAtlas* atlas) {
    if (atlas == nullptr) return;
    for (SkAtlasPage* page : atlas->pages) {
        if (atlas->ownsTextures && SkeletonRuntime().hooks.disposePageTexture != nullptr) {
            // The hook reads the page, so it has to run before the page is deleted.
            SkeletonRuntime().hooks.disposePageTexture(page);
        }
        SkDelete(page);
    }
    // Attachments keep plain pointers to these regions, so none may use its region after this.
    for (SkAtlasRegion* region : atlas->regions) SkDelete(region);
    SkDelete(atlas);
}

SkAtlasRegion* SkAtlas_FindRegion(const SkAtlas* atlas, const char* name) {
    if (atlas == nullptr || name == nullptr) return nullptr;
    // A linear search in the order of the text, so the first of several equal names wins.
    for (SkAtlasRegion* region : atlas->regions) {
        if (region->name == name) return region;
    }
    return nullptr;
}
