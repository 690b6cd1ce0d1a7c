/*
 * Turns one stage's container bytes into a ShaderReflection that owns copies of what it keeps.
 * ContainerReader does the bounds checking: it resolves header words to record tables and offsets
 * to names, and reports whatever does not fit. ShaderReflection_Parse walks the tables through it,
 * constant buffers before uniforms because a uniform's place is checked against its buffer's size,
 * and the program last. The first damage found is reported and ends the parse with false.
 */
#include "graphics/shaders/shader_reflection.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/shaders/dxbc_container.h"
#include "script/package/load_error.h"
#include "script/package/package_bytes.h"

namespace {

// A bounds-checked view of one container. It borrows both the bytes and `where`, so they must
// outlive it. Offsets count from `base`, not from the chunk's start.
class ContainerReader {
public:
    ContainerReader(const uint8_t* base, uint32_t available, const char* where)
        : m_base(base), m_available(available), m_where(where) {}

    // `at` is a byte position, not a word index, and is not checked here: the parser calls this
    // only for header words, after making sure the whole head is there.
    int32_t Word(uint32_t at) const { return static_cast<int32_t>(Package_ReadU32(m_base + at)); }

    // `count` records of `bytes` each at the offset in header word `offsetWord`.
    const uint8_t* Records(uint32_t countWord, uint32_t offsetWord, uint32_t bytes, const char* what, int32_t* count) {
        *count = Word(countWord);
        const uint32_t offset = static_cast<uint32_t>(Word(offsetWord));
        if (*count < 0) return Fail("the count of %s is negative (%d)", what, *count);
        // An empty table's offset is not looked at. The base is returned merely as a non-null
        // answer, since null means damage to the callers; their loops then run zero times.
        if (*count == 0) return m_base;
        // Widened to 64 bits so that a huge count cannot wrap into a small size that passes the
        // check below.
        const uint64_t size = static_cast<uint64_t>(*count) * bytes;
        // The offset is tested first so that the subtraction cannot wrap. With 100 bytes available
        // and offset 60, two 20-byte records just fit (40 <= 40), while three (60 > 40) are
        // refused.
        if (offset == 0 || offset > m_available || size > m_available - offset)
            return Fail("%s (%d records at offset %u) reach past the container (%u bytes)", what, *count, offset,
                        m_available);
        return m_base + offset;
    }

    bool Name(uint32_t offset, const char* what, int32_t index, std::string* out) {
        if (offset == 0 || offset >= m_available) {
            Fail("the name of %s %d (offset %u) lies outside the container", what, index, offset);
            return false;
        }
        // The search for the terminating zero stops at the container's end, so an unterminated
        // name is refused rather than read into the bytes that follow.
        const void* end = std::memchr(m_base + offset, 0, m_available - offset);
        if (end == nullptr) {
            Fail("the name of %s %d runs past the container", what, index);
            return false;
        }
        out->assign(reinterpret_cast<const char*>(m_base + offset), static_cast<const uint8_t*>(end) - (m_base + offset));
        return true;
    }

    // Returns null whatever the message, so Records can return it directly and the parser's
    // `Fail(...) != nullptr` is a short way to report and answer false. Text beyond 255 characters
    // is cut. The format attribute counts from 2 because `this` is argument 1.
    const uint8_t* Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[256];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        Game_ReportLoadError("Damaged game package: the SHDR chunk's %s: %s\n", m_where, text);
        return nullptr;
    }

    uint32_t Available() const { return m_available; }
    const uint8_t* Base() const { return m_base; }

private:
    const uint8_t* m_base;
    uint32_t m_available;
    const char* m_where;
};

} // namespace

// After a false answer `out` may hold the records read before the damage, so its contents count
// only when the answer is true.
bool ShaderReflection_Parse(const uint8_t* container, uint32_t available, const char* where, ShaderReflection* out) {
    *out = ShaderReflection{};
    ContainerReader reader(container, available, where);
    if (available < kShaderContainerHead) {
        reader.Fail("container head (%u bytes) reaches past the chunk (%u bytes left)", kShaderContainerHead, available);
        return false;
    }
    out->header = reader.Word(0);
    int32_t count;
    const uint8_t* records = reader.Records(4, 28, 20, "constant buffers", &count);
    if (records == nullptr) return false;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + 20 * i;
        ShaderBufferInfo buffer{{}, static_cast<int32_t>(Package_ReadU32(r + 4)), static_cast<int32_t>(Package_ReadU32(r + 16))};
        if (!reader.Name(Package_ReadU32(r), "constant buffer", i, &buffer.name)) return false;
        if (buffer.size < 0 || buffer.size > kShaderMaxBufferBytes)
            return reader.Fail("constant buffer %d declares %d bytes", i, buffer.size) != nullptr;
        out->buffers.push_back(std::move(buffer));
    }
    records = reader.Records(8, 32, 32, "uniforms", &count);
    if (records == nullptr) return false;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + 32 * i;
        ShaderUniformInfo u;
        if (!reader.Name(Package_ReadU32(r), "uniform", i, &u.name)) return false;
        // In the record's own order: the seven words at bytes 4 to 28, after the name's offset.
        int32_t* fields[] = {&u.buffer, &u.offset, &u.size, &u.cls, &u.columns, &u.rows, &u.elements};
        for (int32_t f = 0; f < 7; ++f) *fields[f] = static_cast<int32_t>(Package_ReadU32(r + 4 + 4 * f));
        // Writes go to the buffer's copy at the uniform's place, so the place must lie inside it;
        // a uniform of a buffer the stage lacks is left out when the program is made.
        if (u.buffer >= 0 && u.buffer < static_cast<int32_t>(out->buffers.size())) {
            // Summed in 64 bits, as two large 32-bit values could overflow. In a 64-byte buffer,
            // 16 bytes at 48 end at 64 and pass; at 52 they end at 68 and are refused.
            const int64_t end = static_cast<int64_t>(u.offset) + u.size;
            if (u.offset < 0 || u.size < 0 || end > out->buffers[u.buffer].size)
                return reader.Fail("uniform %s (%d bytes at %d) lies outside its constant buffer of %d bytes",
                                   u.name.c_str(), u.size, u.offset, out->buffers[u.buffer].size) != nullptr;
        }
        if (u.columns < 0 || u.columns > 4 || u.rows < 0 || u.rows > 4 || u.elements < 0)
            return reader.Fail("uniform %s has %d columns, %d rows and %d elements", u.name.c_str(), u.columns, u.rows,
                               u.elements) != nullptr;
        out->uniforms.push_back(std::move(u));
    }
    records = reader.Records(12, 36, 12, "samplers", &count);
    if (records == nullptr) return false;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + 12 * i;
        ShaderSamplerInfo sampler{{}, static_cast<int32_t>(Package_ReadU32(r + 4))};
        if (!reader.Name(Package_ReadU32(r), "sampler", i, &sampler.name)) return false;
        out->samplers.push_back(std::move(sampler));
    }
    // The records' order must be kept: an input's position in this list is its attribute location,
    // which GlslWriter::PlaceInputs looks up by semantic and index.
    records = reader.Records(20, 44, 20, "vertex inputs", &count);
    if (records == nullptr) return false;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + 20 * i;
        ShaderInputInfo input{{}, static_cast<int32_t>(Package_ReadU32(r + 4))};
        if (!reader.Name(Package_ReadU32(r), "vertex input", i, &input.semantic)) return false;
        out->inputs.push_back(std::move(input));
    }
    const int32_t size = reader.Word(24);
    const uint32_t at = static_cast<uint32_t>(reader.Word(48));
    // A size of 0 is accepted with any offset and leaves the program empty. The sign is tested
    // before the cast to unsigned.
    if (size < 0 || (size > 0 && (at == 0 || at > available || static_cast<uint32_t>(size) > available - at)))
        return reader.Fail("program (%d bytes at offset %u) reaches past the container (%u bytes)", size, at, available) !=
               nullptr;
    if (size > 0) out->program.assign(container + at, container + at + size);
    // Direct3D bytecode is translated when the program is made: its own sizes and offsets must
    // hold inside the program's block before anything follows them.
    if (Dxbc_IsBytecode(out->program.data(), out->program.size())) {
        // Read only to check it; the result is dropped, and ShaderTranslate_ToGlsl reads the kept
        // bytes again.
        DxbcProgram program;
        std::string damage;
        if (!Dxbc_Read(out->program.data(), out->program.size(), &program, &damage))
            return reader.Fail("Direct3D program: %s", damage.c_str()) != nullptr;
    }
    return true;
}
