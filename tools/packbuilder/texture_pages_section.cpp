// The textures and tpag sections: texture pages, one a line, and the page entries that place
// frames on them.
#include "packbuilder/png_page.h"
#include "packbuilder/qoif_page.h"
#include "packbuilder/source.h"
#include "packbuilder/source_files.h"
#include "packbuilder/texture_pages_writer.h"

namespace packbuilder {

namespace {

// Appends the bytes a word spells, two digits each: 0aff adds 0x0A and 0xFF. On a bad pair the
// bytes before it stay in the output, so a caller has to drop the result on failure.
bool HexBytes(SourceContext& c, const Token& token, std::vector<uint8_t>* out) {
    const std::string& t = token.text;
    if (token.kind != Token::WORD || t.size() % 2 != 0) return c.Fail(token.line, "bytes are hexadecimal pairs");
    for (size_t i = 0; i < t.size(); i += 2) {
        int64_t v;
        if (!ParseInteger("0x" + t.substr(i, 2), 0, 255, &v)) return c.Fail(token.line, "bytes are hexadecimal pairs");
        out->push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Pixels as RRGGBBAA words, one a token.
bool PixelWord(SourceContext& c, const Token& token, uint32_t* out) {
    // The first byte of the token becomes the lowest of the word: 11223344 gives 0x44332211, with
    // alpha on top. The last byte is widened to unsigned before its shift, since 0x80 and above
    // would not fit an int there.
    std::vector<uint8_t> bytes;
    if (!HexBytes(c, token, &bytes) || bytes.size() != 4) return c.Fail(token.line, "a pixel is RRGGBBAA");
    *out = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

// The most tokens a page line holds: the pixels of a small page and its options.
constexpr size_t kMostPageTokens = 64 + 4096;

// page raw|png|fioq|2zoq W H [pixels RRGGBBAA...] [options] | page bytes HEX [options] | page none
bool ParsePage(SourceContext& c, const std::vector<Token>& line, TexturePage* page) {
    if (!c.Count(line, 1, kMostPageTokens)) return false;
    const std::string& form = line[1].text;
    // The first token after the form's own arguments, where the options start; each form with
    // arguments moves it on.
    size_t next = 2;
    uint32_t width = 0, height = 0, format = 0, colour = 0xFFFFFFFF;
    bool alpha = true;
    // These forms build their data from a size and pixels at the end of the function. The others
    // have their data once their arguments are read, or have none.
    const bool sized = form == "raw" || form == "png" || form == "fioq" || form == "2zoq";
    if (sized) {
        if (!c.Count(line, 3, kMostPageTokens) || !c.U32(line[2], "the width", &width) ||
            !c.U32(line[3], "the height", &height))
            return false;
        next = 4;
    } else if (form == "bytes") {
        if (!c.Count(line, 2, kMostPageTokens) || !HexBytes(c, line[2], &page->data)) return false;
        next = 3;
    } else if (form == "file") {
        // A PNG beside the source, stored as it stands; its size comes from its header.
        PngSize size;
        if (!c.Count(line, 2, kMostPageTokens) || !ReadFileBesideSource(c, line[2], &page->data)) return false;
        if (!ReadPngSize(page->data, &size)) return c.Fail(line[2].line, line[2].text + " is not a PNG file");
        next = 3;
    } else if (form != "none") {
        return c.Fail(line[1].line, "a page is raw, png, fioq, 2zoq, file, bytes or none, not " + form);
    }
    std::vector<uint32_t> pixels;
    // An option that takes values moves i over them itself, so the loop's own step lands on the
    // next option.
    for (size_t i = next; i < line.size(); ++i) {
        const std::string& key = line[i].text;
        bool ok = true;
        if (key == "scalable") {
            page->flags |= 1;
        } else if (key == "rgb" && form == "png") {
            // On any other form the word rgb ends up as an unknown option.
            alpha = false;
        } else if (key == "pixels" && sized && pixels.empty()) {
            // The product is taken in 64 bits so that it can't wrap, and is checked against the
            // tokens left before the resize, so a huge size can't claim memory the line has no
            // pixels for. A 2 by 3 page needs 6 tokens after the word pixels.
            const uint64_t count = static_cast<uint64_t>(width) * height;
            if (count == 0 || line.size() - i - 1 < count) return c.Fail(line[i].line, "pixels lists width x height pixels");
            pixels.resize(count);
            for (uint64_t k = 0; ok && k < count; ++k) ok = PixelWord(c, line[++i], &pixels[k]);
        } else if ((key == "mips" || key == "colour" || key == "format") && i + 1 < line.size()) {
            // The mip count belongs to the page, while colour and format only steer how the data
            // is built below.
            uint32_t* field = key == "mips" ? &page->mipLevels : key == "colour" ? &colour : &format;
            ok = c.U32(line[++i], key.c_str(), field);
        } else {
            return c.Fail(line[i].line, "unknown page option " + key);
        }
        if (!ok) return false;
    }
    if (!sized) return true;
    // Without a pixel list the page is filled with one colour, opaque white unless the line gives
    // another.
    if (pixels.empty()) pixels.assign(static_cast<size_t>(width) * height, colour);
    std::string error;
    bool ok = true;
    // Format 1 goes to the RawPage that takes a single colour in place of a pixel list.
    if (form == "raw" && format != 1) {
        page->data = RawPage(width, height, format, pixels);
    } else if (form == "raw") {
        page->data = RawPage(width, height, format, colour);
    } else if (form == "png") {
        ok = EncodePixelsPng(width, height, pixels, alpha, &page->data, &error);
    } else if (form == "fioq") {
        page->data = EncodeQoifPage(width, height, pixels);
    } else {
        ok = EncodeBzipQoifPage(width, height, pixels, &page->data, &error);
    }
    // Fail is reached only when an encoder reported an error; the raw and fioq forms report none,
    // so ok stays true for them.
    return ok || c.Fail(line[0].line, error);
}

bool ParseTextures(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty())
        return c.Fail(section.line, "textures takes a block: textures { ... }");
    auto& writer = FindOrAddChunk<TexturePagesWriter>(c.package, "TXTR");
    for (const std::vector<Token>& line : section.lines) {
        if (line[0].text != "page") return c.Fail(line[0].line, "unknown textures line " + line[0].text);
        TexturePage page;
        if (!ParsePage(c, line, &page)) return false;
        // A page's place in this list is the index that page entries name, so the order of the
        // lines matters.
        writer.pages.push_back(std::move(page));
    }
    return true;
}

// entry NAME page P source X Y W H [target X Y W H] [frame W H]
bool ParseEntry(SourceContext& c, const std::vector<Token>& line, PageEntry* entry) {
    // The least is a name, page with its number and source with its four: 1 + 2 + 5 = 8.
    if (!c.Count(line, 8, 19)) return false;
    entry->name = line[1].text;
    // Fields 0 to 3 are the source's X, Y, W and H, 4 to 7 the target's, 8 and 9 the frame's size
    // and 10 the page. The pack section fills them in the same order.
    int16_t* f = entry->fields;
    auto field = [&](size_t at, int16_t* out) {
        int64_t v;
        // The range takes a 16-bit word written with or without a sign: -1 and 65535 store the
        // same bits.
        if (!c.Integer(line[at], -32768, 65535, "a page entry field", &v)) return false;
        *out = static_cast<int16_t>(v);
        return true;
    };
    bool ok = true;
    bool target = false, frame = false;
    // The loop has no step of its own; each branch moves i past its key and values. Each also
    // checks that its values are on the line before reading them, so a short field falls to the
    // error at the end.
    for (size_t i = 2; ok && i < line.size();) {
        const std::string& key = line[i].text;
        if (key == "page" && i + 1 < line.size()) {
            ok = field(i + 1, &f[10]);
            i += 2;
        } else if ((key == "source" || key == "target") && i + 4 < line.size()) {
            int16_t* at = key == "source" ? &f[0] : &f[4];
            for (int k = 0; ok && k < 4; ++k) ok = field(i + 1 + k, &at[k]);
            target = target || key == "target";
            i += 5;
        } else if (key == "frame" && i + 2 < line.size()) {
            ok = field(i + 1, &f[8]) && field(i + 2, &f[9]);
            frame = true;
            i += 3;
        } else {
            return c.Fail(line[i].line, "unknown or short page entry field " + key);
        }
    }
    if (!ok) return false;
    // Defaults wait until the whole line is read, because source may come after the other fields.
    // With source 10 20 32 16 alone, the target becomes 0 0 32 16 and the frame 32 by 16, so the
    // source fills its frame.
    if (!target) {
        f[4] = 0;
        f[5] = 0;
        f[6] = f[2];
        f[7] = f[3];
    }
    if (!frame) {
        f[8] = f[2];
        f[9] = f[3];
    }
    return true;
}

bool ParseTpag(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty()) return c.Fail(section.line, "tpag takes a block: tpag { ... }");
    auto& writer = FindOrAddChunk<PageEntriesWriter>(c.package, "TPAG");
    for (const std::vector<Token>& line : section.lines) {
        if (line[0].text != "entry") return c.Fail(line[0].line, "unknown tpag line " + line[0].text);
        PageEntry entry;
        if (!ParseEntry(c, line, &entry)) return false;
        // Entries are added in line order, and one read before a failing line stays in the
        // package's writer.
        writer.entries.push_back(entry);
    }
    return true;
}

// These constants bind the two section names to their parsers; the parsers are not called by name
// here.
const SectionRegistration textures("textures", ParseTextures);
const SectionRegistration tpag("tpag", ParseTpag);

} // namespace

} // namespace packbuilder
