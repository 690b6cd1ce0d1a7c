#include "graphics/shaders/dxbc_container.h"

#include <cstdio>
#include <cstring>

#include "foundation/text/md5.h"
#include "script/package/package_bytes.h"

namespace {

constexpr uint32_t kHead = 32;           // magic, checksum, version, size, chunk count
constexpr uint32_t kSignatureElement = 24;

bool Fail(std::string* error, const char* format, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    *error = text;
    return false;
}

bool ReadSignature(const uint8_t* chunk, uint32_t size, std::vector<DxbcSignatureElement>* out, std::string* error,
                   const char* tag) {
    if (size < 8) {
        *error = std::string("its ") + tag + " chunk (" + std::to_string(size) + " bytes) is shorter than its head";
        return false;
    }
    const uint32_t count = Package_ReadU32(chunk);
    const uint32_t first = Package_ReadU32(chunk + 4);
    if (first > size || count > (size - first) / kSignatureElement) {
        *error = std::string("its ") + tag + " chunk's elements reach past the chunk";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = chunk + first + kSignatureElement * i;
        const uint32_t name = Package_ReadU32(e);
        const void* end = name < size ? std::memchr(chunk + name, 0, size - name) : nullptr;
        if (end == nullptr) {
            *error = std::string("its ") + tag + " chunk's name of element " + std::to_string(i) + " lies outside the chunk";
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
    bool haveProgram = false;
    bool haveInputs = false;
    bool haveOutputs = false;
    for (uint32_t i = 0; i < chunks; ++i) {
        const uint32_t at = Package_ReadU32(bytes + kHead + 4 * i);
        if (at < kHead || at > size - 8)
            return Fail(error, "its chunk %u (at offset %u) lies outside its %u bytes", i, at, size);
        const uint32_t length = Package_ReadU32(bytes + at + 4);
        if (length > size - 8 - at)
            return Fail(error, "its chunk %u (%u bytes at offset %u) runs past its end", i, length, at);
        const uint8_t* body = bytes + at + 8;
        const uint8_t* tag = bytes + at;
        if (std::memcmp(tag, "ISGN", 4) == 0 && !haveInputs) {
            haveInputs = true;
            if (!ReadSignature(body, length, &out->inputs, error, "ISGN")) return false;
        } else if (std::memcmp(tag, "OSGN", 4) == 0 && !haveOutputs) {
            haveOutputs = true;
            if (!ReadSignature(body, length, &out->outputs, error, "OSGN")) return false;
        } else if ((std::memcmp(tag, "SHDR", 4) == 0 || std::memcmp(tag, "SHEX", 4) == 0) && !haveProgram) {
            haveProgram = true;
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
    if (!haveProgram) return Fail(error, "it holds no token stream (SHDR or SHEX chunk)");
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
