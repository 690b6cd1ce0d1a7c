// The shader sections: one SHDR entry each, in order. `shader NAME { ... }` writes a shader;
// `shader empty` leaves an empty slot. Lines: `type T`, `version V`, `attribute NAME`,
// `vertex "TEXT"` and `pixel "TEXT"` (a line of the stage's GLSL each), `vertex_error "TEXT"` and
// `pixel_error "TEXT"` (the stage is the build's error text), `vertex_block NAME SLOT` and
// `pixel_block NAME SLOT` (a constant buffer; the stage's uniforms that follow go into it),
// `vertex_uniform NAME TYPE [ELEMENTS]` and `pixel_uniform ...`, `vertex_sampler NAME SLOT` and
// `pixel_sampler NAME SLOT`, `input SEMANTIC INDEX` (a vertex input). A stage may instead be a
// Direct3D program assembled by tools/dxbc from `vertex_dxbc "FILE"` / `pixel_dxbc "FILE"` (assembly
// text beside the source) or from `vertex_asm "LINE"` / `pixel_asm "LINE"` lines.
#include <fstream>
#include <sstream>

#include "dxbc/dxbc_assembler.h"
#include "packbuilder/shaders_writer.h"
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// The file's path beside the source's own.
std::string BesideSource(const SourceContext& c, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    const size_t slash = c.FileName().rfind('/');
    return slash == std::string::npos ? name : c.FileName().substr(0, slash + 1) + name;
}

bool AssembleStage(SourceContext& c, int line, const char* stageName, const std::string& assembly,
                   ShaderStageSpec* stage) {
    std::vector<uint8_t> container;
    std::string error;
    if (!dxbc::Assemble(assembly, &container, &error))
        return c.Fail(line, std::string("the ") + stageName + " program's assembly: " + error);
    stage->present = true;
    stage->errorText = false;
    stage->text.assign(container.begin(), container.end());
    return true;
}

bool ParseShader(const SourceSection& section, SourceContext& c) {
    ShadersWriter& writer = FindOrAddChunk<ShadersWriter>(c.package, "SHDR");
    if (section.args.size() != 1) return c.Fail(section.line, "shader takes a name (or empty): shader NAME { ... }");
    const Token& name = section.args[0];
    ShaderEntry shader;
    if (name.kind == Token::WORD && name.text == "empty") {
        if (section.hasBlock) return c.Fail(section.line, "an empty slot takes no block");
        shader.empty = true;
        writer.shaders.push_back(shader);
        return true;
    }
    if (!section.hasBlock) return c.Fail(section.line, "shader takes a block: shader NAME { ... }");
    shader.name = name.text;
    std::string assembly[2];
    int assemblyLine[2] = {};
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        int64_t v = 0;
        bool ok = true;
        ShaderStageSpec* stage = key.rfind("pixel", 0) == 0 ? &shader.pixel : &shader.vertex;
        auto text = [&](bool error) {
            ok = c.Count(line, 1, 1);
            if (!ok) return;
            if (line[1].kind != Token::STRING) {
                ok = c.Fail(line[1].line, key + " takes a quoted text");
                return;
            }
            stage->present = true;
            stage->errorText = error;
            stage->text += line[1].text;
            if (!error) stage->text += "\n";
        };
        auto slotted = [&](const char* what, std::pair<std::string, int32_t>* out) {
            ok = c.Count(line, 2, 2) && c.Integer(line[2], INT32_MIN, INT32_MAX, what, &v);
            *out = {line[1].text, static_cast<int32_t>(v)};
        };
        if (key == "type") {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], 0, INT32_MAX, "the type", &v);
            shader.type = static_cast<int32_t>(v);
        } else if (key == "version") {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], INT32_MIN, INT32_MAX, "the version", &v);
            shader.version = static_cast<int32_t>(v);
        } else if (key == "attribute") {
            ok = c.Count(line, 1, 1);
            shader.attributes.push_back(line.size() > 1 ? line[1].text : "");
        } else if (key == "vertex" || key == "pixel") {
            text(false);
        } else if (key == "vertex_error" || key == "pixel_error") {
            text(true);
        } else if (key == "vertex_dxbc" || key == "pixel_dxbc" || key == "vertex_asm" || key == "pixel_asm") {
            ok = c.Count(line, 1, 1);
            if (ok && line[1].kind != Token::STRING) ok = c.Fail(line[1].line, key + " takes a quoted text");
            const int s = stage == &shader.pixel ? 1 : 0;
            if (ok && assemblyLine[s] == 0) assemblyLine[s] = line[0].line;
            if (ok && key.ends_with("_asm")) {
                assembly[s] += line[1].text + "\n";
            } else if (ok) {
                std::ifstream file(BesideSource(c, line[1].text), std::ios::binary);
                if (!file) return c.Fail(line[1].line, BesideSource(c, line[1].text) + ": cannot be read");
                std::stringstream read;
                read << file.rdbuf();
                assembly[s] += read.str() + "\n";
            }
        } else if (key == "vertex_block" || key == "pixel_block") {
            std::pair<std::string, int32_t> block;
            slotted("the slot", &block);
            stage->blocks.push_back(ShaderBlockSpec{block.first, block.second, {}});
        } else if (key == "vertex_uniform" || key == "pixel_uniform") {
            ok = c.Count(line, 2, 3);
            ShaderUniformShape shape{};
            if (ok && !ShaderUniformShapeOf(line[2].text, &shape))
                ok = c.Fail(line[2].line, "unknown uniform type " + line[2].text);
            if (ok && line.size() > 3) ok = c.Integer(line[3], 0, 4096, "the element count", &v);
            if (ok && stage->blocks.empty()) ok = c.Fail(line[0].line, key + " needs a block before it");
            if (ok)
                stage->blocks.back().uniforms.push_back(
                    ShaderUniformSpec{line[1].text, line[2].text, line.size() > 3 ? static_cast<int32_t>(v) : 0});
        } else if (key == "vertex_sampler" || key == "pixel_sampler") {
            std::pair<std::string, int32_t> sampler;
            slotted("the slot", &sampler);
            stage->samplers.push_back(sampler);
        } else if (key == "input") {
            std::pair<std::string, int32_t> input;
            slotted("the semantic index", &input);
            shader.vertex.inputs.push_back(input);
        } else {
            return c.Fail(line[0].line, "unknown shader field " + key);
        }
        if (!ok) return false;
    }
    for (int s = 0; s < 2; ++s)
        if (assemblyLine[s] != 0 &&
            !AssembleStage(c, assemblyLine[s], s == 0 ? "vertex" : "pixel", assembly[s], s == 0 ? &shader.vertex : &shader.pixel))
            return false;
    writer.shaders.push_back(shader);
    return true;
}

const SectionRegistration shadersSection("shader", ParseShader);

} // namespace

} // namespace packbuilder
