/*
 * Packs pixels into byte ops that describe each pixel by what came before it. The encoder walks
 * the image with a current pixel and a 64-entry index, trying a run first, then an index hit, then
 * a difference. Both pieces of state must change just as a decoder's would, or later ops would
 * mean other pixels. The bzip2 form compresses the finished page, header included, and puts a
 * header of its own before it.
 */
#include "packbuilder/qoif_page.h"

#include <bzlib.h>

#include "packbuilder/byte_buffer.h"

namespace packbuilder {

namespace {

uint8_t Channel(uint32_t pixel, int c) { return static_cast<uint8_t>(pixel >> (8 * c)); }
// The XOR of the four channels, cut to 6 bits: 0xFF000000 goes to slot 63.
int Slot(uint32_t pixel) { return (Channel(pixel, 0) ^ Channel(pixel, 1) ^ Channel(pixel, 2) ^ Channel(pixel, 3)) & 63; }
// The change of a channel as a signed byte.
int Delta(uint32_t from, uint32_t to, int c) { return static_cast<int8_t>(static_cast<uint8_t>(Channel(to, c) - Channel(from, c))); }
bool Within(int value, int least, int most) { return value >= least && value <= most; }

// Up to 32 pixels take one byte holding count - 1. Longer runs take two bytes with a 13-bit value
// of run - 33, so 8224 is the most: 100 gives 67, written 60 43, and 8225 gives 7F FF and then 40
// for the last pixel.
void Runs(std::vector<uint8_t>* ops, uint64_t count) {
    while (count > 0) {
        if (count <= 32) {
            ops->push_back(static_cast<uint8_t>(0x40 | (count - 1)));
            return;
        }
        const uint64_t run = count < 8224 ? count : 8224;
        const uint64_t value = run - 33;
        ops->push_back(static_cast<uint8_t>(0x60 | (value >> 8)));
        ops->push_back(static_cast<uint8_t>(value & 0xFF));
        count -= run;
    }
}

// One op that turns `from` into `to` and stores it.
void Difference(std::vector<uint8_t>* ops, uint32_t from, uint32_t to) {
    // The changes wrap at 256, so going from 255 to 1 counts as +2 and can still use a short op.
    const int r = Delta(from, to, 0), g = Delta(from, to, 1), b = Delta(from, to, 2), a = Delta(from, to, 3);
    if (a == 0 && Within(r, -2, 1) && Within(g, -2, 1) && Within(b, -2, 1)) {
        // The masks keep the low bits of the signed change: r +1, g 0, b -1 gives 0x80 | 0x10 | 3
        // = 0x93.
        ops->push_back(static_cast<uint8_t>(0x80 | (r & 3) << 4 | (g & 3) << 2 | (b & 3)));
    } else if (a == 0 && Within(r, -16, 15) && Within(g, -8, 7) && Within(b, -8, 7)) {
        // Two bytes: 3 bits of tag, 5 of red, 4 of green and 4 of blue.
        ops->push_back(static_cast<uint8_t>(0xC0 | (r & 0x1F)));
        ops->push_back(static_cast<uint8_t>((g & 0xF) << 4 | (b & 0xF)));
    } else if (Within(r, -16, 15) && Within(g, -16, 15) && Within(b, -16, 15) && Within(a, -16, 15)) {
        // Three bytes: 4 bits of tag and 5 for each channel, so red and blue are split across byte
        // borders.
        ops->push_back(static_cast<uint8_t>(0xE0 | (r & 0x1F) >> 1));
        ops->push_back(static_cast<uint8_t>((r & 1) << 7 | (g & 0x1F) << 2 | (b & 0x1F) >> 3));
        ops->push_back(static_cast<uint8_t>((b & 7) << 5 | (a & 0x1F)));
    } else {
        // The low four bits tell which channels follow, red as 8 down to alpha as 1. When green
        // and alpha change, the op is 0xF5 and two bytes follow.
        uint8_t op = 0xF0;
        for (int c = 0; c < 4; ++c)
            if (Channel(from, c) != Channel(to, c)) op |= static_cast<uint8_t>(8 >> c);
        ops->push_back(op);
        for (int c = 0; c < 4; ++c)
            if (Channel(from, c) != Channel(to, c)) ops->push_back(Channel(to, c));
    }
}

} // namespace

std::vector<uint8_t> EncodeQoifPage(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> ops;
    // The state before the first pixel is opaque black, so an image that begins with it begins
    // with a run.
    uint32_t current = 0xFF000000u;
    uint32_t index[64] = {};
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count && i < pixels.size();) {
        const uint32_t pixel = pixels[i];
        if (pixel == current) {
            size_t run = 1;
            while (i + run < count && pixels[i + run] == current) ++run;
            Runs(&ops, run);
            i += run;
            continue;
        }
        // The op is the slot number itself, 0 to 63. The index needs no update, as the pixel is
        // already there.
        if (index[Slot(pixel)] == pixel) {
            ops.push_back(static_cast<uint8_t>(Slot(pixel)));
            current = pixel;
        } else {
            Difference(&ops, current, pixel);
            current = pixel;
            // Replaces whatever pixel shared the slot; the slot is then the newest pixel's.
            index[Slot(pixel)] = pixel;
        }
        ++i;
    }
    ByteBuffer page;
    page.Bytes("fioq", 4);
    page.U16(static_cast<uint16_t>(width));
    page.U16(static_cast<uint16_t>(height));
    // The length of the ops alone, without the 12 bytes of header.
    page.U32(static_cast<uint32_t>(ops.size()));
    std::vector<uint8_t> out = page.Data();
    out.insert(out.end(), ops.begin(), ops.end());
    return out;
}

bool EncodeBzipQoifPage(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, std::vector<uint8_t>* out,
                        std::string* error) {
    std::vector<uint8_t> inner = EncodeQoifPage(width, height, pixels);
    // bzip2's own bound for its output.
    std::vector<uint8_t> packed(inner.size() + inner.size() / 100 + 600);
    // Goes in as the room in `packed` and comes back as the compressed length, which limits the
    // copy below.
    unsigned int size = static_cast<unsigned int>(packed.size());
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &size, reinterpret_cast<char*>(inner.data()),
                                 static_cast<unsigned int>(inner.size()), 9, 0, 0) != BZ_OK) {
        *error = "bzip2 refused the page";
        return false;
    }
    ByteBuffer page;
    page.Bytes("2zoq", 4);
    page.U16(static_cast<uint16_t>(width));
    page.U16(static_cast<uint16_t>(height));
    // The size before compression, with the inner page's header counted.
    page.U32(static_cast<uint32_t>(inner.size()));
    *out = page.Data();
    out->insert(out->end(), packed.begin(), packed.begin() + size);
    return true;
}

} // namespace packbuilder
