#include "platform/gpu/gl_shader_programs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gpu/gl_context.h"

struct GpuShader {
    GLuint id = 0;
};

struct GpuShaderProgram {
    GLuint id = 0;
};

namespace {

// The program text without its comments, so that a name in a comment is not taken for a use.
std::string WithoutComments(const char* source, uint32_t length) {
    std::string text;
    text.reserve(length);
    for (uint32_t i = 0; i < length; ++i) {
        if (source[i] == '/' && i + 1 < length && source[i + 1] == '/') {
            while (i < length && source[i] != '\n') ++i;
            text += '\n';
        } else if (source[i] == '/' && i + 1 < length && source[i + 1] == '*') {
            i += 2;
            while (i + 1 < length && !(source[i] == '*' && source[i + 1] == '/')) ++i;
            ++i;
            text += ' ';
        } else {
            text += source[i];
        }
    }
    return text;
}

bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Where the whole name `word` first stands in the text, or npos.
size_t FindName(const std::string& text, const char* word, size_t from = 0) {
    const size_t length = std::strlen(word);
    for (size_t at = text.find(word, from); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at > 0 && IsNameCharacter(text[at - 1]);
        const bool after = at + length < text.size() && IsNameCharacter(text[at + length]);
        if (!before && !after) return at;
    }
    return std::string::npos;
}

// An output with a location ("layout(location = 0) out ..."): the way a fragment stage names its
// colour targets.
bool DeclaresLocatedOutput(const std::string& text) {
    for (size_t at = FindName(text, "layout"); at != std::string::npos; at = FindName(text, "layout", at + 1)) {
        const size_t open = text.find('(', at), close = text.find(')', at);
        if (open == std::string::npos || close == std::string::npos || close < open) return false;
        if (FindName(text.substr(open, close - open), "location") == std::string::npos) continue;
        size_t word = text.find_first_not_of(" \t\r\n", close + 1);
        if (word == std::string::npos) return false;
        size_t end = word;
        while (end < text.size() && IsNameCharacter(text[end])) ++end;
        if (text.compare(word, end - word, "out") == 0) return true;
    }
    return false;
}

// Why a stage's text belongs to the other stage, or null. A driver handed a fragment program as
// the vertex stage may still compile it and then go wrong inside its linker, so the stages are
// told apart here, before anything reaches it: a vertex stage writes gl_Position and uses none of
// the fragment stage's names or located outputs; a pixel stage never names gl_Position.
const char* OtherStage(bool pixel, const std::string& text) {
    if (pixel) return FindName(text, "gl_Position") != std::string::npos ? "it writes gl_Position" : nullptr;
    if (FindName(text, "gl_Position") == std::string::npos) return "it never writes gl_Position";
    static constexpr const char* kFragmentNames[] = {"gl_FragColor", "gl_FragData",  "gl_FragCoord", "gl_FragDepth",
                                                     "gl_FrontFacing", "gl_PointCoord", "discard"};
    for (const char* name : kFragmentNames)
        if (FindName(text, name) != std::string::npos) return "it uses the fragment stage's names";
    if (DeclaresLocatedOutput(text)) return "it declares fragment outputs";
    return nullptr;
}

// The stage's compile log, its trailing line ends dropped.
std::string CompileLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
    return log;
}

// A compile that reports success with errors in its log is not taken either.
bool LogHasErrors(std::string log) {
    for (char& c : log) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return log.find("error") != std::string::npos;
}

void Say(std::string* log, const std::string& text) {
    if (log != nullptr) *log = text;
}

} // namespace

GpuShader* GlShader_Create(bool pixel, const char* source, uint32_t length, std::string* log) {
    Say(log, "");
    if (source == nullptr || length == 0) {
        Say(log, "the stage has no program text");
        return nullptr;
    }
    const char* what = pixel ? "pixel shader" : "vertex shader";
    if (const char* reason = OtherStage(pixel, WithoutComments(source, length))) {
        std::fprintf(stderr, "%s: refused, %s\n", what, reason);
        Say(log, std::string("refused before compiling: ") + reason);
        return nullptr;
    }
    const GLuint id = glCreateShader(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    const GLint size = static_cast<GLint>(length);
    glShaderSource(id, 1, &source, &size);
    glCompileShader(id);
    GLint ok = GL_FALSE;
    glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
    const std::string text = CompileLog(id);
    if (ok != GL_TRUE || LogHasErrors(text)) {
        std::fprintf(stderr, "%s: %s\n", what, text.c_str());
        Say(log, text.empty() ? std::string("the driver refused it without a word") : text);
        glDeleteShader(id);
        return nullptr;
    }
    return new GpuShader{id};
}

void GlShader_Release(GpuShader* shader) {
    if (shader == nullptr) return;
    if (GlContext_Exists()) glDeleteShader(shader->id);
    delete shader;
}

GpuShaderProgram* GlShaderProgram_Link(GpuShader* vertex, GpuShader* pixel, std::string* log) {
    Say(log, "");
    if (vertex == nullptr || pixel == nullptr) return nullptr;
    const GLuint id = glCreateProgram();
    glAttachShader(id, vertex->id);
    glAttachShader(id, pixel->id);
    glLinkProgram(id);
    glDetachShader(id, vertex->id);
    glDetachShader(id, pixel->id);
    GLint ok = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
        std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(id, static_cast<GLsizei>(text.size()), nullptr, text.data());
        text.resize(std::strlen(text.c_str()));
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        std::fprintf(stderr, "shader link: %s\n", text.c_str());
        Say(log, "link: " + (text.empty() ? std::string("the driver refused it without a word") : text));
        glDeleteProgram(id);
        return nullptr;
    }
    return new GpuShaderProgram{id};
}

void GlShaderProgram_Release(GpuShaderProgram* program) {
    if (program == nullptr) return;
    if (GlContext_Exists()) glDeleteProgram(program->id);
    delete program;
}

void GlShaderProgram_BindBlock(GpuShaderProgram* program, const char* name, int32_t binding) {
    const GLuint index = glGetUniformBlockIndex(program->id, name);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program->id, index, static_cast<GLuint>(binding));
}

// A sampler's record may carry the "sampler__" prefix that the program text cannot spell (names
// with two underscores in a row are the GLSL compiler's own): the bare name is tried next.
void GlShaderProgram_BindSampler(GpuShaderProgram* program, const char* name, int32_t stage) {
    static constexpr char kPrefix[] = "sampler__";
    GLint location = glGetUniformLocation(program->id, name);
    if (location < 0 && std::strncmp(name, kPrefix, sizeof kPrefix - 1) == 0)
        location = glGetUniformLocation(program->id, name + sizeof kPrefix - 1);
    if (location < 0) return;
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(program->id);
    glUniform1i(location, stage);
    glUseProgram(static_cast<GLuint>(previous));
}

bool GlShaderProgram_ReadsOnly(GpuShaderProgram* program, const int32_t* locations, int32_t count) {
    GLint active = 0;
    glGetProgramiv(program->id, GL_ACTIVE_ATTRIBUTES, &active);
    for (GLint i = 0; i < active; ++i) {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program->id, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        // Built-in inputs (gl_VertexID...) take no attribute.
        if (std::string(name).rfind("gl_", 0) == 0) continue;
        const GLint location = glGetAttribLocation(program->id, name);
        if (std::find(locations, locations + count, location) == locations + count) return false;
    }
    return true;
}

GLuint GlShaderProgram_Id(const GpuShaderProgram* program) { return program != nullptr ? program->id : 0; }
