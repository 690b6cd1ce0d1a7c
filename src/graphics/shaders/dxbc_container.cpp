#include "graphics/shaders/dxbc_container.h"

#include <cstdio>
#include <cstring>

#include "foundation/text/md5.h"
#include "script/package/package_bytes.h"

namespace {

constexpr uint32_t kHead = 32;           // magic, checksum, version, size, chunk count
constexpr uint32_t kSignatureHead = 8;   // element count, and where the first element starts

bool Fail(std::string* error, const char* format, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    *error = text;
    return false;
}

// The chunks vkd3d-shader reads, each of a part of the program, with an element's layout for the
// signatures: its size and where its six words start in it.
struct ChunkKind {
    char tag[5];
    int part; // 0 the token stream, 1 the input, 2 the output, 3 the patch-constant signature
    uint32_t elementSize;
    uint32_t elementAt;
};
constexpr ChunkKind kChunkKinds[] = {
    {"SHDR", 0, 0, 0},  {"SHEX", 0, 0, 0},  {"ISGN", 1, 24, 0}, {"ISG1", 1, 32, 4}, {"OSGN", 2, 24, 0},
    {"OSG5", 2, 28, 4}, {"OSG1", 2, 32, 4}, {"PCSG", 3, 24, 0}, {"PSG1", 3, 32, 4},
};
constexpr const char* kPartNames[] = {"token streams", "input signatures", "output signatures",
                                      "patch-constant signatures"};

bool ReadSignature(const uint8_t* chunk, uint32_t size, const ChunkKind& kind, std::vector<DxbcSignatureElement>* out,
                   std::string* error) {
    const std::string tag = kind.tag;
    if (size < kSignatureHead) {
        *error = "its " + tag + " chunk (" + std::to_string(size) + " bytes) is shorter than its head";
        return false;
    }
    // vkd3d-shader reads the elements straight after the head, whatever the head says.
    const uint32_t count = Package_ReadU32(chunk);
    if (Package_ReadU32(chunk + 4) != kSignatureHead) {
        *error = "its " + tag + " chunk's elements do not follow its head";
        return false;
    }
    if (count > (size - kSignatureHead) / kind.elementSize) {
        *error = "its " + tag + " chunk's elements reach past the chunk";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = chunk + kSignatureHead + kind.elementSize * i + kind.elementAt;
        const uint32_t name = Package_ReadU32(e);
        const void* end = name < size ? std::memchr(chunk + name, 0, size - name) : nullptr;
        if (end == nullptr) {
            *error = "its " + tag + " chunk's name of element " + std::to_string(i) + " lies outside the chunk";
            return false;
        }
        out->push_back(DxbcSignatureElement{
            std::string(reinterpret_cast<const char*>(chunk + name), static_cast<const uint8_t*>(end) - (chunk + name)),
            Package_ReadU32(e + 4), Package_ReadU32(e + 8), Package_ReadU32(e + 12), Package_ReadU32(e + 16), e[20]});
    }
    return true;
}

} // namespace

bool Dxbc_IsBytecode(const uint8_t* bytes, size_t size) { return size >= 4 && std::memcmp(bytes, "DXBC", 4) == 0; }

bool Dxbc_Read(const uint8_t* bytes, size_t available, DxbcProgram* out, std::string* error) {
    *out = DxbcProgram{};
    if (!Dxbc_IsBytecode(bytes, available)) return Fail(error, "it does not start with DXBC");
    if (available < kHead) return Fail(error, "its head (%u bytes) reaches past its %u bytes", kHead,
                                       static_cast<uint32_t>(available));
    const uint32_t size = Package_ReadU32(bytes + 24);
    if (size < kHead || size > available)
        return Fail(error, "its size (%u bytes) runs past its block of %u bytes", size, static_cast<uint32_t>(available));
    out->size = size;
    const uint32_t chunks = Package_ReadU32(bytes + 28);
    if (chunks > (size - kHead) / 4) return Fail(error, "its table of %u chunks reaches past its %u bytes", chunks, size);
    // The chunk each part was first read from, and its tag; -1 for none.
    int64_t first[4] = {-1, -1, -1, -1};
    const char* firstTag[4] = {};
    for (uint32_t i = 0; i < chunks; ++i) {
        const uint32_t at = Package_ReadU32(bytes + kHead + 4 * i);
        if (at < kHead || at > size - 8)
            return Fail(error, "its chunk %u (at offset %u) lies outside its %u bytes", i, at, size);
        const uint32_t length = Package_ReadU32(bytes + at + 4);
        if (length > size - 8 - at)
            return Fail(error, "its chunk %u (%u bytes at offset %u) runs past its end", i, length, at);
        const uint8_t* body = bytes + at + 8;
        const ChunkKind* kind = nullptr;
        for (const ChunkKind& k : kChunkKinds)
            if (std::memcmp(bytes + at, k.tag, 4) == 0) kind = &k;
        if (kind == nullptr) continue;
        if (first[kind->part] >= 0) {
            if (out->repeated.empty())
                out->repeated = std::string("two ") + kPartNames[kind->part] + " (chunk " +
                                std::to_string(first[kind->part]) + ", " + firstTag[kind->part] + ", and chunk " +
                                std::to_string(i) + ", " + kind->tag + ")";
            continue;
        }
        first[kind->part] = i;
        firstTag[kind->part] = kind->tag;
        if (kind->part != 0) {
            // Each signature is read whole: vkd3d-shader reads a patch-constant one too, which a
            // vertex or pixel program has no use for, and trusts that an ISG1, OSG1 or PSG1 element
            // is no longer than an ISGN one.
            std::vector<DxbcSignatureElement> unused;
            std::vector<DxbcSignatureElement>* list =
                kind->part == 1 ? &out->inputs : kind->part == 2 ? &out->outputs : &unused;
            if (!ReadSignature(body, length, *kind, list, error)) return false;
        } else {
            if (length < 8) return Fail(error, "its token stream (%u bytes) is shorter than its head", length);
            const uint32_t version = Package_ReadU32(body);
            const uint32_t words = Package_ReadU32(body + 4);
            if (words < 2 || words > length / 4)
                return Fail(error, "its token stream of %u words is truncated at %u bytes", words, length);
            const uint32_t type = version >> 16;
            if (type > 1) return Fail(error, "its program is of type %u, neither a pixel nor a vertex program", type);
            out->pixel = type == 0;
            out->streamAt = at + 8;
            out->streamWords = words;
            out->model = (version >> 4) & 0xF;
        }
    }
    if (first[0] < 0) return Fail(error, "it holds no token stream (SHDR or SHEX chunk)");
    return true;
}

// Every update below ends on a block's edge, so MD5's own state holds each block's result and its
// finalisation (padding and length) never runs.
void Dxbc_Seal(uint8_t* container, size_t size) {
    constexpr size_t kSkipped = 20; // the magic and the checksum itself
    const uint8_t* data = container + kSkipped;
    size -= kSkipped;
    const uint32_t bits = static_cast<uint32_t>(size * 8);
    Md5Context md5;
    Md5_Init(&md5);
    const size_t whole = size / 64 * 64;
    Md5_Update(&md5, data, whole);
    const size_t rest = size - whole;
    uint8_t block[64] = {};
    if (rest >= 56) {
        std::memcpy(block, data + whole, rest);
        block[rest] = 0x80;
        Md5_Update(&md5, block, sizeof block);
        std::memset(block, 0, sizeof block);
        Dxbc_PutWord(block, bits);
    } else {
        Dxbc_PutWord(block, bits);
        std::memcpy(block + 4, data + whole, rest);
        block[4 + rest] = 0x80;
    }
    Dxbc_PutWord(block + 60, (bits >> 2) | 1);
    Md5_Update(&md5, block, sizeof block);
    for (int i = 0; i < 4; ++i) Dxbc_PutWord(container + 4 + 4 * i, md5.state[i]);
}
