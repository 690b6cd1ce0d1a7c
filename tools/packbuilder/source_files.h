#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packbuilder/source.h"

namespace packbuilder {

// Files a source names by path (`page file "sky.png"`, `data "jump.wav"`): a relative path is read
// from the source's own folder, so a source and its images and sounds move together.
std::string PathBesideSource(const SourceContext& context, const std::string& path);

// Reads the file a quoted text names into `bytes`; fails naming the file when it cannot be read.
bool ReadFileBesideSource(SourceContext& context, const Token& name, std::vector<uint8_t>* bytes);

// What the builder checks of a file before it goes into the package, from its header alone.
struct PngSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
// A PNG: its signature and its IHDR chunk, which gives the size.
bool ReadPngSize(const std::vector<uint8_t>& bytes, PngSize* size);

// A sound's data: a RIFF WAVE file of PCM samples (8 or 16 bits), or an Ogg stream whose first
// page holds a Vorbis identification header. Answers the reason when it is neither.
bool CheckSoundFile(const std::vector<uint8_t>& bytes, std::string* reason);

} // namespace packbuilder
