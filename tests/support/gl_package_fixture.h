#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "packbuilder/source.h"
#include "support/gl_device_fixture.h"
#include "support/package_fixture.h"

// A GL test on a loaded package: the test makes its device first, as a game's start does before
// the package's textures and shaders load onto it, then loads the package; the package goes
// before the device at the test's end.
class GlPackageTest : public GlDeviceTest {
protected:
    void TearDown() override;
    // Builds the package from a source file (relative to the source tree) or from source text, and
    // loads it: a failure carries the builder's or the loader's error.
    ::testing::AssertionResult LoadPackageFile(const std::string& relative);
    ::testing::AssertionResult LoadPackageSource(const std::string& text);
    ::testing::AssertionResult LoadPackage(const packbuilder::BuildResult& built);

    std::unique_ptr<PackageFixture> m_package;
};
