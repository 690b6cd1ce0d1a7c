/*
 * Locates and reads the files a source names, and checks image and sound bytes by their headers
 * before they are used. The checks work on bytes already in memory and decode neither pixels nor
 * samples. PNG stores its numbers big-endian and RIFF little-endian, hence the two sets of
 * readers, which do no bounds checks of their own: each caller first makes sure that enough bytes
 * are there.
 */
#include "packbuilder/source_files.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace packbuilder {

namespace {

// The bytes 00 00 01 00 read as 256 here and as 65536 in LittleU32.
uint32_t BigU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 | static_cast<uint32_t>(at[2]) << 8 |
           at[3];
}
uint32_t LittleU32(const uint8_t* at) {
    return at[0] | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}
uint16_t LittleU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

bool CheckWav(const std::vector<uint8_t>& bytes, std::string* reason) {
    // The chunks after "WAVE": "fmt " must come before "data", each padded to an even length.
    bool format = false;
    // The walk starts after "RIFF", the length and "WAVE", 12 bytes in, and goes on while a whole
    // 8-byte chunk header fits.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint8_t* chunk = bytes.data() + at;
        const uint32_t length = LittleU32(chunk + 4);
        // The loop condition keeps this subtraction from wrapping, and comparing this way avoids a
        // sum that a huge length could overflow.
        if (length > bytes.size() - at - 8) break;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) break;
            const uint16_t kind = LittleU16(chunk + 8);
            const uint16_t bits = LittleU16(chunk + 22);
            // Counted from the chunk's start, the format kind is at 8 (1 is PCM), the channel
            // count at 10 and the bits per sample at 22; the minimum length of 16 covers them.
            if (kind != 1 || (bits != 8 && bits != 16) || LittleU16(chunk + 10) == 0) {
                *reason = "its samples are not 8- or 16-bit PCM";
                return false;
            }
            format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (format) return true;
            break;
        }
        // The pad byte is not part of the stored length: a chunk of length 5 takes 8 + 5 + 1 = 14
        // bytes.
        at += 8 + length + (length & 1);
    }
    *reason = "its fmt and data chunks are missing or damaged";
    return false;
}

} // namespace

// For the source "game/main.txt", "jump.wav" becomes "game/jump.wav". A source name without a
// slash leaves the path as it is, relative to the working directory.
std::string PathBesideSource(const SourceContext& context, const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    const std::string& source = context.FileName();
    const size_t slash = source.rfind('/');
    return slash == std::string::npos ? path : source.substr(0, slash + 1) + path;
}

// Earlier contents of bytes are replaced, and an empty file counts as read.
bool ReadFileBesideSource(SourceContext& context, const Token& name, std::vector<uint8_t>* bytes) {
    if (name.kind != Token::STRING) return context.Fail(name.line, "a file is named by a quoted path");
    const std::string path = PathBesideSource(context, name.text);
    std::ifstream file(path, std::ios::binary);
    if (!file) return context.Fail(name.line, "the file " + path + " cannot be read");
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

bool ReadPngSize(const std::vector<uint8_t>& bytes, PngSize* size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 33 bytes are the 8-byte signature and the full IHDR chunk: length, type, 13 bytes of data
    // and CRC. The size test comes first because the others read at fixed places.
    if (bytes.size() < 33 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
        std::memcmp(bytes.data() + 12, "IHDR", 4) != 0 || BigU32(bytes.data() + 8) != 13)
        return false;
    size->width = BigU32(bytes.data() + 16);
    size->height = BigU32(bytes.data() + 20);
    return size->width != 0 && size->height != 0;
}

bool CheckSoundFile(const std::vector<uint8_t>& bytes, std::string* reason) {
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
        return CheckWav(bytes, reason);
    // An Ogg page header is 27 bytes and its segment table; the first packet of a Vorbis stream
    // is the identification header, "\x01vorbis".
    if (bytes.size() >= 28 && std::memcmp(bytes.data(), "OggS", 4) == 0) {
        // Byte 26 counts the segments, with one table byte for each, so a page with a single
        // segment has its packet at 28.
        const size_t packet = 27 + static_cast<size_t>(bytes[26]);
        if (packet + 7 <= bytes.size() && std::memcmp(bytes.data() + packet, "\x01vorbis", 7) == 0) return true;
        *reason = "its Ogg stream is not Vorbis";
        return false;
    }
    *reason = "it is neither a WAV nor an Ogg Vorbis file";
    return false;
}

} // namespace packbuilder
