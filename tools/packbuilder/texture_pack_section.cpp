// The pack section: frames from PNG files beside the source, packed by the builder onto one new
// texture page with their borders repeated (texture_packing.h), each becoming a page entry of its
// name that sprites, fonts and backgrounds name as they name a hand-placed one.
//
//   pack {
//       frame player "art/player.png"
//       frame coin "art/coin.png"
//   }
#include "packbuilder/png_page.h"
#include "packbuilder/source.h"
#include "packbuilder/source_files.h"
#include "packbuilder/texture_packing.h"
#include "packbuilder/texture_pages_writer.h"

namespace packbuilder {

namespace {

bool ParsePack(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty()) return c.Fail(section.line, "pack takes a block: pack { ... }");
    std::vector<FrameImage> frames;
    for (const std::vector<Token>& line : section.lines) {
        if (line[0].text != "frame") return c.Fail(line[0].line, "unknown pack line " + line[0].text);
        if (line.size() != 3 || line[2].kind != Token::STRING) {
            return c.Fail(line[0].line, "frame takes a name and a quoted PNG file: frame NAME \"FILE.png\"");
        }
        FrameImage frame;
        frame.name = line[1].text;
        std::vector<uint8_t> bytes;
        if (!ReadFileBesideSource(c, line[2], &bytes)) return false;
        std::string why;
        if (!DecodePng(bytes, &frame.width, &frame.height, &frame.pixels, &why)) {
            return c.Fail(line[0].line, "the file " + PathBesideSource(c, line[2].text) + " is not a PNG: " + why);
        }
        if (frame.width + 2 > 0x7FFF || frame.height + 2 > 0x7FFF) {
            return c.Fail(line[0].line, "the frame " + frame.name + " is wider or taller than a page entry holds");
        }
        frames.push_back(std::move(frame));
    }
    if (frames.empty()) return c.Fail(section.line, "pack takes at least one frame");
    PackedPage packed = PackFrames(frames);
    if (packed.width > 0x7FFF || packed.height > 0x7FFF) return c.Fail(section.line, "the packed page is too large");

    // Page entries come before the pages in the file, as the pages' reader wants.
    auto& entries = FindOrAddChunk<PageEntriesWriter>(c.package, "TPAG");
    auto& pages = FindOrAddChunk<TexturePagesWriter>(c.package, "TXTR");
    TexturePage page;
    std::string why;
    if (!EncodePixelsPng(packed.width, packed.height, packed.pixels, true, &page.data, &why)) {
        return c.Fail(section.line, why);
    }
    const auto pageIndex = static_cast<int16_t>(pages.pages.size());
    pages.pages.push_back(std::move(page));
    for (size_t i = 0; i < frames.size(); ++i) {
        PageEntry entry;
        entry.name = frames[i].name;
        const auto w = static_cast<int16_t>(frames[i].width), h = static_cast<int16_t>(frames[i].height);
        const int16_t fields[11] = {static_cast<int16_t>(packed.places[i].first),
                                    static_cast<int16_t>(packed.places[i].second), w, h, 0, 0, w, h, w, h, pageIndex};
        std::copy(std::begin(fields), std::end(fields), entry.fields);
        entries.entries.push_back(entry);
    }
    return true;
}

const SectionRegistration packSection("pack", ParsePack);

} // namespace

} // namespace packbuilder
