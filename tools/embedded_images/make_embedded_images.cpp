// Writes the program's built-in image directory as a C++ source: u32 count, then (byte size,
// offset) pairs, the images from offset 256 on, each a page image. 0 is a white square, 1 to 14 the
// particle shapes (white, the shape in alpha), 15 the debug font sheet rendered from DejaVu Sans
// Mono, 16 a 64 x 64 point marker, 17 the 1920 x 1080 loading image. The debug font's glyph table
// (x, y, advance, height of the characters 32 to 136) is written beside it. Outside the directory
// it writes the newer format's built-in font: a 256 x 128 RGBA PNG sheet rendered from DejaVu
// Sans Mono Bold, every advance 9 pixels, and its glyph records (x, y, w, h, shift, offset of the
// characters 32 to 127).
//
// Usage: make_embedded_images OUTPUT.cpp [FONT_DIR]   (default /usr/share/fonts/truetype/dejavu)
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kShapeSide = 64;
constexpr int kSheetWidth = 256, kSheetHeight = 128;
constexpr int kFirstGlyph = 32, kLastGlyph = 136;
constexpr int kGlyphHeight = 13, kGlyphPixelSize = 11, kGlyphTop = 2, kGlyphGap = 2;
constexpr uint32_t kFirstImageOffset = 256;
// The newer format's sheet: 96 cells of 9 x 18 from (1, 1), two clear pixels between cells so that
// each glyph quad's one-pixel margin samples clear pixels.
constexpr int kMonoFirst = 32, kMonoLast = 127;
constexpr int kMonoAdvance = 9, kMonoHeight = 18, kMonoPixelSize = 15, kMonoMargin = 1, kMonoGap = 2;

void PutU32(std::vector<uint8_t>* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint8_t Unit(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// A "RAW " page of 32-bit R, G, B, A pixels.
std::vector<uint8_t> RawPage(int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> page;
    PutU32(&page, 0x20574152u);
    PutU32(&page, static_cast<uint32_t>(width));
    PutU32(&page, static_cast<uint32_t>(height));
    PutU32(&page, 0);
    page.insert(page.end(), rgba.begin(), rgba.end());
    return page;
}

// White, with the alpha a function of the position relative to the centre, in units of half the
// side (so the inscribed circle has radius 1).
std::vector<uint8_t> Shape(const std::function<double(double x, double y)>& alpha) {
    std::vector<uint8_t> rgba;
    const double half = kShapeSide / 2.0;
    for (int j = 0; j < kShapeSide; ++j)
        for (int i = 0; i < kShapeSide; ++i) {
            const double x = (i + 0.5 - half) / half, y = (j + 0.5 - half) / half;
            rgba.insert(rgba.end(), {255, 255, 255, Unit(alpha(x, y))});
        }
    return RawPage(kShapeSide, kShapeSide, rgba);
}

// A smooth step from 1 inside `edge` to 0 one pixel (in shape units) beyond it.
double Inside(double distance, double edge) { return std::clamp((edge - distance) * 32.0 + 0.5, 0.0, 1.0); }

// A repeatable value in [0, 1) for an integer lattice point.
double Hash(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0;
}

// Smoothly interpolated lattice noise, summed over three octaves.
double Noise(double x, double y) {
    double total = 0, weight = 0.5;
    for (int octave = 0; octave < 3; ++octave, x *= 2, y *= 2, weight /= 2) {
        const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
        const double fx = x - ix, fy = y - iy;
        const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        const double top = Hash(ix, iy) + (Hash(ix + 1, iy) - Hash(ix, iy)) * sx;
        const double bottom = Hash(ix, iy + 1) + (Hash(ix + 1, iy + 1) - Hash(ix, iy + 1)) * sx;
        total += weight * (top + (bottom - top) * sy);
    }
    return total / 0.875;
}

double Radius(double x, double y) { return std::sqrt(x * x + y * y); }

// Distance from (x, y) to the segment through the centre at that angle, of half-length `length`.
double SegmentDistance(double x, double y, double angle, double length) {
    const double dx = std::cos(angle), dy = std::sin(angle);
    const double along = std::clamp(x * dx + y * dy, -length, length);
    return Radius(x - along * dx, y - along * dy);
}

std::vector<std::vector<uint8_t>> ParticleShapes() {
    std::vector<std::function<double(double, double)>> shapes = {
        // pixel: a 4 x 4 block in the middle
        [](double x, double y) { return std::fabs(x) < 0.125 && std::fabs(y) < 0.125 ? 1.0 : 0.0; },
        // disk
        [](double x, double y) { return Inside(Radius(x, y), 0.94); },
        // square
        [](double x, double y) { return Inside(std::max(std::fabs(x), std::fabs(y)), 0.875); },
        // line: a bar across, fading at its ends
        [](double x, double y) { return Inside(std::fabs(y), 0.09) * std::clamp((0.97 - std::fabs(x)) * 4.0, 0.0, 1.0); },
        // star: five points, the rim between 0.94 and 0.38 by angle
        [](double x, double y) {
            const double angle = std::atan2(x, -y);
            const double sector = std::fmod(angle + 2 * kPi + kPi / 5, 2 * kPi / 5) - kPi / 5;
            const double rim = 0.38 + (0.94 - 0.38) * (1.0 - std::fabs(sector) / (kPi / 5));
            return Inside(Radius(x, y), rim);
        },
        // circle: an outline
        [](double x, double y) { return Inside(std::fabs(Radius(x, y) - 0.88), 0.05); },
        // ring: a soft band
        [](double x, double y) { const double d = (Radius(x, y) - 0.66) / 0.16; return std::exp(-d * d); },
        // sphere: bright in the middle, falling off to the rim
        [](double x, double y) { const double d = Radius(x, y); return d < 1 ? std::sqrt(1 - d * d) : 0.0; },
        // flare: a hot core with a wide glow
        [](double x, double y) { const double d = Radius(x, y); return std::max(0.0, 1.0 / (1.0 + 60.0 * d * d) - 0.02) * 1.02; },
        // spark: four thin rays
        [](double x, double y) {
            double v = 0;
            for (int k = 0; k < 4; ++k) {
                const double width = 0.03 + 0.05 * std::max(0.0, 1.0 - Radius(x, y));
                v = std::max(v, Inside(SegmentDistance(x, y, k * kPi / 4, 0.95 - (k % 2) * 0.35), width));
            }
            return v * std::clamp(1.1 - Radius(x, y), 0.0, 1.0);
        },
        // explosion: a ragged burst
        [](double x, double y) {
            const double angle = std::atan2(y, x);
            const double rim = 0.55 + 0.4 * Noise(std::cos(angle) * 2 + 3, std::sin(angle) * 2 + 3);
            return std::clamp((rim - Radius(x, y)) * 4.0, 0.0, 1.0) * (0.7 + 0.3 * Noise(x * 3 + 9, y * 3 + 9));
        },
        // cloud: soft lumps
        [](double x, double y) {
            const double blobs[5][3] = {{-0.35, 0.1, 0.45}, {0.3, 0.15, 0.5}, {0.0, -0.25, 0.5}, {-0.1, 0.35, 0.4}, {0.45, -0.2, 0.35}};
            double v = 0;
            for (const auto& b : blobs) {
                const double d = Radius(x - b[0], y - b[1]) / b[2];
                v = std::max(v, d < 1 ? 1 - d * d : 0.0);
            }
            return v * (0.75 + 0.25 * Noise(x * 4 + 20, y * 4 + 20));
        },
        // smoke: a faint, uneven puff
        [](double x, double y) {
            const double d = Radius(x, y);
            return std::max(0.0, 1 - d) * (0.35 + 0.65 * Noise(x * 2.5 + 40, y * 2.5 + 40)) * 0.8;
        },
        // snow: six arms with side branches
        [](double x, double y) {
            double v = 0;
            for (int k = 0; k < 6; ++k) {
                const double angle = k * kPi / 3;
                v = std::max(v, Inside(SegmentDistance(x, y, angle, 0.92), 0.045));
                const double bx = x - 0.5 * std::cos(angle), by = y - 0.5 * std::sin(angle);
                v = std::max(v, Inside(SegmentDistance(bx, by, angle + kPi / 3, 0.22), 0.04));
                v = std::max(v, Inside(SegmentDistance(bx, by, angle - kPi / 3, 0.22), 0.04));
            }
            return v;
        },
    };
    std::vector<std::vector<uint8_t>> pages;
    for (const auto& shape : shapes) pages.push_back(Shape(shape));
    return pages;
}

// The characters 127 to 136 as the Windows code page shows them (127, which it leaves empty, as a
// house; 129, unassigned, as the replacement mark).
uint32_t CodePointOf(int character) {
    static const uint32_t kHigh[] = {0x2302, 0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6};
    return character < 127 ? static_cast<uint32_t>(character) : kHigh[character - 127];
}

struct Glyph {
    int x, y, advance, height;
};

// Draws a rendered glyph's coverage into an alpha plane at (left, baseline), clipped to the box
// (x0, y0, x1, y1).
void Blit(const FT_GlyphSlot slot, int left, int baseline, std::vector<uint8_t>* alpha, int planeWidth, int x0, int y0, int x1, int y1) {
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int x = left + slot->bitmap_left + static_cast<int>(column);
            const int y = baseline - slot->bitmap_top + static_cast<int>(row);
            if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
            uint8_t& out = (*alpha)[static_cast<size_t>(y) * planeWidth + x];
            out = std::max(out, bitmap.buffer[row * bitmap.pitch + column]);
        }
}

bool FontSheet(FT_Library library, const std::string& fontDir, std::vector<uint8_t>* page, std::vector<Glyph>* glyphs) {
    FT_Face face;
    if (FT_New_Face(library, (fontDir + "/DejaVuSansMono.ttf").c_str(), 0, &face) != 0) return false;
    FT_Set_Pixel_Sizes(face, 0, kGlyphPixelSize);
    // The descent stays inside the cell (the underscore sits in its last rows); the ascent may give
    // up a row that no character of the set reaches.
    const int baseline = kGlyphHeight - static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    std::vector<uint8_t> alpha(static_cast<size_t>(kSheetWidth) * kSheetHeight, 0);
    int x = 0, y = kGlyphTop;
    for (int c = kFirstGlyph; c <= kLastGlyph; ++c) {
        if (FT_Load_Char(face, CodePointOf(c), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return false;
        const int advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
        if (x + advance > kSheetWidth) {
            x = 0;
            y += kGlyphHeight + kGlyphGap;
        }
        glyphs->push_back({x, y, advance, kGlyphHeight});
        Blit(face->glyph, x, y + baseline, &alpha, kSheetWidth, x, y, x + advance, y + kGlyphHeight);
        x += advance + kGlyphGap;
    }
    FT_Done_Face(face);
    std::vector<uint8_t> rgba;
    for (uint8_t a : alpha) rgba.insert(rgba.end(), {255, 255, 255, a});
    *page = RawPage(kSheetWidth, kSheetHeight, rgba);
    return true;
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

std::vector<uint8_t> EncodePng(int width, int height, int channels, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, nullptr);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row)
        png_write_row(png, const_cast<png_bytep>(pixels.data() + static_cast<size_t>(row) * width * channels));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct MonoGlyph {
    int x, y, w, h, shift, offset;
};

// The newer format's built-in font: each character in a cell of the advance's width, on its
// baseline, as an RGBA PNG (white, the coverage in alpha).
bool MonoFontSheet(FT_Library library, const std::string& fontDir, std::vector<uint8_t>* png, std::vector<MonoGlyph>* glyphs) {
    FT_Face face;
    if (FT_New_Face(library, (fontDir + "/DejaVuSansMono-Bold.ttf").c_str(), 0, &face) != 0) return false;
    FT_Set_Pixel_Sizes(face, 0, kMonoPixelSize);
    const int baseline = kMonoHeight - static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    std::vector<uint8_t> alpha(static_cast<size_t>(kSheetWidth) * kSheetHeight, 0);
    int x = kMonoMargin, y = kMonoMargin;
    for (int c = kMonoFirst; c <= kMonoLast; ++c) {
        if (FT_Load_Char(face, CodePointOf(c), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return false;
        if (x + kMonoAdvance + kMonoMargin > kSheetWidth) {
            x = kMonoMargin;
            y += kMonoHeight + kMonoGap;
        }
        if (y + kMonoHeight + kMonoMargin > kSheetHeight) return false;
        glyphs->push_back({x, y, kMonoAdvance, kMonoHeight, kMonoAdvance, 0});
        Blit(face->glyph, x, y + baseline, &alpha, kSheetWidth, x, y, x + kMonoAdvance, y + kMonoHeight);
        x += kMonoAdvance + kMonoGap;
    }
    FT_Done_Face(face);
    std::vector<uint8_t> rgba;
    for (uint8_t a : alpha) rgba.insert(rgba.end(), {255, 255, 255, a});
    *png = EncodePng(kSheetWidth, kSheetHeight, 4, rgba);
    return !png->empty();
}

// A white ring with a dark edge around a clear middle, marking a point.
std::vector<uint8_t> PointMarker() {
    std::vector<uint8_t> rgba;
    for (int j = 0; j < kShapeSide; ++j)
        for (int i = 0; i < kShapeSide; ++i) {
            const double d = Radius(i + 0.5 - 32, j + 0.5 - 32);
            const double ring = std::clamp(4.5 - std::fabs(d - 20), 0.0, 1.0);
            const double edge = std::clamp(6.5 - std::fabs(d - 20), 0.0, 1.0);
            const uint8_t grey = Unit(ring);
            rgba.insert(rgba.end(), {grey, grey, grey, Unit(edge)});
        }
    return EncodePng(kShapeSide, kShapeSide, 4, rgba);
}

// A dark blue field, lighter towards the bottom, with the engine's name across the middle.
bool LoadingImage(FT_Library library, const std::string& fontDir, std::vector<uint8_t>* page) {
    constexpr int kWidth = 1920, kHeight = 1080;
    FT_Face face;
    if (FT_New_Face(library, (fontDir + "/DejaVuSans-Bold.ttf").c_str(), 0, &face) != 0) return false;
    FT_Set_Pixel_Sizes(face, 0, 160);
    const std::string name = "Kestle";
    int width = 0;
    for (char c : name) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) != 0) return false;
        width += static_cast<int>(face->glyph->advance.x >> 6);
    }
    std::vector<uint8_t> text(static_cast<size_t>(kWidth) * kHeight, 0);
    int pen = (kWidth - width) / 2;
    const int baseline = kHeight / 2 + 50;
    for (char c : name) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) return false;
        Blit(face->glyph, pen, baseline, &text, kWidth, 0, 0, kWidth, kHeight);
        pen += static_cast<int>(face->glyph->advance.x >> 6);
    }
    FT_Done_Face(face);
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int j = 0; j < kHeight; ++j) {
        const double t = static_cast<double>(j) / (kHeight - 1);
        const double base[3] = {16 + 16 * t, 24 + 24 * t, 40 + 36 * t};
        for (int i = 0; i < kWidth; ++i) {
            const double a = text[static_cast<size_t>(j) * kWidth + i] / 255.0;
            for (double b : base) rgb.push_back(static_cast<uint8_t>(std::lround(b + (235 - b) * a)));
        }
    }
    *page = EncodePng(kWidth, kHeight, 3, rgb);
    return !page->empty();
}

void WriteArray(FILE* out, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) std::fprintf(out, "%u,%s", bytes[i], i % 32 == 31 ? "\n" : "");
    std::fprintf(out, "\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp [FONT_DIR]\n", argv[0]);
        return 2;
    }
    const std::string fontDir = argc > 2 ? argv[2] : "/usr/share/fonts/truetype/dejavu";
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) return 1;

    std::vector<std::vector<uint8_t>> images;
    std::vector<uint8_t> white;
    for (int i = 0; i < kShapeSide * kShapeSide; ++i) white.insert(white.end(), {255, 255, 255, 255});
    images.push_back(RawPage(kShapeSide, kShapeSide, white));
    for (auto& shape : ParticleShapes()) images.push_back(std::move(shape));
    std::vector<uint8_t> sheet, loading;
    std::vector<Glyph> glyphs;
    if (!FontSheet(library, fontDir, &sheet, &glyphs) || !LoadingImage(library, fontDir, &loading)) {
        std::fprintf(stderr, "the DejaVu fonts in %s could not be rendered\n", fontDir.c_str());
        return 1;
    }
    images.push_back(std::move(sheet));
    images.push_back(PointMarker());
    images.push_back(std::move(loading));
    std::vector<uint8_t> monoSheet;
    std::vector<MonoGlyph> monoGlyphs;
    if (!MonoFontSheet(library, fontDir, &monoSheet, &monoGlyphs)) {
        std::fprintf(stderr, "the DejaVu fonts in %s could not be rendered\n", fontDir.c_str());
        return 1;
    }
    FT_Done_FreeType(library);

    std::vector<uint8_t> directory;
    PutU32(&directory, static_cast<uint32_t>(images.size()));
    uint32_t offset = kFirstImageOffset;
    for (const auto& image : images) {
        PutU32(&directory, static_cast<uint32_t>(image.size()));
        PutU32(&directory, offset);
        offset += static_cast<uint32_t>((image.size() + 3) & ~size_t{3});
    }
    directory.resize(kFirstImageOffset, 0);
    for (const auto& image : images) {
        directory.insert(directory.end(), image.begin(), image.end());
        directory.resize((directory.size() + 3) & ~size_t{3}, 0);
    }

    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "// Made by tools/embedded_images/make_embedded_images from the DejaVu fonts; do not edit.\n");
    std::fprintf(out, "#include \"assets/textures/embedded_textures_data.h\"\n\n");
    std::fprintf(out, "alignas(4) const uint8_t kEmbeddedTextureDirectory[%zu] = {\n", directory.size());
    WriteArray(out, directory);
    std::fprintf(out, "};\n\nconst uint32_t kEmbeddedTextureDirectorySize = %zu;\n\n", directory.size());
    std::fprintf(out, "const uint8_t kDebugFontGlyphs[%d][4] = {\n", kLastGlyph - kFirstGlyph + 1);
    for (const Glyph& g : glyphs) std::fprintf(out, "{%d,%d,%d,%d},\n", g.x, g.y, g.advance, g.height);
    std::fprintf(out, "};\n\n");
    std::fprintf(out, "alignas(4) const uint8_t kMonoFontSheet[%zu] = {\n", monoSheet.size());
    WriteArray(out, monoSheet);
    std::fprintf(out, "};\n\nconst uint32_t kMonoFontSheetSize = %zu;\n\n", monoSheet.size());
    std::fprintf(out, "const int16_t kMonoFontGlyphs[%d][6] = {\n", kMonoLast - kMonoFirst + 1);
    for (const MonoGlyph& g : monoGlyphs) std::fprintf(out, "{%d,%d,%d,%d,%d,%d},\n", g.x, g.y, g.w, g.h, g.shift, g.offset);
    std::fprintf(out, "};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
