/*
 * Computes MD5 or SHA-1 over texts and files and returns the digest as hexadecimal text. Each
 * function creates one Digest, feeds it with Add as often as needed and ends with Text. Text
 * finalises the context, so it is called once and last.
 */
#include "system/os/text_digests.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/files/file_access.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/md5.h"
#include "foundation/text/sha1.h"
#include "foundation/text/utf8.h"

namespace {

constexpr size_t kFilePiece = 2048;

// One digest fed piece by piece.
class Digest {
public:
    // Only the chosen kind's context is initialised; the other stays unset, so Add and Text must
    // branch on the same m_kind.
    explicit Digest(DigestKind kind) : m_kind(kind) {
        if (kind == DigestKind::Md5)
            Md5_Init(&m_md5);
        else
            Sha1_Reset(&m_sha1);
    }

    void Add(const void* bytes, size_t count) {
        if (count == 0) return; // an empty piece may come without bytes at all
        if (m_kind == DigestKind::Md5)
            Md5_Update(&m_md5, bytes, count);
        else
            Sha1_Input(&m_sha1, bytes, count);
    }

    std::string Text() {
        // Room for SHA-1's 40 digits and the terminator; MD5 uses 33 bytes of it.
        char text[41];
        if (m_kind == DigestKind::Md5) {
            Md5_Final(&m_md5);
            // Each call writes two digits and a terminator, which the next call overwrites.
            for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", m_md5.digest[i]);
        } else {
            Sha1_Result(&m_sha1);
            // Words are printed by value, highest digits first, so the machine's byte order does
            // not matter.
            for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", m_sha1.intermediateHash[i]);
        }
        return text;
    }

private:
    DigestKind m_kind;
    Md5Context m_md5;
    Sha1Context m_sha1;
};

} // namespace

std::string Digest_TextUtf8(DigestKind kind, const char* text) {
    Digest digest(kind);
    // A null text gives the digest of an empty message, the same as "".
    if (text != nullptr) digest.Add(text, std::strlen(text));
    return digest.Text();
}

std::string Digest_TextUnicode(DigestKind kind, const char* text) {
    std::vector<uint8_t> units;
    const auto put = [&units](uint32_t unit) {
        units.push_back(static_cast<uint8_t>(unit & 0xFF));
        units.push_back(static_cast<uint8_t>((unit >> 8) & 0xFF));
    };
    // Utf8_GetChar moves the cursor on. "A" feeds the bytes 41 00, and U+1F600 feeds 00 F6 01 00.
    for (const char* cursor = text != nullptr ? text : ""; *cursor != '\0';) {
        const uint32_t codePoint = Utf8_GetChar(&cursor);
        put(codePoint & 0xFFFF);
        if (codePoint >= 0x10000) put(codePoint >> 16);
    }
    Digest digest(kind);
    digest.Add(units.data(), units.size());
    return digest.Text();
}

std::string Digest_File(DigestKind kind, const char* name) {
    if (name == nullptr) return "";
    Digest digest(kind);
    // The save area decides once it has the file: if opening it fails, the bundle is not tried. An
    // empty file still gives a digest, not "".
    if (SaveFileExists(name)) {
        char path[kResolvedPathBytes];
        ResolveSavePath(path, sizeof path, name);
        std::FILE* file = OpenFileUtf8(path, "rb");
        if (file == nullptr) return "";
        uint8_t piece[kFilePiece];
        for (size_t read; (read = std::fread(piece, 1, sizeof piece, file)) > 0;) digest.Add(piece, read);
        std::fclose(file);
        return digest.Text();
    }
    if (!BundleFileExists(name)) return "";
    int32_t size = 0;
    uint8_t* bytes = LoadBundleFile(name, &size);
    if (bytes == nullptr) return "";
    digest.Add(bytes, static_cast<size_t>(size));
    // The loaded buffer is this function's to release, once the digest has taken its bytes.
    MemoryManager_Free(bytes);
    return digest.Text();
}
