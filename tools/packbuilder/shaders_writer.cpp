/*
 * Lays out shader entries and the stage programs they point to. Write makes three passes: the
 * offset table, the entries, then the stages, whose anchors are queued while the entries are
 * written. A stage's text goes out bare when it is an error; otherwise ShaderContainer wraps it
 * with tables of its blocks, uniforms, samplers and inputs. The container is built separately
 * because its offsets count from its own start, while the chunk's go through anchors.
 */
#include "packbuilder/shaders_writer.h"

#include <algorithm>

#include "packbuilder/package.h"

namespace packbuilder {

namespace {

// The container's head is thirteen 4-byte fields, seven counts or sizes and six offsets. Adding a
// field to the head below means changing this too, or each offset would be off.
constexpr uint32_t kHead = 52;

int32_t AlignUp(int32_t value, int32_t align) { return (value + align - 1) / align * align; }

} // namespace

bool ShaderUniformShapeOf(const std::string& type, ShaderUniformShape* shape) {
    struct Row {
        const char* name;
        ShaderUniformShape shape;
    };
    // Size and alignment differ for the three-component types: a float3 starts on a multiple of 16
    // but fills only 12 bytes, so a float after it lands at offset 12.
    static const Row kRows[] = {
        {"float", {0, 1, 1, 4, 4}},   {"float2", {1, 2, 1, 8, 8}},  {"float3", {1, 3, 1, 12, 16}},
        {"float4", {1, 4, 1, 16, 16}}, {"int", {0, 1, 1, 4, 4}},     {"int2", {1, 2, 1, 8, 8}},
        {"int3", {1, 3, 1, 12, 16}},  {"int4", {1, 4, 1, 16, 16}},  {"float4x4", {5, 4, 4, 64, 16}},
    };
    for (const Row& row : kRows) {
        if (type == row.name) {
            *shape = row.shape;
            return true;
        }
    }
    return false;
}

std::vector<uint8_t> ShaderContainer(const ShaderStageSpec& stage) {
    // Records first, then names, then the program.
    struct UniformPlace {
        const ShaderUniformSpec* spec;
        int32_t buffer, offset, size;
        ShaderUniformShape shape;
    };
    // One flat list across all blocks, in block order; buffer is the block's index within the
    // stage, not its slot. The spec pointers refer into the stage, which outlives the list.
    std::vector<UniformPlace> uniforms;
    std::vector<int32_t> blockSizes;
    for (size_t b = 0; b < stage.blocks.size(); ++b) {
        int32_t end = 0;
        for (const ShaderUniformSpec& u : stage.blocks[b].uniforms) {
            ShaderUniformShape shape{};
            ShaderUniformShapeOf(u.type, &shape);
            // Array elements start 16 bytes apart, or a full matrix apart, and the last one is not
            // padded: float with 3 elements takes 16 * 2 + 4 = 36 bytes. An element count of 0
            // means a plain value.
            const int32_t align = u.elements > 0 ? 16 : shape.align;
            const int32_t stride = shape.size > 16 ? shape.size : 16;
            const int32_t size = u.elements > 0 ? stride * (u.elements - 1) + shape.size : shape.size;
            const int32_t offset = AlignUp(end, align);
            uniforms.push_back(UniformPlace{&u, static_cast<int32_t>(b), offset, size, shape});
            end = offset + size;
        }
        blockSizes.push_back(AlignUp(end, 16));
    }
    // The record sizes 20, 32, 12 and 20 must equal the bytes written per record below. They are
    // needed up front, because a name's offset depends on where all the records end.
    const uint32_t buffersAt = kHead;
    const uint32_t uniformsAt = buffersAt + 20 * static_cast<uint32_t>(stage.blocks.size());
    const uint32_t samplersAt = uniformsAt + 32 * static_cast<uint32_t>(uniforms.size());
    const uint32_t inputsAt = samplersAt + 12 * static_cast<uint32_t>(stage.samplers.size());
    const uint32_t namesAt = inputsAt + 20 * static_cast<uint32_t>(stage.inputs.size());
    ByteBuffer names;
    // Appends a terminated name and returns its offset from the container's start. Repeated names
    // are stored again.
    auto name = [&](const std::string& text) {
        const uint32_t at = namesAt + static_cast<uint32_t>(names.Size());
        names.Bytes(text.data(), text.size());
        names.U8(0);
        return at;
    };
    ByteBuffer records;
    for (size_t b = 0; b < stage.blocks.size(); ++b) {
        records.U32(name(stage.blocks[b].name));
        records.I32(stage.blocks[b].slot);
        records.Zeros(8);
        records.I32(blockSizes[b]);
    }
    for (const UniformPlace& u : uniforms) {
        records.U32(name(u.spec->name));
        records.I32(u.buffer);
        records.I32(u.offset);
        records.I32(u.size);
        records.I32(u.shape.cls);
        records.I32(u.shape.columns);
        records.I32(u.shape.rows);
        records.I32(u.spec->elements);
    }
    for (const auto& [samplerName, slot] : stage.samplers) {
        records.U32(name(samplerName));
        records.I32(slot);
        records.U32(0);
    }
    for (const auto& [semantic, index] : stage.inputs) {
        records.U32(name(semantic));
        records.I32(index);
        records.Zeros(12);
    }
    // Must come before programAt is taken. The head and records are whole words, so aligning the
    // names alone puts the program on a word within the container.
    names.AlignTo(4);
    const uint32_t programAt = namesAt + static_cast<uint32_t>(names.Size());
    ByteBuffer out;
    out.I32(0);
    out.I32(static_cast<int32_t>(stage.blocks.size()));
    out.I32(static_cast<int32_t>(uniforms.size()));
    out.I32(static_cast<int32_t>(stage.samplers.size()));
    out.I32(0);
    out.I32(static_cast<int32_t>(stage.inputs.size()));
    // The terminating zero added at the end is not counted. An assembled program may hold zero
    // bytes, so its length has to come from here.
    out.I32(static_cast<int32_t>(stage.text.size()));
    out.U32(stage.blocks.empty() ? 0 : buffersAt);
    out.U32(uniforms.empty() ? 0 : uniformsAt);
    out.U32(stage.samplers.empty() ? 0 : samplersAt);
    out.U32(0);
    out.U32(stage.inputs.empty() ? 0 : inputsAt);
    out.U32(programAt);
    out.Bytes(records.Data().data(), records.Size());
    out.Bytes(names.Data().data(), names.Size());
    out.Bytes(stage.text.data(), stage.text.size());
    out.U8(0);
    return out.Data();
}

uint32_t ShadersWriter::Tag() const { return TagFromText("SHDR"); }

void ShadersWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    out.body.U32(static_cast<uint32_t>(shaders.size()));
    std::vector<AnchorId> entries;
    for (const ShaderEntry& shader : shaders) {
        // An empty slot's 0 is only a placeholder that keeps entries[i] in step with shaders[i];
        // it is never placed.
        entries.push_back(shader.empty ? 0 : context.NewAnchor());
        if (shader.empty)
            out.body.U32(0);
        else
            out.Offset(entries.back());
    }
    std::vector<std::pair<AnchorId, const ShaderStageSpec*>> stages;
    for (size_t i = 0; i < shaders.size(); ++i) {
        const ShaderEntry& shader = shaders[i];
        if (shader.empty) continue;
        out.Anchor(entries[i]);
        out.OptionalText(shader.name);
        // The test is whether a version is set, not its value, so version 0 still sets the bit:
        // type 1 becomes 0x80000001.
        out.body.U32(static_cast<uint32_t>(shader.type) | (shader.version ? 0x80000000u : 0));
        out.body.Zeros(24);
        for (const ShaderStageSpec* stage : {&shader.vertex, &shader.pixel}) {
            if (!stage->present) {
                out.body.U32(0);
                continue;
            }
            stages.emplace_back(context.NewAnchor(), stage);
            out.Offset(stages.back().first);
        }
        out.body.I32(static_cast<int32_t>(shader.attributes.size()));
        for (const std::string& attribute : shader.attributes) out.Text(attribute);
        if (shader.version) {
            out.body.I32(*shader.version);
            // The blocks add up: version 1 is followed by 32 zero bytes, version 2 or higher by
            // 48, and 0 or less by none.
            if (*shader.version >= 1) out.body.Zeros(32);
            if (*shader.version >= 2) out.body.Zeros(16);
        }
    }
    for (const auto& [anchor, stage] : stages) {
        // Error texts and programs can end at any byte, so the alignment is renewed for each
        // stage, before its anchor is placed.
        out.body.AlignTo(4);
        out.Anchor(anchor);
        if (stage->errorText) {
            out.body.Bytes(stage->text.data(), stage->text.size());
            out.body.U8(0);
        } else {
            const std::vector<uint8_t> container = ShaderContainer(*stage);
            out.body.Bytes(container.data(), container.size());
        }
    }
}

} // namespace packbuilder
