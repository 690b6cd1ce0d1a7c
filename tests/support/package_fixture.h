#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console_capture.h"

// A built package loaded the way the engine loads one: its bytes in a memory-manager block of
// exactly their size (so that a sanitizer sees any read past the end), the header scan, then
// the chunk walk, with the consoles captured. The package's state is freed with the fixture.
class PackageFixture {
public:
    explicit PackageFixture(const std::vector<uint8_t>& bytes);
    ~PackageFixture();
    PackageFixture(const PackageFixture&) = delete;
    PackageFixture& operator=(const PackageFixture&) = delete;

    bool Scan();            // the header scan
    bool Walk();            // the chunk walk
    bool Load() { return Scan() && Walk(); }

    uint8_t* Image() { return m_image; }
    uint32_t Size() const { return m_size; }
    ConsoleCapture& Consoles() { return m_consoles; }

private:
    ConsoleCapture m_consoles;
    uint8_t* m_image;
    uint32_t m_size;
};

// Registers the built-ins that the fixture sources in tests/packages/ call (camera_create_view,
// show_debug_message...)
// and those compiled code calls for language features ("@@NewVTLObject@@"...) when the table does
// not have them yet, so that their function names resolve at load: their family's registrar runs
// (a header scan runs it too).
void RegisterFixtureBuiltins();

// The source tree (from KESTLE_SOURCE_DIR) and the build tree (KESTLE_BINARY_DIR).
std::string SourcePath(const std::string& relative);
std::string BinaryPath(const std::string& relative);
// The whole text of a file of the source tree; empty when it cannot be read.
std::string ReadSource(const std::string& relative);

// The package sources (*.kpk) of a folder of the source tree, by name, sorted; none when the
// folder cannot be read.
std::vector<std::string> PackageSourcesIn(const std::string& folder);
