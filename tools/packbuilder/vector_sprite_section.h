#pragma once

#include <vector>

#include "packbuilder/source.h"
#include "packbuilder/vector_sprite_writer.h"

namespace packbuilder {

// The lines of a sprite section that describe its vector block (README.md, "sprite"). `last` is
// the record a `damage` line applies to: the one the previous vector line made.
struct VectorSectionState {
    VectorDamage* last = nullptr;
};

// Whether the line's key is one of the vector block's; `ok` is false when it is and fails.
bool IsVectorLine(const std::vector<Token>& line);
bool ParseVectorLine(SourceContext& c, const std::vector<Token>& line, VectorSpriteSource* v, VectorSectionState* state);

} // namespace packbuilder
