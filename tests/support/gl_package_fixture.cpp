/*
 * Turns package source, from a file or a string, into a loaded package; both ways build first and
 * then share one loading path, which replaces the package held before.
 */
#include "support/gl_package_fixture.h"

void GlPackageTest::TearDown() {
    m_package.reset();
    GlDeviceTest::TearDown();
}

::testing::AssertionResult GlPackageTest::LoadPackageFile(const std::string& relative) {
    return LoadPackage(packbuilder::BuildFromFile(SourcePath(relative)));
}

::testing::AssertionResult GlPackageTest::LoadPackageSource(const std::string& text) {
    return LoadPackage(packbuilder::BuildFromSource(text));
}

::testing::AssertionResult GlPackageTest::LoadPackage(const packbuilder::BuildResult& built) {
    // Dropped before the build is checked, so a failed build leaves no earlier package behind to
    // be used by mistake.
    m_package.reset();
    if (!built.Ok()) return ::testing::AssertionFailure() << built.error;
    m_package = std::make_unique<PackageFixture>(built.bytes);
    if (!m_package->Load()) return ::testing::AssertionFailure() << m_package->Consoles().Error();
    return ::testing::AssertionSuccess();
}
