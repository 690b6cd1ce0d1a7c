#pragma once

#include <string>

#include "packbuilder/source.h"

// A package built from a text source; a source that does not build fails the running test with the
// builder's error (the result is still returned, empty).
packbuilder::BuildResult BuildOrFail(const std::string& source);
